#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/BundledProductDisplay.h"
#include "interface/BuyModuleDialog.h"
#include "interface/ZephrinInterface.h"
#include "rack/CabinetMgr.h"
#include "store/CartWindow.h"
#include "store/CookieCrumb.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/PictureSheet.h"
#include "support/PrivateScreen.h"
#include "support/StoreStandIn.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <gtest/gtest.h>

#include "XTestDisplay.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#undef KeyPress

// Product pages opened by the main interface in a real window under the virtual screen, their
// pictures fetched from the stand-in store over real HTTP, and walked with the X server's pointer.

namespace
{
    // Makes a catalog item in which everything but four values is the same for all products. The
    // image id is "img" plus the product id, which has to match the keys the fixture gives the
    // store. A price of 0 is shown as "Free".
    TCatItem storeProduct (const juce::String& id, const juce::String& name, const juce::String& type, int cents)
    {
        TCatItem item;
        item.productID = id;
        item.name = name;
        item.productType = type;
        item.priceInUSCents = cents;
        item.localizedDisplayPrice = cents == 0 ? juce::String ("Free") : "$" + CartListModel::FormatUSCents (cents);
        item.imageID = "img" + id;
        item.url = "https://www.example.com/products/" + id;
        item.ratings = 4.5f;
        // The catalog's own count. The page shows it as "(12)" until the store's reviews for the
        // product have arrived.
        item.num_reviews = 12;
        item.description = "A product of the stand-in store, described in a sentence long enough to wrap "
                           "over a few lines of the information tab.";
        return item;
    }

    // Draws a ring on a plain colour and returns it as PNG bytes. For a size of 360 the ring is
    // inset by 60 and its line is 18 wide. The different colours let a reader of the saved sheet
    // tell the products apart.
    juce::MemoryBlock pictureBytes (juce::Colour colour, int size)
    {
        juce::Image picture (juce::Image::RGB, size, size, true);
        juce::Graphics g (picture);
        g.fillAll (colour);
        g.setColour (juce::Colours::white);
        g.drawEllipse (picture.getBounds().reduced (size / 6).toFloat(), (float) size / 20.0f);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (picture, out);
        return out.getMemoryBlock();
    }
}

class ProductPageWindow : public StoreStandInTest
{
protected:
    // The screen is started once, before the first fixture object is built, so the display member
    // below already finds it running.
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    void SetUp() override
    {
        StoreStandInTest::SetUp();
        display = x.display;

        juce::DynamicObject::Ptr images = new juce::DynamicObject();
        // Colours and ids are parallel arrays of eight, and the loop below counts to the same
        // eight. A new product needs an entry in both.
        const juce::Colour colours[] = { juce::Colours::darkred, juce::Colours::darkgreen, juce::Colours::darkblue,
                                         juce::Colours::purple, juce::Colours::teal, juce::Colours::olive,
                                         juce::Colours::sienna, juce::Colours::slategrey };
        const char* ids[] = { "11", "12", "13", "14", "20", "21", "22", "23" };

        for (int i = 0; i < 8; ++i)
        {
            juce::DynamicObject::Ptr entry = new juce::DynamicObject();
            entry->setProperty ("file", servedFile (juce::String ("img") + ids[i] + ".png", pictureBytes (colours[i], 360)));
            images->setProperty (juce::String ("img") + ids[i], juce::var (entry.get()));
        }

        juce::DynamicObject::Ptr data = new juce::DynamicObject();
        data->setProperty ("images", juce::var (images.get()));
        // Only product 12 has reviews. The second one's date is the word "yesterday", so the page
        // also has to cope with a date it cannot read and still show both rows.
        data->setProperty ("reviews", juce::JSON::parse (R"({ "12": { "product_id": 12, "avg_rating": 3.5, "num_reviews": 2, "data": [
            { "title": "Warm and round", "rating": 4, "comment": "The oscillator I reach for first.\nTwo lines of praise.",
              "username": "ben", "created_at": "2026-03-01 10:00:00" },
            { "title": "Fine", "rating": 3, "comment": "Does what it says.", "username": "cy", "created_at": "yesterday" } ] } })"));
        juce::DynamicObject::Ptr command = new juce::DynamicObject();
        command->setProperty ("data", juce::var (data.get()));
        // The store gets its data before the interface exists, so no request can arrive too early.
        ASSERT_TRUE (store->control (juce::var (command.get())));

        window = std::make_unique<juce::Component>();
        // Set on the window before the interface is added, so the child components inherit it from
        // the start.
        window->setLookAndFeel (ZephrinLookAndFeel::Init());
        window->setBounds (40, 40, 1265, 900);
        rack = std::make_unique<CabinetMgr> (&objects, false);
        // The shared object holds a plain pointer while the fixture owns the rack. It is set
        // before the interface is built from the same object.
        objects.cabinetMgr = rack.get();
        ui = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
        ui->setBounds (window->getLocalBounds());
        window->addAndMakeVisible (*ui);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        ASSERT_TRUE (waitFor ([this] { return window->isShowing() && window->getPeer() != nullptr; }));

        // The first interface reads the catalog file, which empties the catalog first.
        auto& catalog = *web().catalog;
        catalog.InsertItem (storeProduct ("11", "Filter", "modules", 1999));
        auto owned = storeProduct ("12", "Owned Oscillator", "modules", 2500);
        // Product 12 is the only one owned, which is what lets the review test write a review for
        // it.
        owned.bOwnedByUser = true;
        catalog.InsertItem (owned);
        catalog.InsertItem (storeProduct ("13", "Carted Delay", "modules", 1500));
        catalog.InsertItem (storeProduct ("14", "Free Mixer", "modules", 0));

        // Bundles 20 to 23 cost 4900, 5900, 6900 and 7900 cents. Each contains 11, 13 and 14 but
        // not 12, so the filter's page gets four bundle tiles.
        for (int i = 0; i < 4; ++i)
        {
            auto bundle = storeProduct (juce::String (20 + i), "Bundle " + juce::String (i + 1), "bundles", 4900 + 1000 * i);
            bundle.relatedProducts = { "11", "13", "14" };
            catalog.InsertItem (bundle);
        }

        // The session variables have to be in place before Start(), because the login that follows
        // is made from them.
        web().SetZephWebVars (anaSession());
        web().Start (ui.get(), false, false, true);
        ASSERT_TRUE (waitFor ([this] { return web().IsLoggedIn(); }));
    }

    // The interface goes first because it uses the rack and is a child of the window. The shared
    // pointer is cleared before the rack it points to is destroyed, and the window lets go of the
    // look-and-feel before that is deleted.
    void TearDown() override
    {
        ui.reset();
        objects.cabinetMgr = nullptr;
        rack.reset();
        StoreStandInTest::TearDown();
        window->setLookAndFeel (nullptr);
        window.reset();
        ZephrinLookAndFeel::deleteInstance();
    }

    // Null until a page is open, and a different object after each change of page, so ask again
    // instead of keeping the pointer.
    BuyModuleDialog* page()  { return ui->modulePage.get(); }

    /** Opens the product's page from the interface and waits for its pictures. */
    BuyModuleDialog& openAndWait (const juce::String& id)
    {
        // The page is opened with a copy of the catalog item, so a test that wants other values
        // must change the catalog first. The returned reference dies when the next page replaces
        // this one.
        TCatItem item;
        web().catalog->GetItemByID (id, item);
        ui->ShowActionWindow (item, nullptr, false);
        waitForPictures();
        return *page();
    }

    void waitForPictures()
    {
        EXPECT_TRUE (waitFor ([this]
        {
            // While pages change there may be none for a moment, so null counts as not ready.
            if (page() == nullptr || ! page()->productImage.getImage().isValid())
                return false;

            // Every tile must have its picture too. A page without tiles is ready as soon as the
            // main picture is there.
            for (auto* tile : page()->tiles)
                if (! tile->image.getImage().isValid())
                    return false;

            return true;
        })) << "the pictures arrive from the store";
        pumpMessages (100);
    }

    juce::Image snapshotOfPage()
    {
        auto* frame = page()->hostDialog.get();
        // The window is photographed in the area of the page's frame, so the frame itself and
        // anything lying over the page are in the picture.
        return window->createComponentSnapshot (window->getLocalArea (frame, frame->getLocalBounds()));
    }

    /** Presses and releases the pointer at a screen point, through the X server. */
    void clickThroughX (juce::Point<int> screenPoint)
    {
        ASSERT_TRUE (x.usable) << "the virtual screen has no XTest";
        // JUCE counts in logical points and the X server in pixels, so the point is converted for
        // displays with a scale factor.
        const auto p = juce::Desktop::getInstance().getDisplays().logicalToPhysical (screenPoint);
        // The pointer first stops 3 pixels to the left. The second move is then a real movement
        // even if the pointer was on the target already, and the component sees it arrive before
        // the press.
        XTestFakeMotionEvent (display, -1, p.x - 3, p.y, CurrentTime);
        XFlush (display);
        pumpMessages (50);
        XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
        XFlush (display);
        pumpMessages (50);
        // Pumping between press and release lets the window handle each event by itself, as with a
        // real click.
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
        pumpMessages (50);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        pumpMessages (100);
    }

    // X sends key events to the window that has the server's focus. The leading :: is needed
    // because this method hides the free function of the same name.
    void keepServerFocus()
    {
        ::keepServerFocus (display, (Window) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle());
    }

    /** Types the text key by key through the X server, holding Shift where the keyboard needs it;
        a line break is the Return key. */
    void typeThroughX (const juce::String& text)
    {
        for (auto c : text)
        {
            KeySym symbol = NoSymbol;

            // XStringToKeysym() expects the name of a key. Letters and digits are their own names,
            // but punctuation is named by a word, so the marks used in these tests have cases of
            // their own.
            switch (c)
            {
                case ' ':  symbol = XK_space; break;
                case '"':  symbol = XK_quotedbl; break;
                case '\\': symbol = XK_backslash; break;
                case '.':  symbol = XK_period; break;
                case ',':  symbol = XK_comma; break;
                case '\n': symbol = XK_Return; break;
                default:
                {
                    const char name[] = { (char) c, 0 };
                    symbol = XStringToKeysym (name);
                }
            }

            const auto code = XKeysymToKeycode (display, symbol);
            // A keycode of 0 means that the keyboard has no such key. The assertion leaves only
            // this method, and the caller notices the missing text when it compares the field.
            ASSERT_NE (code, 0) << "no key for " << (int) c;
            // Compares with the symbol the key gives without Shift. For "S" the plain key gives
            // "s", which differs, so Shift is held. For "s" the two are equal and it is not.
            const bool shift = XkbKeycodeToKeysym (display, code, 0, 0) != symbol;
            // Asked for again before every key, so a change of focus in the middle of the text
            // does not send the rest elsewhere.
            keepServerFocus();

            if (shift)
                XTestFakeKeyEvent (display, XKeysymToKeycode (display, XK_Shift_L), True, CurrentTime);

            XTestFakeKeyEvent (display, code, True, CurrentTime);
            XTestFakeKeyEvent (display, code, False, CurrentTime);

            if (shift)
                XTestFakeKeyEvent (display, XKeysymToKeycode (display, XK_Shift_L), False, CurrentTime);

            // Waits until the server has dealt with the key events, so that the following pump has
            // them to deliver.
            XSync (display, False);
            pumpMessages (10);
        }
    }

    juce::Image snapshotOf (juce::Component& frame)
    {
        return window->createComponentSnapshot (window->getLocalArea (&frame, frame.getLocalBounds()));
    }

    XTestDisplay x;
    // The same connection that x holds, kept for short access and not owned by this pointer.
    Display* display = nullptr;
    // Declared before the rack and the interface, which are both given its address, so it outlives
    // them.
    ZephrinObjects objects;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<CabinetMgr> rack;
    std::unique_ptr<ZephrinInterface> ui;
};

TEST_F (ProductPageWindow, PagesShowTheStoresPicturesAndLeadThroughBundlesAndBack)
{
    juce::Array<juce::Image> pictures;

    auto& filter = openAndWait ("11");
    // One tile for each of the four bundles that contain the filter.
    EXPECT_EQ (filter.tiles.size(), 4);
    EXPECT_EQ (filter.numReviews.getText(), "(12)");
    // With a rating of 4.5 the fifth star is the one that is neither full nor empty.
    EXPECT_EQ (filter.stars[4].GetImageState(), 1);
    EXPECT_EQ (filter.getHeight(), 680);
    EXPECT_FALSE (store->requestsTo ("/api/images/img11").isEmpty());
    pictures.add (snapshotOfPage());

    // A bundle tile, pressed as a person would: the bundle's page replaces the filter's.
    juce::Component::SafePointer<BuyModuleDialog> first (page());
    // Tiles follow the order in which the bundles entered the catalog, so index 1 is product 21.
    auto* tile = filter.tiles[1];
    clickThroughX (tile->getScreenBounds().getCentre());
    // The safe pointer turns null when the old page is deleted, which proves the replacement. From
    // here on the filter reference is dead.
    ASSERT_TRUE (waitFor ([&] { return first == nullptr && page() != nullptr; }));
    ASSERT_EQ (page()->item.productID, "21");
    waitForPictures();
    auto& bundle = *page();
    EXPECT_EQ (bundle.tabs.getTabNames(), juce::StringArray ({ "Information", "Reviews", "Includes" }));
    bundle.tabs.setCurrentTabIndex (2);
    pumpMessages (100);
    // The trail now holds the filter and the bundle, in the order they were visited.
    ASSERT_EQ (bundle.trail->entries.size(), 2);
    pictures.add (snapshotOfPage());

    // The trail's first entry leads back, with the trail cut back to it.
    juce::Component::SafePointer<BuyModuleDialog> second (page());
    // The start positions are worked out while the trail paints, so there is nothing to aim at
    // before its first paint.
    ASSERT_TRUE (waitFor ([&] { return bundle.trail->startPositions.size() == 2; })) << "the trail is painted";
    // Aims 8 pixels into the first entry and 8 below the trail's top edge, which lands on its text
    // whatever the width.
    const auto entry = bundle.trail->getScreenBounds().getPosition() + juce::Point<int> (bundle.trail->startPositions[0] + 8, 8);
    clickThroughX (entry);
    ASSERT_TRUE (waitFor ([&] { return second == nullptr && page() != nullptr; }));
    EXPECT_EQ (page()->item.productID, "11");
    EXPECT_EQ (page()->trail->entries.size(), 1);

    // Owned, in the cart, and free.
    auto& owned = openAndWait ("12");
    // An owned product has nothing to buy and no bundles that contain it, so its page is lower
    // than the filter's 680.
    EXPECT_EQ (owned.getHeight(), 420);
    EXPECT_FALSE (owned.buyButton.isVisible());
    pictures.add (snapshotOfPage());

    TCatItem carted;
    web().catalog->GetItemByID ("13", carted);
    // The product goes into the cart before the page is opened, so the page has to read the cart's
    // state when it is built.
    rack->cartWindow->cartListModel->AddItem (carted);
    auto& inCart = openAndWait ("13");
    EXPECT_EQ (inCart.buyButton.getButtonText(), "In Cart");
    EXPECT_NE (rack->cartWindow->GetDialog(), nullptr) << "the cart shows beside the page";
    pictures.add (snapshotOfPage());
    // Closed again so that the cart does not lie over the next page's picture.
    rack->cartWindow->GetDialog()->CloseDialog();

    // A price of 0 changes both texts: the button offers the library instead of the cart, and the
    // price reads "Free".
    auto& free = openAndWait ("14");
    EXPECT_EQ (free.buyButton.getButtonText(), "Add To Library");
    EXPECT_EQ (free.moduleCost.getText(), "Free");
    pictures.add (snapshotOfPage());

    savePictureSheet (pictures, "product-pages.png");
}

TEST_F (ProductPageWindow, AUserWritesAReviewWithQuotesAndALineBreakAndThePageShowsIt)
{
    // Being logged in is not enough here. The user record comes in an answer of its own, and the
    // test has to know who is writing.
    ASSERT_TRUE (waitFor ([this] { return web().GetUserInfo().username == "ana"; }, 60000)) << "the user record arrives";
    juce::Array<juce::Image> pictures;

    auto& owned = openAndWait ("12");
    ASSERT_TRUE (waitFor ([&] { return owned.reviewList->getNumRows() == 2; }, 60000)) << "the store's reviews arrive";
    // The keys go to the window the server focuses; its focus event comes before any click.
    keepServerFocus();
    ASSERT_TRUE (waitFor ([&] { return window->getPeer()->isFocused(); }, 60000));
    EXPECT_EQ (owned.addReview.getButtonText(), "Add Review...");
    // The store's two reviews have replaced the catalog's count of 12.
    EXPECT_EQ (owned.numReviews.getText(), "(2)");

    clickThroughX (owned.tabs.getTabbedButtonBar().getTabButton (1)->getScreenBounds().getCentre());
    ASSERT_TRUE (waitFor ([&] { return owned.tabs.getCurrentTabIndex() == 1; }, 60000));
    pumpMessages (100);
    pictures.add (snapshotOfPage());

    clickThroughX (owned.addReview.getScreenBounds().getCentre());
    // The form belongs to the page, so this reference holds only as long as the page stays open.
    auto& form = *owned.addReviewDialog;
    // The frame can be shown before the form inside it is on screen, and a click needs both.
    ASSERT_TRUE (waitFor ([&] { return form.getFrame() != nullptr && form.getFrame()->isShown() && form.isShowing(); }, 60000));
    pumpMessages (100);
    EXPECT_TRUE (form.titleHint.isVisible());
    EXPECT_FALSE (form.submit.isEnabled());
    pictures.add (snapshotOf (*form.getFrame()));

    // Quotes, a backslash and a line break all have to be escaped in JSON, so these texts would
    // expose a request that is put together without escaping.
    const juce::String title ("Say \"hi\" to the filter");
    const juce::String message ("First line, with a \\ backslash.\nSecond line.");
    clickThroughX (form.titleField.getScreenBounds().getCentre());
    // Typing may start only once the field has the focus, or the first characters would be lost.
    ASSERT_TRUE (waitFor ([&] { return form.titleField.hasKeyboardFocus (false); }, 60000));
    typeThroughX (title);
    ASSERT_TRUE (waitFor ([&] { return form.titleField.getText() == title; }, 60000)) << form.titleField.getText();

    clickThroughX (form.bodyField.getScreenBounds().getCentre());
    ASSERT_TRUE (waitFor ([&] { return form.bodyField.hasKeyboardFocus (false); }, 60000));
    typeThroughX (message);
    ASSERT_TRUE (waitFor ([&] { return form.bodyField.getText() == message; }, 60000)) << form.bodyField.getText();

    // Stars are indexed from zero, so the third star gives a rating of 3. With title and text
    // already filled in, this last choice lets the form be submitted.
    clickThroughX (form.stars[2].getScreenBounds().getCentre());
    ASSERT_TRUE (waitFor ([&] { return form.getRating() == 3 && form.submit.isEnabled(); }, 60000));
    EXPECT_FALSE (form.titleHint.isVisible());
    EXPECT_FALSE (form.bodyHint.isVisible());
    pictures.add (snapshotOf (*form.getFrame()));

    clickThroughX (form.submit.getScreenBounds().getCentre());
    // Waits for exactly one request, so a review sent twice would fail here.
    ASSERT_TRUE (waitFor ([&] { return store->requestsTo ("/api/reviews").size() == 1; }, 60000));
    EXPECT_FALSE (form.getFrame()->isShown());
    // The body was recorded as text. Parsing it again and comparing with the typed strings shows
    // that nothing was lost on the way.
    const auto body = juce::JSON::parse (store->requestsTo ("/api/reviews")[0]["body"].toString());
    EXPECT_EQ ((int) body["product_id"], 12);
    EXPECT_EQ ((int) body["rating"], 3);
    EXPECT_EQ (body["title"].toString(), title);
    EXPECT_EQ (body["comment"].toString(), message);

    // The store parsed it strictly and took it; the page shows it once the reviews come again.
    ASSERT_TRUE (waitFor ([&] { return owned.reviewList->getNumRows() == 3; }, 60000));
    // The page now knows that the user has a review for this product, so the same button offers to
    // change it.
    EXPECT_EQ (owned.addReview.getButtonText(), "Update Review...");
    EXPECT_EQ (owned.numReviews.getText(), "(3)");
    EXPECT_EQ (owned.reviewList->getRow (2)->title.getText(), title);
    pumpMessages (100);
    pictures.add (snapshotOfPage());

    // The new review is the last row: scrolled down to it for the sheet.
    owned.reviewList->setViewPosition (0, owned.reviewList->getContent().getHeight());
    // Lets the scrolled list repaint before the last picture is taken.
    pumpMessages (100);
    pictures.add (snapshotOfPage());

    savePictureSheet (pictures, "product-reviews.png");
}

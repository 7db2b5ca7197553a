#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "rack/CabinetMgrViewport.h"
#include "rack/CabinetMgr.h"
#include "store/CartItem.h"
#include "store/CartWindow.h"
#include "store/PurchasingDialog.h"
#include "store/WebStatusNoticeWindow.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/PictureSheet.h"
#include "support/PrivateScreen.h"
#include "support/RecordingUrlOpener.h"
#include "support/StoreStandIn.h"
#include "support/ZephrinWebTestAccess.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <gtest/gtest.h>

#include "XTestDisplay.h"

#undef KeyPress

// The shopping cart, the order progress dialog and the web status strip in a real window under
// the virtual screen, against the stand-in store over real HTTP.

namespace
{
    // Builds a catalog entry whose display price comes from the same cents as its numeric price,
    // so the two cannot disagree. The id has to match one in the store's data for orders and cart
    // calls to concern the same product.
    TCatItem storeProduct (const juce::String& id, const juce::String& name, int cents)
    {
        TCatItem item;
        item.productID = id;
        item.name = name;
        item.productType = "modules";
        item.priceInUSCents = cents;
        item.localizedDisplayPrice = "$" + CartListModel::FormatUSCents (cents);
        item.compatibleBuild = 3;
        return item;
    }

    // Reduces the store's request record to lines such as "POST /api/cart/9", with any query cut
    // off. Only cart, order and library calls are kept. The "/orders" test runs on the uncut path,
    // so an order call with a query would be left out.
    juce::StringArray storeLogOf (StoreStandIn& store)
    {
        juce::StringArray out;

        for (auto& r : store.requests())
        {
            const auto path = r["path"].toString();

            if (path.startsWith ("/api/cart") || path.endsWith ("/orders") || path.startsWith ("/api/library"))
                out.add (r["method"].toString() + " " + path.upToFirstOccurrenceOf ("?", false, false));
        }

        return out;
    }
}

/** A plug-in-sized window holding a rack view, its cart, and a session of the stand-in's user. */
class CartWindowTest : public StoreStandInTest
{
protected:
    // The pointer is moved through the X server: a screen of the process's own.
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    // The derived strip fixture inherits this pair, so GoogleTest starts and stops a screen for
    // each of the two suites.
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    void SetUp() override
    {
        StoreStandInTest::SetUp();
        // Xlib's default handler ends the process on a protocol error. This one ignores the error,
        // so a request for a window that has just gone does not stop the whole test run.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        display = x.display;

        // The user's cart already holds 5 and 7 on the store's side, at 2000 and 1999 cents.
        // Product 9 has a price but is not in the cart, so tests can add it.
        store->control (juce::JSON::parse (R"({"data": {"carts": {"ana@example.com": ["5", "7"]},
                                                        "cart_prices": {"5": 2000, "7": 1999, "9": 5}}})"));
        // The cart is filled by looking ids up in this catalog, and ids it lacks are dropped, so
        // the products must be here before a session starts.
        auto& catalog = *web().catalog;
        catalog.InsertItem (storeProduct ("5", "Granular Cloud Oscillator With A Name Far Too Long For Its Row", 2000));
        catalog.InsertItem (storeProduct ("7", "Filter", 1999));
        catalog.InsertItem (storeProduct ("9", "Envelope", 5));

        window = std::make_unique<juce::Component>();
        window->setLookAndFeel (ZephrinLookAndFeel::Init());
        window->setBounds (100, 100, 900, 640);
        rack = std::make_unique<CabinetMgr> (&objects, false);
        // A plain pointer beside the owning one: it has to be cleared before the rack is
        // destroyed, as TearDown does.
        objects.cabinetMgr = rack.get();
        rack->setBounds (0, 0, 900, 640);
        window->addAndMakeVisible (*rack);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        // Clicks need real screen coordinates, so no test may begin before the window has a peer
        // and is showing.
        ASSERT_TRUE (waitFor ([this] { return window->isShowing() && window->getPeer() != nullptr; }));
        cart = rack->cartWindow.get();
        ASSERT_NE (cart, nullptr);
    }

    // The order matters: the shared pointer is cleared before its rack goes, and the rack goes
    // before the window that holds it. The window lets go of the look and feel before that
    // instance is deleted, since a component must not outlive the one it uses. The borrowed cart
    // pointer is dead once the rack is reset.
    void TearDown() override
    {
        objects.cabinetMgr = nullptr;
        rack.reset();
        StoreStandInTest::TearDown();
        window->setLookAndFeel (nullptr);
        window.reset();
        ZephrinLookAndFeel::deleteInstance();
    }

    /** Presses and releases the pointer over the component's centre, through the X server. */
    void clickThroughX (juce::Component& target)
    {
        // A failed assertion here returns from this helper alone; the calling test is marked as
        // failed but runs on.
        ASSERT_TRUE (x.usable) << "the virtual screen has no XTest";
        // JUCE works in logical pixels and the X server in physical ones, so without this a scaled
        // display would put the click in the wrong place.
        const auto centre = juce::Desktop::getInstance().getDisplays().logicalToPhysical (target.getScreenBounds().getCentre());
        // Going to the corner first makes the next motion a real one. If the pointer already
        // rested on the target, moving it there again would produce no motion event.
        XTestFakeMotionEvent (display, -1, 0, 0, CurrentTime);
        XTestFakeMotionEvent (display, -1, centre.x, centre.y, CurrentTime);
        XFlush (display);
        // The components handle their events on this same thread, so nothing reacts until messages
        // are pumped. The pauses let the motion, the press and the release be handled in turn.
        pumpMessages (50);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
        pumpMessages (50);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        pumpMessages (100);
    }

    /** Logs the session in with its stored token and lets its requests run. */
    void startSession()
    {
        web().SetZephWebVars (anaSession());
        web().Start (rack.get(), false, false, false);
    }

    juce::StringArray cartIds()  { return cart->cartListModel->GetProducts(); }

    // Paints the window and cuts out the component's area, so the picture also holds whatever lies
    // behind or over it. The component must be inside the window for the area to be converted
    // correctly.
    juce::Image snapshotOf (juce::Component& c)
    {
        return window->createComponentSnapshot (window->getLocalArea (&c, c.getLocalBounds()));
    }

    // Owns the display connection that the next member borrows. Members are destroyed in reverse
    // order, so the objects, whose address the rack is given, outlast the rack.
    XTestDisplay x;
    Display* display = nullptr;
    ZephrinObjects objects;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<CabinetMgr> rack;
    // Owned by the rack; valid from the end of SetUp until the rack is reset.
    CartWindow* cart = nullptr;
};

TEST_F (CartWindowTest, TheCartFollowsTheStoreCartAndChecksOutOnTheWebSite)
{
    // Has to be in scope before the checkout, so that the address is recorded in its list and can
    // be checked.
    RecordingUrlOpener opener;
    juce::Array<juce::Image> pictures;

    // Shown before the session starts, so the cart is still empty and its total is "$0".
    cart->ShowCart();
    ASSERT_NE (cart->GetDialog(), nullptr);
    EXPECT_EQ (cart->totalPrice.getText(), "$0");
    pumpMessages (50);
    pictures.add (snapshotOf (*cart->GetDialog()));

    startSession();
    ASSERT_TRUE (waitFor ([&] { return cartIds() == juce::StringArray ({ "5", "7" }); })) << "the store's cart fills it";
    // 2000 + 1999 = 3999 cents.
    EXPECT_EQ (cart->totalPrice.getText(), "$39.99");

    // Added where the library and the product pages add: the store hears it, the cart follows.
    auto envelope = storeProduct ("9", "Envelope", 5);
    rack->AddToCart (envelope, true);
    ASSERT_TRUE (waitFor ([&] { return storeLogOf (*store).contains ("POST /api/cart/9"); }));
    // Awaited apart from the request, because the store can have logged the call before the client
    // has handled its reply. The new total is 3999 + 5 = 4004 cents.
    ASSERT_TRUE (waitFor ([&] { return cart->totalPrice.getText() == "$40.04"; }));
    EXPECT_EQ (cartIds(), juce::StringArray ({ "5", "7", "9" }));
    pumpMessages (100);
    pictures.add (snapshotOf (*cart->GetDialog()));
    savePictureSheet (pictures, "cart.png");

    // The second row's button, pressed as a person would.
    cart->listBox.updateContent();
    pumpMessages (50);
    auto* row = dynamic_cast<CartItem*> (cart->listBox.getComponentForRowNumber (1));
    ASSERT_NE (row, nullptr);
    // Rows count from zero, so row 1 is the second one. Checking its product first makes sure that
    // the click removes 7 and not a neighbour.
    ASSERT_EQ (row->product.productID, "7");
    clickThroughX (*row->removeButton);
    ASSERT_TRUE (waitFor ([&] { return storeLogOf (*store).contains ("POST /api/cart/7/delete"); }));
    ASSERT_TRUE (waitFor ([&] { return cartIds() == juce::StringArray ({ "5", "9" }); }));

    // Checkout sends the user to the store's cart page and offers to fetch the library.
    clickThroughX (cart->checkoutButton);
    EXPECT_EQ (cart->GetDialog(), nullptr) << "the cart closes";
    ASSERT_EQ (opener.launched.size(), 1);
    EXPECT_TRUE (opener.launched[0].contains ("https://www.example.com/my/cart"));
    auto& box = cart->GetMsgBox();
    ASSERT_TRUE (waitFor ([&] { return box.isOpen(); }));
    EXPECT_EQ (box.getFrame()->getTitle(), "Refresh Library?");
    auto* refresh = box.getButton (SafeMsgDialog::YesButton);
    ASSERT_NE (refresh, nullptr);
    EXPECT_EQ (refresh->getButtonText(), "Refresh");

    // The session may have asked for the library already, so only a growing count shows that the
    // button caused a new call.
    const auto libraryCalls = store->requestsTo ("/api/library").size();
    clickThroughX (*refresh);
    EXPECT_TRUE (waitFor ([&] { return store->requestsTo ("/api/library").size() > libraryCalls; }));
}

TEST_F (CartWindowTest, WithoutAnInterfaceTheCartIsCentredThenOpensWhereTheUserLeftIt)
{
    cart->ShowCart();
    auto* frame = cart->GetDialog();
    ASSERT_NE (frame, nullptr);
    EXPECT_EQ (frame->getTitle(), "Shopping Cart");
    EXPECT_EQ (frame->getDialogId(), "actionDlg");
    // The window is 900 wide, so the centre may lie from 448 to 452; the margin absorbs the
    // rounding of halved widths.
    EXPECT_NEAR (frame->getBounds().getCentreX(), window->getWidth() / 2, 2);

    frame->setTopLeftPosition (40, 70);
    // Moving the open frame updates the stored bounds at once, so they are read before it closes.
    const auto moved = cart->dialogBounds;
    EXPECT_EQ (moved.getPosition(), juce::Point<int> (40, 70)) << "the place is remembered";
    frame->CloseDialog();

    cart->ShowCart();
    // The frame is fetched again, because the earlier pointer belongs to a dialog that has been
    // closed.
    ASSERT_NE (cart->GetDialog(), nullptr);
    EXPECT_EQ (cart->GetDialog()->getPosition(), juce::Point<int> (40, 70));
}

TEST_F (CartWindowTest, StoredPlacesThatAreNoPlaceStillShowTheCartInView)
{
    // Text without numbers parses to an empty rectangle, and the second case has negative sizes.
    // The last two have a proper size but lie outside the 900 by 640 window: -900 + 340 leaves the
    // right edge at -560. Each must end with the whole frame in view, not just a part of it.
    const struct { const char* stored; } cases[] = { { "abc" }, { "-50 -60 -340 -225" }, { "1000000000 1000000000 340 225" }, { "-900 -700 340 225" } };

    for (const auto& c : cases)
    {
        // Set while the cart is closed, since moving an open frame overwrites these bounds.
        cart->dialogBounds = juce::Rectangle<int>::fromString (c.stored);
        cart->ShowCart();
        auto* frame = cart->GetDialog();
        ASSERT_NE (frame, nullptr) << c.stored;
        EXPECT_TRUE (window->getLocalBounds().contains (frame->getBounds())) << c.stored << " -> " << frame->getBounds().toString();
        frame->CloseDialog();
    }
}

// Hands messages straight to the cart's callback without starting a session, so the store's own
// cart of 5 and 7 plays no part and the contents come from these calls alone.
TEST_F (CartWindowTest, CartMessagesAsTable)
{
    auto& catalog = *web().catalog;
    auto add = [&] (const char* id) { TCatItem item; catalog.GetItemByID (id, item); cart->AddItem (item, false); };
    add ("5");
    add ("7");
    add ("9");
    add ("5");
    EXPECT_EQ (cartIds(), juce::StringArray ({ "5", "7", "9" })) << "adding twice keeps one row";

    // Only the products an order names leave the cart.
    cart->actionListenerCallback (ZM_BOUGHT_PRODUCT + "7,404");
    // 7 is removed and 404, which has no row, is passed over. The total becomes 2000 + 5 = 2005
    // cents.
    EXPECT_EQ (cartIds(), juce::StringArray ({ "5", "9" }));
    EXPECT_EQ (cart->totalPrice.getText(), "$20.05");

    // A failed order opens the cart again.
    EXPECT_EQ (cart->GetDialog(), nullptr);
    cart->actionListenerCallback (ZM_PURCHASE_PRODUCT_FAILED + "5");
    EXPECT_NE (cart->GetDialog(), nullptr);

    // The store's cart replaces the local one; ids the catalog lacks are left out.
    {
        // The client's thread also uses the cart request, so both fields change under one lock.
        // The block ends before the callback, which then reads them without this test holding the
        // lock.
        const juce::ScopedLock sl (web());
        web().cartRequest.cartProductIDs = { "404", "7", "9" };
        web().cartRequest.formattedPrice = "$20.04";
    }

    cart->actionListenerCallback (ZM_CART_CONTENTS);
    // 404 is dropped because the catalog lacks it, and 5 goes because the store's list does not
    // name it.
    EXPECT_EQ (cartIds(), juce::StringArray ({ "7", "9" }));
    EXPECT_EQ (cart->totalPrice.getText(), "$20.04");

    {
        const juce::ScopedLock sl (web());
        web().cartRequest.formattedPrice = {};
    }

    cart->actionListenerCallback (ZM_CART_PRICE);
    EXPECT_EQ (cart->totalPrice.getText(), "$20.04") << "an empty store price leaves the label";
}

//==============================================================================
TEST_F (CartWindowTest, OneClickPurchaseOrdersAtOnceAndMarksTheProductsOwned)
{
    startSession();
    // Both products must have arrived before the checkout, or the charge and the order path below
    // would not match.
    ASSERT_TRUE (waitFor ([&] { return cartIds() == juce::StringArray ({ "5", "7" }); }));
    // The store's user record would set it; the client never does.
    {
        const juce::ScopedLock sl (web());
        auto& user = ZephrinWebTestAccess::userInfo (web());
        user.bLoaded = true;
        user.bOneClickPurchase = true;
    }

    juce::Array<juce::Image> pictures;
    auto& box = cart->GetMsgBox();

    // "No" brings the cart back.
    cart->ShowCart();
    cart->CheckOut();
    ASSERT_TRUE (box.isOpen());
    EXPECT_EQ (box.getFrame()->getTitle(), "Complete Purchase?");
    EXPECT_EQ (box.getMessage(), "This will charge $39.99 using your configured payment method.  Complete this purchase?");
    clickThroughX (*box.getButton (SafeMsgDialog::NoButton));
    ASSERT_TRUE (waitFor ([&] { return cart->GetDialog() != nullptr; }));

    // "Yes" orders both products as one order.
    const auto before = juce::Time::getCurrentTime();
    cart->CheckOut();
    ASSERT_TRUE (box.isOpen());
    clickThroughX (*box.getButton (SafeMsgDialog::YesButton));

    // A member of the cart, so this reference stays good for the three orders that follow, while
    // the text and buttons change with each.
    auto& dialog = cart->purchasingDialog;
    ASSERT_NE (dialog.GetDialog(), nullptr);
    EXPECT_EQ (dialog.status.getText(), "Purchasing...");
    EXPECT_FALSE (dialog.closeButton.isVisible());
    pumpMessages (30);
    pictures.add (snapshotOf (*dialog.GetDialog()));

    ASSERT_TRUE (waitFor ([&] { return dialog.IsFinished(); }));
    EXPECT_EQ (dialog.status.getText(), "Purchased!");
    EXPECT_EQ (dialog.results.getText(), "Confirmation # : 123");
    // One line per product; the editor keeps the lines, not their CR LF.
    EXPECT_EQ (juce::StringArray::fromLines (dialog.products.getText().trim()),
               juce::StringArray ({ "Granular Cloud Oscillator With A Name Far Too Long For Its Row", "Filter" }));
    EXPECT_TRUE (dialog.closeButton.isVisible());
    // Both ids share one path, which shows a single order and not one for each product.
    EXPECT_EQ (storeLogOf (*store).joinIntoString ("|").contains ("POST /api/products/5,7/orders"), true);
    EXPECT_TRUE (cartIds().isEmpty()) << "the bought products leave the cart";

    for (const auto* id : { "5", "7" })
    {
        TCatItem item;
        // The lookup returns a negative index for an unknown id, so this also shows that the item
        // was filled in.
        ASSERT_GE (web().catalog->GetItemByID (id, item), 0);
        EXPECT_TRUE (item.bOwnedByUser) << id;
        EXPECT_GE (item.acquiredDate.toMilliseconds(), before.toMilliseconds()) << id;
        EXPECT_TRUE (web().IsCurrentlyDownloading (id)) << id << " is queued for download";
    }

    pumpMessages (30);
    pictures.add (snapshotOf (*dialog.GetDialog()));

    // A refused order, then a free one.
    clickThroughX (dialog.closeButton);
    // Unlike the cart's dialog, which is null once closed, this frame is still there and merely
    // hidden.
    EXPECT_FALSE (dialog.GetDialog()->isShown());
    // This reply stays set for the user until it is put back to null further down. The cart was
    // emptied by the first order, so this one holds 7 alone.
    store->control (juce::JSON::parse (R"({"user": "ana@example.com", "set": {"order_reply": {"status": 422, "message": "Card declined"}}})"));
    auto filter = storeProduct ("7", "Filter", 1999);
    cart->AddItem (filter, false);
    cart->CheckOut();
    clickThroughX (*box.getButton (SafeMsgDialog::YesButton));
    ASSERT_TRUE (waitFor ([&] { return dialog.IsFinished(); }));
    EXPECT_EQ (dialog.status.getText(), "Could Not Purchase");
    EXPECT_EQ (dialog.results.getText(), "Error : Card declined");
    ASSERT_TRUE (waitFor ([&] { return cart->GetDialog() != nullptr; })) << "a failed order opens the cart again";
    // The reopened cart could lie over the order dialog, hiding it in the picture and catching the
    // click meant for its close button.
    cart->GetDialog()->CloseDialog();
    pumpMessages (30);
    pictures.add (snapshotOf (*dialog.GetDialog()));
    clickThroughX (dialog.closeButton);

    store->control (juce::JSON::parse (R"({"user": "ana@example.com", "set": {"order_reply": null}})"));
    // The refused product is still in the cart, and its 1999 cents would keep the next order from
    // being free.
    cart->cartListModel->RemoveAllItems();
    auto freeOne = storeProduct ("9", "Envelope", 0);
    // SetUp gave this product a price of 5 cents, so the catalog's entry is brought to zero along
    // with the one added to the cart.
    web().catalog->UpdateItem (freeOne, false);
    cart->AddItem (freeOne, false);
    cart->CheckOut();
    EXPECT_FALSE (box.isOpen()) << "a free cart is ordered at once";
    // A total of zero changes the wording: "Acquiring..." and "Added!" instead of "Purchasing..."
    // and "Purchased!".
    EXPECT_EQ (dialog.status.getText(), "Acquiring...");
    pumpMessages (30);
    pictures.add (snapshotOf (*dialog.GetDialog()));
    ASSERT_TRUE (waitFor ([&] { return dialog.IsFinished(); }));
    EXPECT_EQ (dialog.status.getText(), "Added!");
    // The first order was number 123, so the refused one in between used up no number.
    EXPECT_EQ (dialog.results.getText(), "Confirmation # : 124");
    pumpMessages (30);
    pictures.add (snapshotOf (*dialog.GetDialog()));
    savePictureSheet (pictures, "purchasing.png");
}

TEST_F (CartWindowTest, AnOrderThatGetsNoAnswerStillEndsTheDialog)
{
    startSession();
    ASSERT_TRUE (waitFor ([&] { return cartIds().size() == 2; }));
    // The fault is tied to this exact path, so it takes effect only if both products go out in one
    // order, in this sequence.
    store->control (StoreStandIn::fault ("/api/products/5,7/orders", { { "status", 503 }, { "body", "down" } }));

    auto& dialog = cart->purchasingDialog;
    web().OneClickBuy (cart->cartListModel->GetProducts());
    dialog.Show (3999, rack.get());
    ASSERT_TRUE (waitFor ([&] { return dialog.IsFinished(); }));
    EXPECT_EQ (dialog.status.getText(), "Could Not Purchase");
    // The body "down" carries no message field, so the status code is shown where the refused
    // order showed "Card declined".
    EXPECT_EQ (dialog.results.getText(), "Error : 503");
    EXPECT_TRUE (dialog.closeButton.isVisible());
    EXPECT_EQ (cartIds().size(), 2) << "nothing was bought";

    // Closed by its frame's own button while an order runs: it hears no more of it.
    dialog.Show (0, rack.get());
    auto* strip = dialog.GetStrip();
    ASSERT_NE (strip, nullptr);
    dialog.GetDialog()->buttonClicked (dialog.GetDialog()->getCloseButton());
    EXPECT_EQ (dialog.GetStrip(), nullptr) << "its strip goes with it";
    web().OneClickBuy ({ "9" });
    ASSERT_TRUE (waitFor ([&] { return messages.contains (ZM_BOUGHT_PRODUCT + "9"); }));
    // The order is known to be done by now; the extra time would let the dialog hear of it if it
    // were still listening.
    pumpMessages (50);
    EXPECT_FALSE (dialog.IsFinished());
}

//==============================================================================
class StatusStripTest : public CartWindowTest
{
protected:
    // Collects what the strip broadcasts. JUCE delivers action messages through the message loop,
    // so a count is only up to date after messages have been pumped.
    struct Heard : public juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override  { received.add (m); }
        int count (const juce::String& m) const                       { return received.indexOf (m) < 0 ? 0 : (int) std::count (received.begin(), received.end(), m); }
        juce::StringArray received;
    };

    void SetUp() override
    {
        CartWindowTest::SetUp();
        parent.setBounds (0, 0, 800, 600);
        window->addAndMakeVisible (parent);
        strip = std::make_unique<WebStatusNoticeWindow> (&parent);
        strip->addActionListener (&heard);
    }

    // The strip goes first, while its parent component, the window and the client are all still
    // there.
    void TearDown() override
    {
        strip->removeActionListener (&heard);
        strip.reset();
        CartWindowTest::TearDown();
    }

    // The strip is shown by being added to its parent and hidden by being removed, so its parent
    // tells whether it shows.
    bool attached() const  { return strip->getParentComponent() == &parent; }

    juce::Component parent;
    std::unique_ptr<WebStatusNoticeWindow> strip;
    Heard heard;
};

TEST_F (StatusStripTest, WorkShowsTheStripWithDotsUntilItEndsASecondLater)
{
    strip->actionListenerCallback (ZW_LOGGING_IN);
    ASSERT_TRUE (attached());
    // It spans the parent's width along the bottom edge: 600 - 16 = 584.
    EXPECT_EQ (strip->getBounds(), juce::Rectangle<int> (0, 584, 800, 16));
    EXPECT_EQ (strip->statusText, "Logging In");
    ASSERT_TRUE (waitFor ([&] { return heard.count (WebStatusNoticeWindow::kShowMessage) == 1; }));

    // The dots grow every half second up to seven and start again.
    int highest = 0;
    // Keeps the peak and then waits for the count to drop below it, which proves both the limit
    // and the restart. Seven steps take about 3.5 seconds, so the long limit leaves room for a
    // slow machine.
    ASSERT_TRUE (waitFor ([&] { highest = juce::jmax (highest, strip->dotCount); return highest == 7 && strip->dotCount < 7; }, 30000));
    EXPECT_TRUE (strip->GetDisplayText().startsWith ("Logging In"));

    // The same message again changes nothing.
    strip->actionListenerCallback (ZW_LOGGING_IN);
    // A second show message would arrive late, so the loop runs before the count is checked.
    pumpMessages (50);
    EXPECT_EQ (heard.count (WebStatusNoticeWindow::kShowMessage), 1);

    // An outcome while the client is idle stays a second, then the strip leaves.
    strip->actionListenerCallback (ZW_RESULT_LOGGED_IN);
    EXPECT_EQ (strip->statusText, "Logged In!");
    EXPECT_TRUE (attached());
    EXPECT_TRUE (strip->isTimerRunning (WebStatusNoticeWindow::hideTimer));
    EXPECT_FALSE (strip->isTimerRunning (WebStatusNoticeWindow::dotsTimer));
    ASSERT_TRUE (waitFor ([&] { return heard.count (WebStatusNoticeWindow::kHideMessage) == 1; }));
    EXPECT_FALSE (attached());
    // Hiding clears the remembered message. Otherwise the same work message below would count as a
    // repeat and the strip would stay hidden.
    EXPECT_TRUE (strip->currentMessage.isEmpty());

    // Outcomes do not bring it back; the same work message does.
    strip->actionListenerCallback (ZW_RESULT_LOGIN_FAILED);
    EXPECT_EQ (strip->statusText, "Failed To Log In. )=");
    EXPECT_FALSE (attached());
    strip->actionListenerCallback (ZW_LOGGING_IN);
    EXPECT_TRUE (attached());
    EXPECT_TRUE (waitFor ([&] { return heard.count (WebStatusNoticeWindow::kShowMessage) == 2; }));
}

TEST_F (StatusStripTest, OutcomesWaitWhileTheClientStillWorks)
{
    strip->actionListenerCallback (ZW_RETRIEVING_CATALOG);
    ASSERT_TRUE (attached());
    TCatItem item;
    // With the queue held, the image asked for next stays waiting, so the client remains busy for
    // the checks that follow.
    ZephrinWebTestAccess::holdImageQueue (web());
    web().DownloadImage ("55", item);

    strip->actionListenerCallback (ZW_RESULT_LOGGED_IN);
    EXPECT_EQ (strip->statusText, "Logged In!");
    EXPECT_FALSE (strip->isTimerRunning (WebStatusNoticeWindow::hideTimer)) << "images are still coming";
    EXPECT_TRUE (strip->isTimerRunning (WebStatusNoticeWindow::dotsTimer));

    // "Saved" leaves after its second whatever the client does.
    strip->actionListenerCallback (ZM_SAVED_PRESET);
    EXPECT_EQ (strip->statusText, "Saved");
    EXPECT_TRUE (strip->isTimerRunning (WebStatusNoticeWindow::hideTimer));
    ASSERT_TRUE (waitFor ([&] { return ! attached(); }));

    strip->actionListenerCallback (ZM_BUYING_PRODUCT + "5,7");
    EXPECT_EQ (strip->statusText, "Purchasing");
    EXPECT_TRUE (attached());

    {
        // Empties the held queue by hand, so that the client counts as idle and the next message
        // may let the strip leave.
        const juce::ScopedLock sl (web());
        web().imageRequest.waitingIDs.clear();
        web().imageRequest.waitingItems.clear();
        web().imageRequest.state = 0;
    }

    strip->actionListenerCallback (ZW_DONE_DOING_SOMETHING);
    EXPECT_EQ (strip->statusText, "");
    EXPECT_TRUE (waitFor ([&] { return ! attached(); }));
}

TEST_F (StatusStripTest, DownloadsShowTheirCountNameAndPercentage)
{
    {
        const juce::ScopedLock sl (web());
        // One finished out of five makes the current download the second, shown as "[ 2 / 5 ]".
        web().numDownloadsQueued = 5;
        web().numDownloadsFinished = 1;
    }

    strip->actionListenerCallback (ZW_DOWNLOADING_PRODUCT);
    EXPECT_EQ (strip->statusText, "Downloading Files") << "nothing under way has no name";

    {
        // A slot busy with the product, without a stream, which the client's thread leaves alone.
        const juce::ScopedLock sl (web());
        auto* slot = web().downloadPool.slots[0];
        web().catalog->GetItemByID ("7", slot->download.item);
        slot->download.id = "7";
        slot->download.percentDone = 40;
        slot->state = 2;
    }

    // A repeated message is ignored, so another one has to come between for the strip to build its
    // text again, now with the product's name.
    strip->actionListenerCallback (ZW_LOGGING_IN);
    strip->actionListenerCallback (ZW_DOWNLOADING_PRODUCT);
    EXPECT_EQ (strip->statusText, "Downloading [ 2 / 5 ] Filter");
    // The percentage and the dots are brought up to date as time passes, not by the message, so
    // both are awaited. Three dots or more satisfy the prefix check below.
    ASSERT_TRUE (waitFor ([&] { return strip->percent == 40 && strip->dotCount >= 3; }));
    EXPECT_TRUE (strip->GetDisplayText().startsWith ("Downloading [ 2 / 5 ] Filter [40%] ..."));

    juce::Array<juce::Image> pictures;
    auto shot = [&] { strip->repaint(); pumpMessages (30); pictures.add (snapshotOf (*strip)); };
    shot();

    for (const auto& message : { ZW_RESULT_NO_INTERNET, ZW_RESULT_LOGGED_IN, ZM_SAVED_PRESET })
    {
        strip->actionListenerCallback (message);
        shot();
    }

    strip->actionListenerCallback (ZW_LOGGING_IN);
    // Set by hand so that the picture shows three dots whatever the timer has done.
    strip->dotCount = 3;
    shot();
    savePictureSheet (pictures, "status-strip.png");
}

TEST_F (StatusStripTest, TheStripFollowsItsParentsSizeAndScale)
{
    strip->actionListenerCallback (ZW_CHECKING_LOGIN);
    ASSERT_TRUE (attached());
    parent.setSize (640, 480);
    EXPECT_EQ (strip->getBounds(), juce::Rectangle<int> (0, 464, 640, 16));

    parent.setSize (800, 600);
    parent.setTransform (juce::AffineTransform::scale (2.0f));
    // A transform leaves the parent's size as it was, so the layout is asked for directly. At
    // scale 2 the strip halves the parent's 800 by 600 to 400 by 300 and keeps its own 16 pixels,
    // which puts it at 300 - 16 = 284.
    strip->resized();
    EXPECT_EQ (strip->getBounds(), juce::Rectangle<int> (0, 284, 400, 16));
    // Both start as true, so the check fails if the call does not clear them.
    bool clicks = true, childClicks = true;
    strip->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks) << "clicks pass through to the rack";
}

TEST_F (CartWindowTest, TheInterfaceMakesRoomForItsStripWhileItShows)
{
    // The fixture's rack makes way for a full interface with a viewport of its own.
    window->removeChildComponent (rack.get());
    auto ui = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
    window->addAndMakeVisible (*ui);
    ui->setBounds (0, 0, 900, 640);
    auto* viewport = ui->GetCabinetMgrViewport();
    ASSERT_NE (viewport, nullptr);
    ASSERT_NE (ui->webStatusWindow, nullptr);
    // Measured before any work message, as the height to which the viewport must return.
    const auto full = viewport->getHeight();

    // The first showing of the cart sits at the top right of the rack's viewport.
    cart->dialogBounds = {};
    cart->ShowCart();
    auto* frame = cart->GetDialog();
    ASSERT_NE (frame, nullptr);
    // The frame's bounds are relative to its own parent, so they are converted before being
    // compared with the viewport's width.
    const auto inViewport = viewport->getLocalArea (frame->getParentComponent(), frame->getBounds());
    EXPECT_EQ (inViewport.getPosition(), juce::Point<int> (viewport->getWidth() - CartWindow::kWidth - 10, 0));
    frame->CloseDialog();

    // Broadcast by the client, not handed to the strip, so this covers the whole path from the
    // client through the strip to the interface's layout.
    web().sendActionMessage (ZW_LOGGING_IN);
    ASSERT_TRUE (waitFor ([&] { return viewport->getHeight() == full - WebStatusNoticeWindow::kHeight; }));
    EXPECT_EQ (ui->webStatusWindow->getBounds(), juce::Rectangle<int> (0, 640 - 16, 900, 16));

    web().sendActionMessage (ZW_RESULT_LOGGED_IN);
    ASSERT_TRUE (waitFor ([&] { return viewport->getHeight() == full; })) << "the rack gets its room back";
    // The interface was given the fixture's objects and sits in its window, so it is destroyed
    // before TearDown takes those apart.
    ui.reset();
}

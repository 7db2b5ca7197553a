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

#undef KeyPress

// Product pages opened by the main interface in a real window under the virtual screen, their
// pictures fetched from the stand-in store over real HTTP, and walked with the X server's pointer.

namespace
{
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
        item.num_reviews = 12;
        item.description = "A product of the stand-in store, described in a sentence long enough to wrap "
                           "over a few lines of the information tab.";
        return item;
    }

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
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    void SetUp() override
    {
        StoreStandInTest::SetUp();
        display = x.display;

        juce::DynamicObject::Ptr images = new juce::DynamicObject();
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
        juce::DynamicObject::Ptr command = new juce::DynamicObject();
        command->setProperty ("data", juce::var (data.get()));
        ASSERT_TRUE (store->control (juce::var (command.get())));

        window = std::make_unique<juce::Component>();
        window->setLookAndFeel (ZephrinLookAndFeel::Init());
        window->setBounds (40, 40, 1265, 900);
        rack = std::make_unique<CabinetMgr> (&objects, false);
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
        owned.bOwnedByUser = true;
        catalog.InsertItem (owned);
        catalog.InsertItem (storeProduct ("13", "Carted Delay", "modules", 1500));
        catalog.InsertItem (storeProduct ("14", "Free Mixer", "modules", 0));

        for (int i = 0; i < 4; ++i)
        {
            auto bundle = storeProduct (juce::String (20 + i), "Bundle " + juce::String (i + 1), "bundles", 4900 + 1000 * i);
            bundle.relatedProducts = { "11", "13", "14" };
            catalog.InsertItem (bundle);
        }

        web().SetZephWebVars (anaSession());
        web().Start (ui.get(), false, false, true);
        ASSERT_TRUE (waitFor ([this] { return web().IsLoggedIn(); }));
    }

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

    BuyModuleDialog* page()  { return ui->modulePage.get(); }

    /** Opens the product's page from the interface and waits for its pictures. */
    BuyModuleDialog& openAndWait (const juce::String& id)
    {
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
            if (page() == nullptr || ! page()->productImage.getImage().isValid())
                return false;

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
        return window->createComponentSnapshot (window->getLocalArea (frame, frame->getLocalBounds()));
    }

    /** Presses and releases the pointer at a screen point, through the X server. */
    void clickThroughX (juce::Point<int> screenPoint)
    {
        ASSERT_TRUE (x.usable) << "the virtual screen has no XTest";
        const auto p = juce::Desktop::getInstance().getDisplays().logicalToPhysical (screenPoint);
        XTestFakeMotionEvent (display, -1, p.x - 3, p.y, CurrentTime);
        XFlush (display);
        pumpMessages (50);
        XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
        XFlush (display);
        pumpMessages (50);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
        pumpMessages (50);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        pumpMessages (100);
    }

    XTestDisplay x;
    Display* display = nullptr;
    ZephrinObjects objects;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<CabinetMgr> rack;
    std::unique_ptr<ZephrinInterface> ui;
};

TEST_F (ProductPageWindow, PagesShowTheStoresPicturesAndLeadThroughBundlesAndBack)
{
    juce::Array<juce::Image> pictures;

    auto& filter = openAndWait ("11");
    EXPECT_EQ (filter.tiles.size(), 4);
    EXPECT_EQ (filter.numReviews.getText(), "(12)");
    EXPECT_EQ (filter.stars[4].GetImageState(), 1);
    EXPECT_EQ (filter.getHeight(), 680);
    EXPECT_FALSE (store->requestsTo ("/api/images/img11").isEmpty());
    pictures.add (snapshotOfPage());

    // A bundle tile, pressed as a person would: the bundle's page replaces the filter's.
    juce::Component::SafePointer<BuyModuleDialog> first (page());
    auto* tile = filter.tiles[1];
    clickThroughX (tile->getScreenBounds().getCentre());
    ASSERT_TRUE (waitFor ([&] { return first == nullptr && page() != nullptr; }));
    ASSERT_EQ (page()->item.productID, "21");
    waitForPictures();
    auto& bundle = *page();
    EXPECT_EQ (bundle.tabs.getTabNames(), juce::StringArray ({ "Information", "Reviews", "Includes" }));
    bundle.tabs.setCurrentTabIndex (2);
    pumpMessages (100);
    ASSERT_EQ (bundle.trail->entries.size(), 2);
    pictures.add (snapshotOfPage());

    // The trail's first entry leads back, with the trail cut back to it.
    juce::Component::SafePointer<BuyModuleDialog> second (page());
    ASSERT_TRUE (waitFor ([&] { return bundle.trail->startPositions.size() == 2; })) << "the trail is painted";
    const auto entry = bundle.trail->getScreenBounds().getPosition() + juce::Point<int> (bundle.trail->startPositions[0] + 8, 8);
    clickThroughX (entry);
    ASSERT_TRUE (waitFor ([&] { return second == nullptr && page() != nullptr; }));
    EXPECT_EQ (page()->item.productID, "11");
    EXPECT_EQ (page()->trail->entries.size(), 1);

    // Owned, in the cart, and free.
    auto& owned = openAndWait ("12");
    EXPECT_EQ (owned.getHeight(), 420);
    EXPECT_FALSE (owned.buyButton.isVisible());
    pictures.add (snapshotOfPage());

    TCatItem carted;
    web().catalog->GetItemByID ("13", carted);
    rack->cartWindow->cartListModel->AddItem (carted);
    auto& inCart = openAndWait ("13");
    EXPECT_EQ (inCart.buyButton.getButtonText(), "In Cart");
    EXPECT_NE (rack->cartWindow->GetDialog(), nullptr) << "the cart shows beside the page";
    pictures.add (snapshotOfPage());
    rack->cartWindow->GetDialog()->CloseDialog();

    auto& free = openAndWait ("14");
    EXPECT_EQ (free.buyButton.getButtonText(), "Add To Library");
    EXPECT_EQ (free.moduleCost.getText(), "Free");
    pictures.add (snapshotOfPage());

    savePictureSheet (pictures, "product-pages.png");
}

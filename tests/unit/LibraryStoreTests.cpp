#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "library/BigLibView.h"
#include "widgets/ZephrinButton.h"
#include "library/LibrarySearchHeader.h"
#include "library/SingleClickConcertinaPanelHeader.h"
#include "library/ZephLibrary.h"
#include "rack/CabinetMgr.h"
#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/ScriptedMenu.h"
#include "support/StoreStandIn.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

// The library tabs over a catalog that a log-in and sync brought from the stand-in store.

namespace
{
struct CatalogMessages : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override  { received.add (message); }
    juce::StringArray received;
};

class LibraryOverStore : public StoreStandInTest
{
protected:
    void SetUp() override
    {
        StoreStandInTest::SetUp();
        store = std::make_unique<StoreStandIn> (home().getChildFile ("library-store"), StoreStandIn::libraryData (40, 4, 3));
        ASSERT_TRUE (store->isRunning());
        pointClientAt (store->baseURL());
        web().catalog->addActionListener (&catalogMessages);

        ZephrinWeb::TZephWebVars vars;
        vars.username = "ana@example.com";
        vars.accessToken = "tok-ana-1";
        web().SetZephWebVars (vars);
        web().Start (nullptr, true, true, true);
        ASSERT_TRUE (waitFor ([&] { return catalogMessages.received.contains (CATALOG_READY)
                                           && catalogMessages.received.contains (INITIATED_USER_DOWNLOADS)
                                           && web().GetUserInfo().bLoaded; }))
            << catalogMessages.received.joinIntoString (",");

        rack = std::make_unique<CabinetMgr> (&objects, false);
        objects.cabinetMgr = rack.get();

        for (auto type : { ZEPH_LIB_STORE, ZEPH_LIB_MODULES, ZEPH_LIB_CABINETS })
        {
            tabs.add (new ZephLibrary (&objects, type));
            tabs.getLast()->setSize (320, 600);
        }
    }

    void TearDown() override
    {
        tabs.clear();
        rack.reset();

        if (ZephrinWeb::mInstance != nullptr)
            web().catalog->removeActionListener (&catalogMessages);

        StoreStandInTest::TearDown();
    }

    int headerCount (ZephLibrary& tab, const juce::String& panel)
    {
        if (! tab.panels.contains (panel))
            return 0;

        auto* header = tab.panels[panel].header.getComponent();
        return header != nullptr ? header->itemCount : -1;
    }

    CatalogMessages catalogMessages;
    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
    juce::OwnedArray<ZephLibrary> tabs;
};
}

TEST_F (LibraryOverStore, ASyncedCatalogFillsTheStoreAndModulesTabs)
{
    auto& storeTab = *tabs[0];
    auto& modules = *tabs[1];

    // 40 modules, every fourth owned; the hidden ids never show; the preset pack is for sale.
    EXPECT_EQ (headerCount (storeTab, "All"), 31);
    EXPECT_EQ (headerCount (storeTab, "Purchased"), 11) << "ten modules and the bundle";
    EXPECT_EQ (headerCount (modules, "All"), 10);
    EXPECT_EQ (headerCount (modules, "Source"), 10) << "every fourth id falls in the first category";

    for (int row = 0; row < storeTab.GetNumItemsOnList ("All"); ++row)
    {
        const auto* item = storeTab.FindItemOnList ("All", row);
        EXPECT_NE (item->productID, "154");
        EXPECT_NE (item->productID, "157");
    }

    EXPECT_FALSE (modules.isTimerRunning()) << "the owned products arrived: no more Loading";

    storeTab.SetSortType (catSortNameZtoA, false);
    ASSERT_NE (storeTab.FindItemOnList ("All", 0), nullptr);
    EXPECT_EQ (storeTab.FindItemOnList ("All", 0)->name, "Pad Presets");
}

TEST_F (LibraryOverStore, RefreshRescansCabinetsAloneAndAsksTheStoreOnTheOtherTabs)
{
    const auto catalogRequests = store->requestsTo ("/api/products").size();
    catalogMessages.received.clear();

    auto& cabinets = *tabs[2];
    cabinets.searchHeader.buttonClicked (cabinets.searchHeader.refresh.get());
    EXPECT_EQ (store->requestsTo ("/api/products").size(), catalogRequests) << "the store is not asked";
    EXPECT_TRUE (waitFor ([&] { return catalogMessages.received.contains ("catalogLocalUpdate"); }));
    EXPECT_EQ (store->requestsTo ("/api/products").size(), catalogRequests) << "the store is not asked";

    auto& storeTab = *tabs[0];
    storeTab.searchHeader.buttonClicked (storeTab.searchHeader.refresh.get());
    EXPECT_TRUE (waitFor ([&] { return store->requestsTo ("/api/products").size() > catalogRequests; }));
}

TEST_F (LibraryOverStore, TheStoreMenuAddsAndRemovesCartItemsAndOrdersAFreeProductAtTheStore)
{
    auto& storeTab = *tabs[0];

    const auto rowOf = [&] (const juce::String& id)
    {
        for (int row = 0; row < storeTab.GetNumItemsOnList ("All"); ++row)
            if (storeTab.FindItemOnList ("All", row)->productID == id)
                return row;

        return -1;
    };

    struct Case { const char* what; const char* id; const char* entry; const char* path; };
    const Case cases[] = {
        { "a priced module goes into the cart", "5", "Add To Cart", "/api/cart/5" },
        { "in the cart, the same entry takes it out", "5", "Remove From Cart", "/api/cart/5/delete" },
        { "a free module is ordered at once", "3", "Add To Library", "/api/products/3/orders" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto row = rowOf (c.id);
        ASSERT_GE (row, 0);

        // Each answer from the store rebuilds the panels: the list is found again every time.
        auto* list = storeTab.panels["All"].tileList.getComponent();
        ASSERT_NE (list, nullptr);
        list->selectRow (row);
        const auto callsBefore = store->requestsTo (c.path).size();

        ScriptedMenu menus (1);
        ScopedMenuPresenter presenter (menus);
        auto item = *storeTab.FindItemOnList ("All", row);
        storeTab.ShowStoreContextMenu (item, { 10, 10 });

        juce::PopupMenu::MenuItemIterator first (menus.shown);
        ASSERT_TRUE (first.next());
        EXPECT_EQ (first.getItem().text, c.entry);
        EXPECT_TRUE (waitFor ([&] { return store->requestsTo (c.path).size() == callsBefore + 1; })) << c.path;
    }
}

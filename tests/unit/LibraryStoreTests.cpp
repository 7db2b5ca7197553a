/*
 * Runs the Store, Modules and Cabinets tabs on a catalog fetched from a local store, and checks
 * them from item counts down to painted pixels. The base fixture signs a client in, waits until
 * the sync has reported its parts, and then builds the three tabs, which the tests reach by index.
 * A test acts through a tab's own handlers and reads the outcome from the panels, from the
 * requests the store recorded, or from snapshots. The second fixture serves richer data through
 * the same set-up and adds helpers for the table view. Answers come in while messages are pumped,
 * so a step that needs one waits for it and then looks its row or tile up again.
 */
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "library/BigLibItem.h"
#include "library/BigLibView.h"
#include "library/LibraryTable.h"
#include "widgets/ZephrinButton.h"
#include "library/LibrarySearchHeader.h"
#include "library/SingleClickConcertinaPanelHeader.h"
#include "library/ZephLibrary.h"
#include "rack/CabinetMgr.h"
#include "settings/ZephrinPrefs.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/PictureSheet.h"
#include "support/ScriptedMenu.h"
#include "support/StoreStandIn.h"
#include "support/TestFolders.h"
#include "support/ZephrinWebTestAccess.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <gtest/gtest.h>

// The library tabs over a catalog that a log-in and sync brought from the stand-in store.

namespace
{
// Keeps messages in order of arrival, repeats included. A test clears the list before it acts, so
// that a message left from the log-in cannot satisfy its wait.
struct CatalogMessages : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override  { received.add (message); }
    juce::StringArray received;
};

// Members are destroyed in reverse order of declaration, so objects outlives the rack and the tabs
// that were given its address.
class LibraryOverStore : public StoreStandInTest
{
protected:
    // The listener is added before Start, so no message of the sync is missed, and the tabs come
    // last, so they open on a filled catalog. If an ASSERT fails here, gtest skips the test body
    // but still runs TearDown, which therefore has to cope with a half-built fixture.
    void SetUp() override
    {
        StoreStandInTest::SetUp();
        store = std::make_unique<StoreStandIn> (home().getChildFile ("library-store"), storeData());
        ASSERT_TRUE (store->isRunning());
        pointClientAt (store->baseURL());
        web().catalog->addActionListener (&catalogMessages);

        ZephrinWeb::TZephWebVars vars;
        vars.username = "ana@example.com";
        vars.accessToken = "tok-ana-1";
        web().SetZephWebVars (vars);
        web().Start (nullptr, true, true, true);
        // The catalog, the list of owned downloads and the user's details are reported separately,
        // so one of them alone does not show that the sync is done. On a time-out the failure
        // prints the messages that did arrive.
        ASSERT_TRUE (waitFor ([&] { return catalogMessages.received.contains (CATALOG_READY)
                                           && catalogMessages.received.contains (INITIATED_USER_DOWNLOADS)
                                           && web().GetUserInfo().bLoaded; }))
            << catalogMessages.received.joinIntoString (",");

        // The rack takes the address of objects and objects then points back to it. Both links are
        // in place before the tabs get the same objects.
        rack = std::make_unique<CabinetMgr> (&objects, false);
        objects.cabinetMgr = rack.get();

        // This order fixes the indexes the tests use: tabs[0] is the Store, tabs[1] Modules and
        // tabs[2] Cabinets.
        for (auto type : { ZEPH_LIB_STORE, ZEPH_LIB_MODULES, ZEPH_LIB_CABINETS })
        {
            tabs.add (new ZephLibrary (&objects, type));
            // A list makes row components just for the height it has, so without a size there
            // would be no tiles for tileOf to find.
            tabs.getLast()->setSize (320, 600);
        }
    }

    // Goes backwards through SetUp: the tabs were given objects, which points to the rack, so they
    // go before it. The listener comes off while catalogMessages still exists, and only if there
    // is still a client whose catalog can be asked.
    void TearDown() override
    {
        tabs.clear();
        rack.reset();

        if (ZephrinWeb::mInstance != nullptr)
            web().catalog->removeActionListener (&catalogMessages);

        StoreStandInTest::TearDown();
    }

    /** What the stand-in serves. */
    virtual juce::var storeData()  { return StoreStandIn::libraryData (40, 4, 3); }

    // Gives 0 when the tab has no such panel, but -1 when the panel is there and its header
    // component is gone, so a lost header cannot pass for an empty panel.
    int headerCount (ZephLibrary& tab, const juce::String& panel)
    {
        if (! tab.panels.contains (panel))
            return 0;

        auto* header = tab.panels[panel].header.getComponent();
        return header != nullptr ? header->itemCount : -1;
    }

    /** The tile of a product in a panel, while its row is on show; else null. */
    static BigLibItem* tileOf (ZephLibrary& tab, const juce::String& panel, const juce::String& productID)
    {
        auto* list = tab.panels.contains (panel) ? tab.panels[panel].tileList.getComponent() : nullptr;

        // The list returns null for a row scrolled out of view, and the cast keeps it null, so
        // such rows are passed over. With no list the loop makes no turn at all.
        for (int row = 0; list != nullptr && row < tab.GetNumItemsOnList (panel); ++row)
            if (auto* tile = dynamic_cast<BigLibItem*> (list->getComponentForRowNumber (row)); tile != nullptr && tile->item.productID == productID)
                return tile;

        return nullptr;
    }

    /** The name of the panel shown first. */
    static juce::String firstPanel (ZephLibrary& tab)
    {
        // The map of panels has no display order, while the concertina knows the order but not the
        // names. So the first component is taken from the concertina and matched back to its key
        // in the map.
        auto* first = tab.concertina.getNumPanels() > 0 ? tab.concertina.getPanel (0) : nullptr;

        for (juce::HashMap<juce::String, ZephLibrary::TPanelView>::Iterator it (tab.panels); it.next();)
            if (first != nullptr && (juce::Component*) it.getValue().tileList.getComponent() == first)
                return it.getKey();

        return {};
    }

    // At scale 1.0 one image pixel is one component unit, so a component's rectangle can be used
    // directly to pick pixels from the picture.
    static juce::Image picture (juce::Component& c)  { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

    /** The share of an area's pixels that are the cart's yellow. */
    static float yellowShare (const juce::Image& image, juce::Rectangle<int> area)
    {
        int yellow = 0;

        // Red and green must be high and blue low: (255, 220, 0) counts, white fails on blue and
        // (255, 165, 0) fails on green. A pixel outside the image reads as transparent black, so
        // it is not yellow but still counts in the area.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getRed() > 200 && c.getGreen() > 190 && c.getBlue() < 80)
                    ++yellow;

        // An area of 50 x 20 with 400 yellow pixels gives 0.4. The lower bound of 1 keeps an empty
        // area from dividing by zero; it gives 0.
        return (float) yellow / (float) juce::jmax (1, area.getWidth() * area.getHeight());
    }

    CatalogMessages catalogMessages;
    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
    juce::OwnedArray<ZephLibrary> tabs;
};
}

// The 31 for sale are the 40 modules less the 10 owned, plus the preset pack.
TEST_F (LibraryOverStore, ASyncedCatalogFillsTheStoreAndModulesTabs)
{
    auto& storeTab = *tabs[0];
    auto& modules = *tabs[1];

    // 40 modules, every fourth owned; the hidden ids never show; the preset pack is for sale.
    EXPECT_EQ (headerCount (storeTab, "All"), 31);
    EXPECT_EQ (headerCount (storeTab, "Purchased"), 11) << "ten modules and the bundle";
    EXPECT_EQ (headerCount (modules, "All"), 10);
    EXPECT_EQ (headerCount (modules, "Source"), 10) << "every fourth id falls in the first category";

    // The count alone would not show a hidden product standing in another's place, so each row's
    // id is checked as well.
    for (int row = 0; row < storeTab.GetNumItemsOnList ("All"); ++row)
    {
        const auto* item = storeTab.FindItemOnList ("All", row);
        EXPECT_NE (item->productID, "154");
        EXPECT_NE (item->productID, "157");
    }

    EXPECT_FALSE (modules.isTimerRunning()) << "the owned products arrived: no more Loading";

    storeTab.SetSortType (catSortNameZtoA, false);
    // Fatal, since the next line reads through the pointer.
    ASSERT_NE (storeTab.FindItemOnList ("All", 0), nullptr);
    EXPECT_EQ (storeTab.FindItemOnList ("All", 0)->name, "Pad Presets");
}

// The log-in has already asked for products, so requests are compared with a count taken at the
// start and not with zero.
TEST_F (LibraryOverStore, RefreshRescansCabinetsAloneAndAsksTheStoreOnTheOtherTabs)
{
    const auto catalogRequests = store->requestsTo ("/api/products").size();
    catalogMessages.received.clear();

    auto& cabinets = *tabs[2];
    cabinets.searchHeader.buttonClicked (cabinets.searchHeader.refresh.get());
    // Checked at once and again after the scan has reported, so that a request sent while the scan
    // runs is noticed too.
    EXPECT_EQ (store->requestsTo ("/api/products").size(), catalogRequests) << "the store is not asked";
    EXPECT_TRUE (waitFor ([&] { return catalogMessages.received.contains ("catalogLocalUpdate"); }));
    EXPECT_EQ (store->requestsTo ("/api/products").size(), catalogRequests) << "the store is not asked";

    auto& storeTab = *tabs[0];
    storeTab.searchHeader.buttonClicked (storeTab.searchHeader.refresh.get());
    // Any growth will do, because a sync may ask for products more than once.
    EXPECT_TRUE (waitFor ([&] { return store->requestsTo ("/api/products").size() > catalogRequests; }));
}

// The cases run in order on one store, and the second needs the first: product 5 has to be in the
// cart before its entry can read "Remove From Cart".
TEST_F (LibraryOverStore, TheStoreMenuAddsAndRemovesCartItemsAndOrdersAFreeProductAtTheStore)
{
    auto& storeTab = *tabs[0];

    // Rows are found by product id, since a row number holds only until the list is next rebuilt.
    // The -1 for a missing product is caught by the ASSERT_GE in the loop.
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

        // Stands in for the person at the menu and keeps the menu it was shown, whose first entry
        // is compared below. Each case gets a new one.
        ScriptedMenu menus (1);
        ScopedMenuPresenter presenter (menus);
        // A copy, so that the item passed to the menu does not depend on a list that the store's
        // answer rebuilds.
        auto item = *storeTab.FindItemOnList ("All", row);
        storeTab.ShowStoreContextMenu (item, { 10, 10 });

        juce::PopupMenu::MenuItemIterator first (menus.shown);
        ASSERT_TRUE (first.next());
        EXPECT_EQ (first.getItem().text, c.entry);
        EXPECT_TRUE (waitFor ([&] { return store->requestsTo (c.path).size() == callsBefore + 1; })) << c.path;
    }
}

//==============================================================================
namespace
{
/** The synced catalog with ratings and purchase dates, plus two saved cabinets: the tabs as
    tables, painted whole as the user sees them. */
class LibraryTablesOverStore : public LibraryOverStore
{
protected:
    // SetUp calls this virtual method when it creates the store, so the changed data is what the
    // very first sync brings. Arrays and objects in a juce::var are shared by reference, so the
    // edits made through these pointers land in the data returned.
    juce::var storeData() override
    {
        auto data = StoreStandIn::libraryData (12, 3, 3);

        if (auto* products = data["products"].getArray())
        {
            for (auto& product : *products)
            {
                const auto id = (int) product["id"];
                // Ids that divide by 5 get 0.0 and the others 1.0 to 4.5 in half steps: id 3 gives
                // 1.0 + 3 * 0.5 = 2.5, id 7 gives 4.5 and id 8 is back at 1.0.
                product.getDynamicObject()->setProperty ("avg_rating", id % 5 == 0 ? 0.0 : 1.0 + (id % 8) * 0.5);
            }
        }

        // Each owned product gets its own month and day, so sorting by date has one right order:
        // index 0 gives month 01 and day 10, index 1 gives month 02 and day 11. The fixed leading
        // zero suits up to nine products.
        if (auto* owned = data["library"]["ana@example.com"].getArray())
            for (int i = 0; i < owned->size(); ++i)
                owned->getReference (i).getDynamicObject()->setProperty ("purchase_date", "2026-0" + juce::String (i + 1) + "-1" + juce::String (i) + " 09:30:00");

        return data;
    }

    /** A cabinet file as the rack saves it, into the folder the scan lists. */
    void saveCabinet (const juce::String& name)
    {
        juce::ValueTree cabinet ("localProduct");
        cabinet.setProperty ("data", juce::MemoryBlock ("rack", 4), nullptr);
        cabinet.setProperty ("category", "Mine", nullptr);
        cabinet.setProperty ("name", name, nullptr);
        cabinet.setProperty ("productType", "cabinets", nullptr);
        juce::MemoryOutputStream bytes;
        cabinet.writeToStream (bytes);
        const juce::File folder (web().catalog->GetLocalProductFolder ("cabinets", false));
        // A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.getChildFile (name + ".cabinet").replaceWithData (bytes.getData(), bytes.getDataSize()));
    }

    static LibraryTable* tableOf (ZephLibrary& library, const juce::String& panel)
    {
        return library.panels.contains (panel) ? library.panels[panel].table.getComponent() : nullptr;
    }

    /** The tab painted whole under a caption. */
    static juce::Image pictureOf (ZephLibrary& library, const juce::String& caption)
    {
        juce::Image picture (juce::Image::ARGB, library.getWidth(), library.getHeight() + 20, true);
        juce::Graphics g (picture);
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.drawText (caption, 4, 0, picture.getWidth() - 8, 20, juce::Justification::centredLeft);
        // The caption is drawn first at the top; moving the origin then puts the tab in the space
        // below it. A 560 x 250 tab gives a 560 x 270 picture.
        g.setOrigin ({ 0, 20 });
        library.paintEntireComponent (g, false);
        return picture;
    }

    /** The header of a table built for the tab at a sort order, under a caption. */
    static juce::Image headerPictureOf (ZephLibrary& library, int sort)
    {
        // Set before the table is made, so that its header starts out at this order. The tab keeps
        // the value afterwards.
        library.sortType = (TCatSortType) sort;
        LibraryTable table (&library);
        auto& header = table.getHeader();

        // Tags and Date, hidden in the Modules tab, show their arrows too.
        for (int id = 1; id <= LibraryTable::kNumColumns; ++id)
            if (header.getIndexOfColumnId (id, false) >= 0)
                header.setColumnVisible (id, true);

        // The total covers visible columns only, so it is read after the hidden ones have been
        // switched on.
        header.setSize (header.getTotalWidth(), 20);
        int column = 0;
        bool forwards = true;
        LibraryTable::ColumnForSortType (sort, column, forwards);

        juce::Image picture (juce::Image::ARGB, 700, 20, true);
        juce::Graphics g (picture);
        g.fillAll (juce::Colours::black);
        header.paintEntireComponent (g, false);
        g.setColour (juce::Colours::white);
        // Column ids start at 1 and the names at index 0, hence the subtraction. The sort must be
        // one that has a column, or column would stay 0 and index before the first name. The
        // caption takes what the header leaves of the 700 pixels.
        g.drawText ("sort " + juce::String (sort) + ": " + LibraryTable::ColumnNames()[column - 1] + (forwards ? " forwards" : " backwards"),
                    header.getWidth() + 10, 0, 700 - header.getWidth() - 10, 20, juce::Justification::centredLeft);
        return picture;
    }

    // Counts exact matches, alpha included, so pixels blended at the edges of text are left out.
    static int pixelsOf (const juce::Image& image, juce::Colour colour)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y) == colour ? 1 : 0;

        return count;
    }
};
}

TEST_F (LibraryTablesOverStore, LookAsDesigned)
{
    ASSERT_NO_FATAL_FAILURE (saveCabinet ("Live Rig"));
    ASSERT_NO_FATAL_FAILURE (saveCabinet ("Drum Rack"));
    catalogMessages.received.clear();
    web().catalog->ScanFolderForLocalProducts ("cabinets");
    ASSERT_TRUE (waitFor ([&] { return catalogMessages.received.contains (CATALOG_LOCAL_UPDATE); }, 60000));

    auto& storeTab = *tabs[0];
    auto& modules = *tabs[1];
    auto& cabinets = *tabs[2];

    // One owned module is starred from its table, as the user does it.
    modules.SetFilterType (ZEPH_FILTER_NONE);
    // The table is looked up after the switch to the table view, and the star then goes to
    // whatever row is selected in it, here the second.
    modules.SetViewType (LIB_VIEW_TABLE);
    ASSERT_NE (tableOf (modules, "All"), nullptr);
    tableOf (modules, "All")->selectRow (1);
    modules.OnFavoriteClickedOnSelected (true);
    ASSERT_EQ (modules.GetNumItemsOnList ("Favorites"), 1);

    // The grouping decides which panels exist, so open has to name one that it produces, such as
    // "Maker 1" when grouped by manufacturer.
    struct View
    {
        ZephLibrary* tab;
        TZephFilterTypes grouping;
        TCatSortType sort;
        const char* open;
        const char* caption;
    };

    const View views[] = {
        { &storeTab, ZEPH_FILTER_NONE, catSortRatingHighToLow, "All", "Store: rating high to low" },
        { &storeTab, ZEPH_FILTER_CATEGORY, catSortPriceLowToHigh, "All", "Store grouped by category: no Category column; price low to high" },
        { &modules, ZEPH_FILTER_NONE, catSortNameAtoZ, "All",
          "Modules: Tags and Date hidden; one star; new, not downloaded: outlined dot, Add disabled; first row selected" },
        { &modules, ZEPH_FILTER_MANUFACTURER, catSortCategoryZtoA, "Maker 1", "Modules grouped by maker: no Manufacturer column" },
        { &cabinets, ZEPH_FILTER_NONE, catSortDateNewestToOldest, "All", "Cabinets: saved files, new: filled dots" },
    };

    const auto rowColour = juce::Colour (0xff3f3f3f);
    juce::Array<juce::Image> pictures;

    for (const auto& v : views)
    {
        SCOPED_TRACE (v.caption);
        auto& library = *v.tab;
        library.setSize (560, 250);
        library.SetFilterType (v.grouping);
        library.SetSortType (v.sort, false);
        library.SetViewType (LIB_VIEW_TABLE);
        // Lets updates that are still queued run before the table is fetched, so that the pointer
        // belongs to the panel as it will be painted.
        pumpMessages (50);

        auto* table = tableOf (library, v.open);
        ASSERT_NE (table, nullptr);
        library.concertina.setPanelSize (table, library.concertina.getHeight(), false);
        table->selectRow (0);

        const auto picture = pictureOf (library, v.caption);
        pictures.add (picture);
        // 2000 pixels are a strip of 100 x 20 in a tab 560 wide, which leaves room for text and
        // other drawing on top of the row.
        EXPECT_GT (pixelsOf (picture, rowColour), 100 * 20) << "the first row's background";
    }

    for (int sort = 0; sort < catSortNumTypes; ++sort)
    {
        int column = 0;
        bool forwards = true;
        ASSERT_TRUE (LibraryTable::ColumnForSortType (sort, column, forwards));
        // The views above left both tabs grouped, and grouping takes a column away. Setting the
        // field directly is enough, because headerPictureOf builds a new table for each picture.
        storeTab.filterType = modules.filterType = ZEPH_FILTER_NONE;
        pictures.add (headerPictureOf (column == 6 || column == 7 ? modules : storeTab, sort));
    }

    savePictureSheet (pictures, "library-table.png");
}

// The order matters: the empty states are pictured before any cabinet is added, the three tabs are
// then brought into their states, and all are pictured before the download is cleared.
TEST_F (LibraryOverStore, TheTabsShowPricesCartDownloadsPicturesAndTheirEmptyStates)
{
    auto& storeTab = *tabs[0];
    auto& modules = *tabs[1];
    auto& cabinets = *tabs[2];
    auto& catalog = *web().catalog;

    // The tiles' own colours ("In Cart" yellow) come from the system's look.
    struct SystemLook
    {
        SystemLook()   { juce::LookAndFeel::setDefaultLookAndFeel (ZephrinLookAndFeel::Init()); }
        // The default is reset before the look is deleted, so the tabs, which live on until
        // TearDown, do not fall back on a deleted object.
        ~SystemLook()  { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); ZephrinLookAndFeel::deleteInstance(); }
    } look;

    // Before any saved cabinet: nothing to list. The notice takes the middle of a wide tab only.
    ASSERT_NE (cabinets.noItemsLabel->getParentComponent(), nullptr);
    EXPECT_EQ (cabinets.noItemsLabel->getText(), "No Items Available");
    // Widened just for the picture, then put back to the size that the later steps and pictures
    // use.
    cabinets.setSize (600, 300);
    const auto noCabinets = picture (cabinets);
    cabinets.setSize (320, 600);

    // Before the owned products arrive a tab of an empty catalog is loading.
    juce::Image loading;
    {
        juce::Array<TCatItem> kept;
        {
            // The swap empties the catalog without copying and keeps its items aside. The lock is
            // held for the swap and the flag alone, and is released before the new tab is built.
            const juce::ScopedLock sl (catalog.lock);
            kept.swapWith (catalog.items);
            catalog.bOwnedReceived = false;
        }

        ZephLibrary early (&objects, ZEPH_LIB_STORE);
        early.setSize (600, 300);
        EXPECT_TRUE (early.noItemsLabel->getText().startsWith ("Loading"));
        loading = picture (early);

        const juce::ScopedLock sl (catalog.lock);
        // Puts the items back for the rest of the test. The lock is declared after the extra tab,
        // so it is released before that tab is destroyed.
        kept.swapWith (catalog.items);
        catalog.bOwnedReceived = true;
    }

    // The store's first rows: a priced product goes into the cart at the store, a free one beside.
    juce::String pricedID, freeID;

    for (int row = 0; row < 6; ++row)
    {
        const auto* item = storeTab.FindItemOnList ("All", row);
        ASSERT_NE (item, nullptr);
        // The reference picks which of the two ids this row may fill, and the isEmpty check keeps
        // the first of each kind. Both must turn up within six rows or the test stops below.
        auto& id = item->priceInUSCents != 0 ? pricedID : freeID;

        if (id.isEmpty())
            id = item->productID;
    }

    ASSERT_TRUE (pricedID.isNotEmpty() && freeID.isNotEmpty());
    TCatItem priced;
    ASSERT_GE (catalog.GetItemByID (pricedID, priced), 0);
    rack->AddToCart (priced, true);
    ASSERT_TRUE (waitFor ([&] { return store->requestsTo ("/api/cart/" + pricedID).size() == 1; }, 60000));
    // The request reaching the store does not mean the tab has its answer yet, so this waits for
    // the button's text. The tile is looked up on every try because a rebuild replaces it.
    ASSERT_TRUE (waitFor ([&] { auto* t = tileOf (storeTab, "All", pricedID); return t != nullptr && t->actionButton.getButtonText() == "In Cart"; }, 60000));
    storeTab.panels["All"].tileList->selectRow (0);

    // Modules: a favourite, a download under way, a new product with its file.
    ASSERT_TRUE (waitFor ([&] { return web().CurrentProductDownloading().isEmpty(); }, 60000)) << "the session's own downloads end";
    const auto* downloading = modules.FindItemOnList ("All", 0);
    const auto* fresh = modules.FindItemOnList ("All", 3);
    const auto* favourite = modules.FindItemOnList ("All", 7);
    ASSERT_TRUE (downloading != nullptr && fresh != nullptr && favourite != nullptr);
    // Kept as ids, since tileOf finds a tile by product id once the panels have been rebuilt.
    const auto downloadingID = downloading->productID;
    const auto freshID = fresh->productID;

    auto marked = *favourite;
    marked.bIsFavorite = true;
    modules.UpdateItem (marked, false);

    auto installed = *fresh;
    const auto file = home().getChildFile (freshID + ".module");
    ASSERT_TRUE (file.replaceWithText ("module"));
    installed.filePath = file.getFullPathName();
    installed.isNewProduct = true;
    modules.UpdateItem (installed, false);

    // Sets a download at 40 percent without running one, which is why the session's own downloads
    // had to end first. UpdatePanels then builds the tiles from that state.
    ZephrinWebTestAccess::setDownloading (web(), downloadingID, 40);
    modules.UpdatePanels();

    // The new favourite brings its panel in at the top, but closed, and "All" stays the open one.
    EXPECT_EQ (firstPanel (modules), "Favorites");
    EXPECT_EQ (modules.panels["Favorites"].header->itemCount, 1);
    EXPECT_FALSE (modules.panels["Favorites"].header->IsOpen());
    EXPECT_TRUE (modules.panels["All"].header->IsOpen());
    auto* bar = tileOf (modules, "All", downloadingID);
    ASSERT_NE (bar, nullptr);
    ASSERT_NE (bar->progressBar, nullptr);
    EXPECT_EQ (bar->downloadPercent, 40);

    // A saved cabinet with a wide picture beside one without.
    const auto art = Catalog::GetImageCacheFolder().getChildFile ("cabinet-wide.png");
    {
        juce::Image wide (juce::Image::RGB, 400, 100, true);
        juce::Graphics g (wide);
        g.setGradientFill (juce::ColourGradient (juce::Colours::darkorange, 0.0f, 0.0f, juce::Colours::darkblue, 400.0f, 0.0f, false));
        g.fillAll();
        ASSERT_TRUE (art.getParentDirectory().createDirectory());
        // The stream closes at the end of this block, so the whole file is on disk before a tile
        // loads it.
        juce::FileOutputStream out (art);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (wide, out);
    }

    struct SavedCabinet { const char* id; const char* name; const char* imageID; };

    for (const auto& c : { SavedCabinet { "cab-wide", "Drum Corner", "cabinet-wide" }, SavedCabinet { "cab-plain", "Empty Shelf", "" } })
    {
        TCatItem saved;
        saved.productID = c.id;
        saved.name = c.name;
        saved.productType = "cabinets";
        saved.category = "My Cabinets";
        saved.localProduct = true;
        saved.bOwnedByUser = true;
        saved.imageID = c.imageID;
        catalog.InsertItem (saved);
    }

    {
        const juce::ScopedLock sl (catalog.lock);
        catalog.localCategories.addIfNotAlreadyThere ("My Cabinets");
    }

    cabinets.UpdatePanels();
    ASSERT_NE (tileOf (cabinets, "All", "cab-wide"), nullptr);

    // Taken before the checks and before the download is cleared, so the Modules picture still
    // shows the progress bar.
    const juce::Image top[] = { picture (storeTab), picture (modules), picture (cabinets) };
    const juce::Image bottom[] = { loading, noCabinets };

    auto* wide = tileOf (cabinets, "All", "cab-wide");
    // 400 x 100 is four to one, so a well 50 high becomes 4 * 50 = 200 wide. The image inside is
    // two pixels smaller each way, 198 x 48.
    EXPECT_EQ (wide->imageWellWidth, 200) << "a 400 x 100 picture keeps its shape in a 50-pixel high well";
    EXPECT_EQ (wide->image.getBounds().getWidth(), 198);
    EXPECT_EQ (wide->image.getBounds().getHeight(), 48);
    auto* cart = tileOf (storeTab, "All", pricedID);
    ASSERT_NE (cart, nullptr);
    // The button's bounds are relative to its tile; this turns them into the tab's coordinates,
    // which are those of the snapshot.
    const auto inStore = storeTab.getLocalArea (cart, cart->actionButton.getBounds());
    EXPECT_GT (yellowShare (top[0], inStore), 0.3f) << "the cart's button is yellow at " << inStore.toString();
    ASSERT_NE (tileOf (storeTab, "All", freeID), nullptr);
    EXPECT_EQ (tileOf (storeTab, "All", freeID)->actionButton.getButtonText(), "Free");

    ZephrinWebTestAccess::clearDownloading (web());

    const auto row = [] (const juce::Image* images, int count)
    {
        int width = 0, height = 0;

        for (int i = 0; i < count; ++i)
        {
            // Eight pixels follow each picture, the last one too: three tabs 320 wide make a strip
            // of 3 * 328 = 984.
            width += images[i].getWidth() + 8;
            height = juce::jmax (height, images[i].getHeight());
        }

        juce::Image strip (juce::Image::RGB, width, height, true);
        juce::Graphics g (strip);
        g.fillAll (juce::Colours::darkslategrey);

        // x moves on by the width of the picture just drawn, so it has to be updated before i.
        for (int i = 0, x = 0; i < count; x += images[i].getWidth() + 8, ++i)
            g.drawImageAt (images[i], x, 0);

        return strip;
    };

    savePictureSheet ({ row (top, 3), row (bottom, 2) }, "library-tabs.png");
}

/*
 * Exercises what a user can do with items in the Store, Modules and Cabinets tabs of a main
 * interface: context menus, cart, favourites, drags, deleting and saved view settings. A test puts
 * products into the shared catalog, then fetches a tab through tab() or tableTab(), which rebuilds
 * its panels so that the products are listed. A scripted menu stands in for the user and records
 * what was shown, and the test then looks at the cart, the dialog, the product page or the lists.
 * Some effects arrive through the message loop, so those tests pump messages until the expected
 * state is reached. LibraryTableActions reuses the same fixture with the tabs switched to tables.
 */
#include "InterfaceFixture.h"

#include "core/ZephrinConstants.h"
#include "interface/BuyModuleDialog.h"
#include "library/BigLibItem.h"
#include "library/BigLibModel.h"
#include "library/BigLibView.h"
#include "library/LibraryTable.h"
#include "library/LibraryTableView.h"
#include "library/ZephLibrary.h"
#include "performance/TabbedPanel.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgrViewport.h"
#include "store/CartListModel.h"
#include "store/CartWindow.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/MessageLoop.h"
#include "support/ScriptedMenu.h"

#include <gtest/gtest.h>

namespace
{
// One menu entry reduced to what the tests compare. The defaults let a case write { "Info..." }
// for an entry that is enabled and not ticked.
struct Entry
{
    juce::String text;
    bool enabled = true;
    bool ticked = false;

    bool operator== (const Entry& other) const  { return text == other.text && enabled == other.enabled && ticked == other.ticked; }
};

// Reads the top level of the menu in its order; entries of submenus are not visited. A menu that
// was never filled gives an empty list.
std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        entries.push_back ({ it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked });

    return entries;
}

// Turns the entries into one line, such as "Favorite (ticked), Info...", so that a failed
// comparison prints both menus readably. The order of the entries counts, and an empty list
// becomes an empty string.
std::string describe (const std::vector<Entry>& entries)
{
    juce::StringArray parts;

    for (const auto& e : entries)
        parts.add (e.text + (e.enabled ? "" : " (off)") + (e.ticked ? " (ticked)" : ""));

    return parts.joinIntoString (", ").toStdString();
}
}

/** The item actions and menus of the library tabs inside a main interface. */
class LibraryActions : public InterfaceTest
{
protected:
    void TearDown() override
    {
        // The presenter is taken down while the interface still stands, before the base class
        // tears that down.
        menus.reset();
        InterfaceTest::TearDown();
    }

    // Fetched through the singleton at each call; the singleton and its catalog must exist, as
    // neither pointer is checked.
    static Catalog& catalog()  { return *ZephrinWeb::getInstance()->catalog; }

    // By default a free module that the user does not own, with no file path, so it does not count
    // as installed. The display price keeps whole dollars, 1500 cents giving "$15", and stays
    // empty at 0. The package name, not the product ID, is what the favourites list holds.
    TCatItem product (const juce::String& id, const juce::String& name, const juce::String& type = "modules",
                      bool owned = false, int cents = 0)
    {
        TCatItem item;
        item.productID = id;
        item.name = name;
        item.productType = type;
        item.category = "Source";
        item.manufacturer = "Maker";
        item.bOwnedByUser = owned;
        item.priceInUSCents = cents;
        item.localizedDisplayPrice = cents != 0 ? "$" + juce::String (cents / 100) : juce::String();
        item.revisionNumber = 1;
        item.compatibleBuild = 1;
        item.modulePackageName = "zephrin.test." + id;
        return item;
    }

    // Insert products first: the panels are rebuilt here, and what goes into the catalog later is
    // not listed until another rebuild. A rebuild also replaces the tiles, so don't keep pointers
    // to them across this call.
    ZephLibrary& tab (int type)
    {
        auto* library = ui->GetLibraryTab (type);
        library->UpdatePanels();
        return *library;
    }

    /** Selects the rows of the items in the panel's tile list. */
    static void select (ZephLibrary& library, const juce::String& panel, juce::StringArray ids)
    {
        auto* list = library.panels[panel].tileList.getComponent();
        // Clears what an earlier step selected, since the rows below are added to the selection:
        // the last argument of selectRow keeps the others selected. IDs that are not on the panel
        // are passed over silently.
        list->deselectAllRows();

        for (int row = 0; row < library.GetNumItemsOnList (panel); ++row)
            if (ids.contains (library.FindItemOnList (panel, row)->productID))
                list->selectRow (row, false, false);
    }

    /** A catalog message as its broadcaster hands it to each tab, at once, and the rebuild that
        the tab asks of the message loop. */
    void broadcast (const juce::String& message)
    {
        for (int type = 0; type < 3; ++type)
            ui->GetLibraryTab (type)->actionListenerCallback (message);

        // A second loop, so that all three tabs have heard the message before one of them
        // rebuilds. handleUpdateNowIfNeeded runs a pending update at once and does nothing where
        // none is pending, so no message loop is needed.
        for (int type = 0; type < 3; ++type)
            ui->GetLibraryTab (type)->handleUpdateNowIfNeeded();
    }

    // Prepares the answer to the next menu. Choice 0 is for tests that look at the entries without
    // picking one; in the store menu 1 picks the cart entry and 2 picks Info. The returned
    // reference is valid until the next call, which destroys the script.
    ScriptedMenu& scripted (int choice)
    {
        // The presenter refers to the script, so the old one has to go before its script is
        // replaced.
        menus.reset();
        script = std::make_unique<ScriptedMenu> (choice);
        menus = std::make_unique<ScopedMenuPresenter> (*script);
        return *script;
    }

    // Declared before menus so that it is destroyed after the presenter that refers to it.
    std::unique_ptr<ScriptedMenu> script;
    std::unique_ptr<ScopedMenuPresenter> menus;
};

// A library type is not a tab index: Cabinets is type 2 in the saved setting keys, yet stands at
// index 1.
TEST_F (LibraryActions, TheTabsStandAtTheirSideTabPositions)
{
    EXPECT_EQ (ui->tabbedPanel->tabs->getTabContentComponent (4), ui->GetLibraryTab (ZEPH_LIB_STORE));
    EXPECT_EQ (ui->tabbedPanel->tabs->getTabContentComponent (0), ui->GetLibraryTab (ZEPH_LIB_MODULES));
    EXPECT_EQ (ui->tabbedPanel->tabs->getTabContentComponent (1), ui->GetLibraryTab (ZEPH_LIB_CABINETS));
}

// Ownership removes the cart entry altogether. For an item that is not owned, the cart's content
// decides between adding and removing, and a price of 0 changes the wording for a module. A preset
// pack keeps "Add To Cart" but disabled, whether it has a price or not.
TEST_F (LibraryActions, StoreMenuOffersWhatTheItemAllows)
{
    struct Case { const char* what; const char* type; bool owned; int cents; bool inCart; std::vector<Entry> entries; };
    const Case cases[] = {
        { "owned", "modules", true, 500, false, { { "Info..." } } },
        { "in the cart", "modules", false, 500, true, { { "Remove From Cart" }, { "Info..." } } },
        { "free module", "modules", false, 0, false, { { "Add To Library" }, { "Info..." } } },
        { "priced module", "modules", false, 500, false, { { "Add To Cart" }, { "Info..." } } },
        { "preset pack", "presets", false, 500, false, { { "Add To Cart", false }, { "Info..." } } },
        { "free preset pack", "presets", false, 0, false, { { "Add To Cart", false }, { "Info..." } } },
    };

    auto& store = tab (ZEPH_LIB_STORE);

    for (const auto& c : cases)
    {
        auto item = product ("77", c.what, c.type, c.owned, c.cents);
        // The cases share product ID 77, so an item left in the cart by one case would turn the
        // next case's entry into "Remove From Cart".
        rack->cartWindow->cartListModel->items.clear();

        if (c.inCart)
            rack->cartWindow->cartListModel->items.add (item);

        auto& menu = scripted (0);
        store.ShowStoreContextMenu (item, { 10, 10 });
        EXPECT_EQ (describe (entriesOf (menu.shown)), describe (c.entries)) << c.what;
    }
}

// The selection decides between "Add To Cabinet" and "Add All Selected To Cabinet", while the
// flags of the item passed in decide the rest. The item that is not owned costs 0 and is offered
// "Add To Cart" here, where the store menu would say "Add To Library".
TEST_F (LibraryActions, ModuleMenuFollowsOwnershipSelectionAndFlags)
{
    catalog().InsertItem (product ("11", "Osc A", "modules", true));
    catalog().InsertItem (product ("12", "Osc B", "modules", true));
    auto& modules = tab (ZEPH_LIB_MODULES);

    struct Case { const char* what; bool owned, favourite, notSingly, development; int selected; std::vector<Entry> entries; };
    const Case cases[] = {
        { "owned, one selected", true, false, false, false, 1,
          { { "Add To Cabinet" }, { "Favorite" }, { "Info..." }, { "Tag Editor..." } } },
        { "owned favourite, two selected", true, true, false, false, 2,
          { { "Add All Selected To Cabinet" }, { "Favorite", true, true }, { "Info..." }, { "Tag Editor..." } } },
        { "not owned", false, false, false, false, 1, { { "Add To Cart" }, { "Info..." }, { "Tag Editor..." } } },
        { "bundle part", false, false, true, false, 1, { { "Info..." }, { "Tag Editor..." } } },
        { "in development", true, false, false, true, 1,
          { { "Add To Cabinet" }, { "Favorite" }, { "Info..." }, { "Tag Editor...", false } } },
    };

    for (const auto& c : cases)
    {
        select (modules, "All", c.selected == 2 ? juce::StringArray { "11", "12" } : juce::StringArray { "11" });
        // A separate copy with the same ID carries the flags, so the catalog's own item stays as
        // it was inserted and the cases don't affect each other.
        auto item = product ("11", "Osc A", "modules", c.owned);
        item.bIsFavorite = c.favourite;
        item.not_sold_individually = c.notSingly;
        item.bIsUnderDevelopment = c.development;

        auto& menu = scripted (0);
        modules.ShowModuleContextMenu (item, { 10, 10 });
        EXPECT_EQ (describe (entriesOf (menu.shown)), describe (c.entries)) << c.what;
    }
}

TEST_F (LibraryActions, CartEntriesFillAndEmptyTheCartAndInfoOpensTheStorePage)
{
    catalog().InsertItem (product ("21", "Priced Osc", "modules", false, 1500));
    catalog().InsertItem (product ("22", "Bought Osc", "modules", true, 900));
    auto& store = tab (ZEPH_LIB_STORE);
    select (store, "All", { "21" });

    // Taken by value, because the same item is used for three menus in a row while the cart
    // changes. The assertion makes sure that row 0 is the priced product and not the bought one.
    auto item = *store.FindItemOnList ("All", 0);
    ASSERT_EQ (item.productID, "21");

    scripted (1);
    store.ShowStoreContextMenu (item, { 5, 5 });
    ASSERT_EQ (rack->cartWindow->cartListModel->items.size(), 1);
    EXPECT_EQ (rack->cartWindow->cartListModel->items[0].productID, "21");

    scripted (1);
    store.ShowStoreContextMenu (item, { 5, 5 });
    EXPECT_TRUE (rack->cartWindow->cartListModel->items.isEmpty()) << "in the cart, the same entry takes it out";

    // Any page from before is dropped, so a page that exists after the menu can only have been
    // opened by Info.
    ui->modulePage.reset();
    scripted (2);
    store.ShowStoreContextMenu (item, { 5, 5 });
    ASSERT_NE (ui->modulePage, nullptr) << "the product's page opens";
    EXPECT_EQ (ui->modulePage->item.productID, "21");
}

// The menu is opened on 31 alone, but 33 is selected too and has to get the mark, while 32 must
// not. The new Favorites list appears after a rebuild from the message loop, hence the pumping.
// The favourites are compared by package name, in the order 31, 33.
TEST_F (LibraryActions, FavoriteMarksEverySelectedModuleAndSavesOnce)
{
    catalog().InsertItem (product ("31", "Osc A", "modules", true));
    catalog().InsertItem (product ("32", "Osc B", "modules", true));
    catalog().InsertItem (product ("33", "Osc C", "modules", true));
    auto& modules = tab (ZEPH_LIB_MODULES);
    select (modules, "All", { "31", "33" });

    auto item = *modules.FindItemOnList ("All", 0);
    scripted (2);
    modules.ShowModuleContextMenu (item, { 5, 5 });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return modules.GetNumItemsOnList ("Favorites") == 2; }));

    EXPECT_EQ (catalog().GetFavorites(), juce::StringArray ({ "zephrin.test.31", "zephrin.test.33" })) << "the favourites file";

    // Ticked again on the favourite: both lose the mark.
    item = *modules.FindItemOnList ("Favorites", 0);
    // Selected again, now in the Favorites panel: the selection belongs to a panel's list, and
    // this menu is opened for an item from that list.
    select (modules, "Favorites", { "31", "33" });
    scripted (2);
    modules.ShowModuleContextMenu (item, { 5, 5 });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return modules.GetNumItemsOnList ("Favorites") == 0; }));
    EXPECT_TRUE (catalog().GetFavorites().isEmpty()) << catalog().GetFavorites().joinIntoString (",");
}

// The menu works on a reference to the tile's own item, so a rebuild inside the menu's loop would
// destroy the item while it is in use. The tab must therefore hold the rebuild back until the menu
// has returned, and then merge the two messages into a single rebuild.
TEST_F (LibraryActions, ACatalogMessageDuringAMenuWaitsAndTheMenuActsOnItsOwnCopy)
{
    catalog().InsertItem (product ("41", "Osc A", "modules", false, 700));
    auto& store = tab (ZEPH_LIB_STORE);
    select (store, "All", { "41" });

    auto& menu = scripted (2);
    const auto builds = store.panelBuilds;
    // Starts at a count that no real build number matches, so the test fails if the callback never
    // ran.
    int buildsDuringMenu = -1;

    // Runs while the menu is open. broadcast also forces pending updates through, so the tab
    // itself has to refuse the rebuild; a merely delayed one would happen here and raise
    // panelBuilds.
    menu.whileMenuOpen = [&]
    {
        broadcast ("catalog_ready");
        broadcast ("partial_catalog_ready");
        buildsDuringMenu = store.panelBuilds;
    };

    auto* tile = dynamic_cast<BigLibItem*> (store.panels["All"].tileList->getComponentForRowNumber (0));
    ASSERT_NE (tile, nullptr);
    // A SafePointer becomes null when its component is deleted, so it can tell whether the tile is
    // still alive without touching freed memory.
    const juce::Component::SafePointer<juce::Component> watched (tile);

    store.ShowStoreContextMenu (tile->item, { 5, 5 });
    EXPECT_EQ (buildsDuringMenu, builds) << "no rebuild inside the menu's loop";
    ASSERT_NE (ui->modulePage, nullptr);
    EXPECT_EQ (ui->modulePage->item.productID, "41");
    EXPECT_NE (watched.getComponent(), nullptr) << "the tile lives until the menu has returned";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return store.panelBuilds == builds + 1; }));
    EXPECT_EQ (watched.getComponent(), nullptr) << "then one rebuild replaces it";
}

// Clicking the star changes the favourites, which rebuilds the panels and with them the tile that
// owns the button. The rebuild has to wait until the click has been handled, or the button would
// be deleted inside its own callback.
TEST_F (LibraryActions, TheStarOfANewModuleRebuildsOnlyAfterItsClick)
{
    auto fresh = product ("51", "New Osc", "modules", true);
    fresh.isNewProduct = true;
    fresh.filePath = home().getChildFile ("51.module").getFullPathName();
    home().getChildFile ("51.module").replaceWithText ("x");
    catalog().InsertItem (fresh);
    auto& modules = tab (ZEPH_LIB_MODULES);

    auto* tile = dynamic_cast<BigLibItem*> (modules.panels["All"].tileList->getComponentForRowNumber (0));
    ASSERT_NE (tile, nullptr);
    ASSERT_NE (tile->favoriteButton, nullptr);
    const auto builds = modules.panelBuilds;

    // triggerClick only posts the click, so nothing has happened until the messages are pumped.
    // After the rebuild, tile must not be used any more.
    tile->favoriteButton->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return modules.panelBuilds == builds + 1; }));
    TCatItem stored;
    catalog().GetItemByID ("51", stored);
    EXPECT_TRUE (stored.bIsFavorite);
    EXPECT_EQ (modules.GetNumItemsOnList ("Favorites"), 1);
}

// DoAction returns false when the item cannot be added, and for the first two modules it also
// leaves a reason in the message dialog. A product that is not owned is no failure: its page opens
// and the result is true. The cabinet case goes through the Modules tab as well, so the tab's own
// type does not rule a cabinet out of the call.
TEST_F (LibraryActions, DoActionTellsWhyAModuleCannotBeAdded)
{
    auto& modules = tab (ZEPH_LIB_MODULES);

    auto noBuild = product ("61", "No Build", "modules", true);
    noBuild.revisionNumber = 0;
    noBuild.compatibleBuild = 0;
    EXPECT_FALSE (modules.DoAction (noBuild));
    EXPECT_EQ (ui->messageDialog->getMessage(), "This module requires a newer version of Zephrin!");

    auto missing = product ("62", "Missing File", "modules", true);
    // The path is set but no such file is ever written, which is what separates this case from an
    // installed module.
    missing.filePath = home().getChildFile ("gone.module").getFullPathName();
    EXPECT_FALSE (modules.DoAction (missing));
    EXPECT_TRUE (ui->messageDialog->getMessage().startsWith ("This module has not downloaded yet."));

    auto lostCabinet = product ("c9", "Lost Cabinet", "cabinets", true);
    lostCabinet.localProduct = true;
    lostCabinet.filePath = home().getChildFile ("lost.cabinet").getFullPathName();
    EXPECT_FALSE (modules.DoAction (lostCabinet));

    ui->modulePage.reset();
    auto notOwned = product ("63", "Someone Else's", "modules", false, 100);
    EXPECT_TRUE (modules.DoAction (notOwned));
    ASSERT_NE (ui->modulePage, nullptr) << "the product's page opens";
    EXPECT_EQ (ui->modulePage->item.productID, "63");
}

// Choosing Delete only opens a question. The dialog carries the product ID in userData, which ties
// the later answer to this cabinet.
TEST_F (LibraryActions, DeletingASavedCabinetAsksFirst)
{
    auto saved = product ("c1", "Drum Rack", "cabinets", true);
    saved.localProduct = true;
    saved.filePath = home().getChildFile ("drums.cabinet").getFullPathName();
    home().getChildFile ("drums.cabinet").replaceWithText ("x");
    catalog().InsertItem (saved);
    auto& cabinets = tab (ZEPH_LIB_CABINETS);
    auto* list = cabinets.panels["All"].tileList.getComponent();
    ASSERT_NE (list, nullptr);

    auto& menu = scripted (1);
    const auto event = display_test::mouseEvent (*list, { 20, 20 }, juce::ModifierKeys::rightButtonModifier, { 20, 20 });
    cabinets.OnItemClicked ("All", 0, event, list);

    EXPECT_EQ (describe (entriesOf (menu.shown)), "Delete");
    ASSERT_TRUE (ui->messageDialog->isOpen());
    EXPECT_EQ (ui->messageDialog->getMessage(), "Drum Rack will be deleted.  Are you sure?");
    EXPECT_EQ (ui->messageDialog->userData.toString(), "c1");
}

// Alpha has its file on disk and Beta has no path, so with both rows selected the description
// names Alpha, and with Beta alone it is empty. An empty description means that no drag starts,
// which is also the Store's answer for its first row.
TEST_F (LibraryActions, DragsDescribeTheFirstOwnedInstalledItemAndTheStoreDragsNothing)
{
    auto installed = product ("71", "Alpha", "modules", true);
    installed.filePath = home().getChildFile ("71.module").getFullPathName();
    home().getChildFile ("71.module").replaceWithText ("x");
    catalog().InsertItem (installed);
    catalog().InsertItem (product ("72", "Beta", "modules", true));
    auto cabinet = product ("c2", "Cab", "cabinets", true);
    cabinet.localProduct = true;
    cabinet.filePath = home().getChildFile ("c2.cabinet").getFullPathName();
    home().getChildFile ("c2.cabinet").replaceWithText ("x");
    catalog().InsertItem (cabinet);

    auto& modules = tab (ZEPH_LIB_MODULES);
    auto& cabinets = tab (ZEPH_LIB_CABINETS);
    auto& store = tab (ZEPH_LIB_STORE);

    // A juce::Range leaves out its end, so { 0, 2 } covers rows 0 and 1, and { 1, 2 } row 1 alone.
    juce::SparseSet<int> both;
    both.addRange ({ 0, 2 });
    juce::SparseSet<int> second;
    second.addRange ({ 1, 2 });
    juce::SparseSet<int> first;
    first.addRange ({ 0, 1 });

    EXPECT_EQ (modules.DragDescriptionFor ("All", both), "library-module 71") << "the first of two";
    EXPECT_EQ (modules.DragDescriptionFor ("All", second), "") << "no file, no drag";
    EXPECT_EQ (cabinets.DragDescriptionFor ("All", first), "cabinet c2");
    EXPECT_EQ (store.DragDescriptionFor ("All", first), "");
}

// The first message arrives before the test has inserted a module and must leave the flag off. The
// module inserted next has revision 3 but compatible build 2, and the same message then sets the
// flag in the Modules tab.
TEST_F (LibraryActions, TheUpdateQuestionIsAskedAtMostOnce)
{
    auto& modules = tab (ZEPH_LIB_MODULES);
    broadcast ("catalog_ready");
    EXPECT_FALSE (modules.bUpdateFound) << "no module needs a newer program";

    auto needsNewer = product ("81", "Newer Osc", "modules", true);
    needsNewer.revisionNumber = 3;
    needsNewer.compatibleBuild = 2;
    catalog().InsertItem (needsNewer);
    broadcast ("catalog_ready");
    EXPECT_TRUE (modules.bUpdateFound);
    EXPECT_FALSE (ui->GetLibraryTab (ZEPH_LIB_STORE)->bUpdateFound) << "only the Modules tab checks";
}

// Settings go in as a serialised state and are read back from the tab and from a newly created
// state. The digit at the end of a key is the library type, 2 for Cabinets. "abc" converts to the
// number 0, which is the sort by name from A to Z.
TEST_F (LibraryActions, SavedViewSortAndGroupingComeBackThroughTheSetters)
{
    auto& cabinets = tab (ZEPH_LIB_CABINETS);
    juce::ValueTree settings ("boringStuff");
    settings.setProperty ("LibViewType2", 1, nullptr);
    settings.setProperty ("LibFilterType2", 0, nullptr);
    settings.setProperty ("LibSortType2", "abc", nullptr);
    juce::ValueTree state ("ZephrinState");
    state.appendChild (settings, nullptr);
    juce::MemoryOutputStream bytes;
    state.writeToStream (bytes);
    // With false the stream reads straight from bytes without a copy, so bytes must stay alive and
    // unchanged until the state is loaded.
    juce::MemoryInputStream in (bytes.getData(), bytes.getDataSize(), false);

    ASSERT_TRUE (ui->LoadPluginState (&in));
    EXPECT_EQ (cabinets.viewType, LIB_VIEW_TABLE);
    EXPECT_EQ (cabinets.filterType, ZEPH_FILTER_NONE);
    EXPECT_EQ (cabinets.sortType, catSortNameAtoZ) << "text that is no number reads as 0";

    const auto written = ui->CreatePluginStateTree().getChildWithName ("boringStuff");
    EXPECT_EQ ((int) written["LibViewType2"], 1);
    EXPECT_EQ ((int) written["LibFilterType2"], 0);
    // This key belongs to another tab and was not in the loaded settings. Loading sets that tab
    // too, and 0 is what gets written back.
    EXPECT_EQ ((int) written["LibFilterType1"], 0) << "a missing key reads as 0";
}

TEST_F (LibraryActions, AddingToTheCartBringsWhatTheProductRequires)
{
    auto pack = product ("91", "Pad Pack", "modules", false, 1500);
    // Both IDs are in the catalog, so 93 stays out of the cart because it is owned and not because
    // it is unknown. The product that was picked comes first in the cart, followed by 92.
    pack.relatedProducts = { "92", "93" };
    catalog().InsertItem (pack);
    catalog().InsertItem (product ("92", "Needed Osc", "modules", false, 700));
    catalog().InsertItem (product ("93", "Owned Filter", "modules", true, 900));
    auto& store = tab (ZEPH_LIB_STORE);
    select (store, "All", { "91" });

    auto item = pack;
    scripted (1);
    store.ShowStoreContextMenu (item, { 5, 5 });

    juce::StringArray ids;

    for (const auto& inCart : rack->cartWindow->cartListModel->items)
        ids.add (inCart.productID);

    EXPECT_EQ (ids, juce::StringArray ({ "91", "92" })) << "the required product the user does not own joins it";
}

//==============================================================================
/** The same tabs shown as tables: a table's menu clicks, its selection across panels and the
    picture a drag of its rows shows. */
class LibraryTableActions : public LibraryActions
{
protected:
    /** The tab in table view; the table of a panel. */
    ZephLibrary& tableTab (int type, TZephFilterTypes grouping = ZEPH_FILTER_NONE)
    {
        // tab() rebuilds the panels, so fetch the table after this call and not before.
        auto& library = tab (type);
        library.SetFilterType (grouping);
        library.SetViewType (LIB_VIEW_TABLE);
        return library;
    }

    static LibraryTable* tableOf (ZephLibrary& library, const juce::String& panel)
    {
        // Null when the tab has no such panel or the panel shows no table, which the tests assert
        // against before using the result.
        return library.panels.contains (panel) ? library.panels[panel].table.getComponent() : nullptr;
    }

    static int rowOf (ZephLibrary& library, const juce::String& panel, const juce::String& id)
    {
        // Looks the row up by ID, so that a test does not depend on how the tab sorts its items.
        // Gives -1 for an ID that the panel does not list.
        for (int row = 0; row < library.GetNumItemsOnList (panel); ++row)
            if (library.FindItemOnList (panel, row)->productID == id)
                return row;

        return -1;
    }

    /** A cached picture of the catalog, of one colour and size. */
    static void cachePicture (const juce::String& id, int width, int height)
    {
        juce::Image picture (juce::Image::ARGB, width, height, true);
        picture.clear (picture.getBounds(), juce::Colours::orange);
        const auto file = Catalog::GetImageCacheFolder().getChildFile (id + ".png");
        file.getParentDirectory().createDirectory();
        // A FileOutputStream adds to the end of an existing file, so a picture from an earlier run
        // has to be deleted first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        // A failed ASSERT leaves just this helper, not the test that called it; callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }
};

// Clicks are handed straight to the table's model. The loop checks which menu comes up for each
// tab and click, always answering 0; the part after it picks Delete on the saved cabinet and
// expects a question, with the cabinet still in the catalog.
TEST_F (LibraryTableActions, AMenuClickOpensTheMenuOfTheTabAndItem)
{
    auto cabinet = product ("c1", "Drum Rack", "cabinets", true);
    cabinet.localProduct = true;
    cabinet.filePath = home().getChildFile ("drums.cabinet").getFullPathName();
    ASSERT_TRUE (home().getChildFile ("drums.cabinet").replaceWithText ("x"));
    catalog().InsertItem (cabinet);
    catalog().InsertItem (product ("11", "Osc A", "modules", true));
    catalog().InsertItem (product ("21", "Priced Osc", "modules", false, 1500));

    struct Case
    {
        const char* what;
        int tab;
        const char* id;
        juce::ModifierKeys mods;
        std::vector<Entry> entries;
    };

    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto plain = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    const Case cases[] = {
        { "a priced module in the Store tab", ZEPH_LIB_STORE, "21", right, { { "Add To Cart" }, { "Info..." } } },
        { "an owned module in the Modules tab", ZEPH_LIB_MODULES, "11", right,
          { { "Add To Cabinet" }, { "Favorite" }, { "Info..." }, { "Tag Editor..." } } },
        { "a saved cabinet", ZEPH_LIB_CABINETS, "c1", right, { { "Delete" } } },
        { "a row past the end: an empty item has no menu", ZEPH_LIB_MODULES, "", right, {} },
        { "a plain click", ZEPH_LIB_MODULES, "11", plain, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& library = tableTab (c.tab);
        auto* table = tableOf (library, "All");
        ASSERT_NE (table, nullptr);
        // The case for a row past the end clicks at the item count, one beyond the last valid
        // index. The others look up their row by ID.
        const auto row = juce::String (c.id).isEmpty() ? library.GetNumItemsOnList ("All") : rowOf (library, "All", c.id);
        ASSERT_GE (row, 0);

        auto& menu = scripted (0);
        const auto event = display_test::mouseEvent (*table, { 20, 30 }, c.mods, { 20, 30 });
        table->GetModel()->cellClicked (row, 1, event);

        // Counting the menus tells a menu that was never opened from one that was opened empty,
        // which the description alone cannot do.
        EXPECT_EQ (menu.menusShown, c.entries.empty() ? 0 : 1);
        EXPECT_EQ (describe (entriesOf (menu.shown)), describe (c.entries));
    }

    auto& cabinets = tableTab (ZEPH_LIB_CABINETS);
    auto& answer = scripted (1);
    const auto event = display_test::mouseEvent (*tableOf (cabinets, "All"), { 20, 30 }, right, { 20, 30 });
    // Clicks column 2, where the loop above used column 1, so the menu does not hang on one
    // column.
    tableOf (cabinets, "All")->GetModel()->cellClicked (rowOf (cabinets, "All", "c1"), 2, event);
    EXPECT_EQ (answer.menusShown, 1);
    ASSERT_TRUE (ui->messageDialog->isOpen()) << "Delete asks first";
    EXPECT_EQ (ui->messageDialog->getMessage(), "Drum Rack will be deleted.  Are you sure?");
    EXPECT_EQ (ui->messageDialog->userData.toString(), "c1");
    TCatItem stillThere;
    EXPECT_GE (catalog().GetItemByID ("c1", stillThere), 0) << "nothing is deleted before the answer";
}

TEST_F (LibraryTableActions, AClickInOneTableClearsTheSelectionOfTheOthers)
{
    catalog().InsertItem (product ("11", "Osc A", "modules", true));
    catalog().InsertItem (product ("12", "Osc B", "modules", true));
    // The modules carry the category "Source"; with the category in the catalog, the grouping
    // gives it a panel of its own beside All, and the same module is listed in both.
    catalog().AddCategory ("Source");
    auto& modules = tableTab (ZEPH_LIB_MODULES, ZEPH_FILTER_CATEGORY);
    auto* all = tableOf (modules, "All");
    auto* source = tableOf (modules, "Source");
    ASSERT_NE (all, nullptr);
    ASSERT_NE (source, nullptr);

    source->selectRow (1);
    all->selectRow (0);
    // The click is a plain one, so no menu is expected; a script left at 0 keeps the test from
    // picking anything if one did open.
    scripted (0);
    all->GetModel()->cellClicked (0, 1, display_test::mouseEvent (*all, { 20, 30 }, juce::ModifierKeys::leftButtonModifier, { 20, 30 }));

    EXPECT_EQ (source->getNumSelectedRows(), 0) << "the other panel's table";
    EXPECT_TRUE (all->isRowSelected (0)) << "the clicked table keeps its own";
}

// The item's placeholder is preferred and keeps its own size, 36 x 24 even at 50 %. Without one,
// the product picture is scaled by the rack's zoom: 80 x 60 becomes 40 x 30 at 50 % and 160 x 120
// at 200 %. With neither, the drag shows what the base class would.
TEST_F (LibraryTableActions, ADragShowsThePlaceholderUnscaledAndTheProductPictureAtTheRacksZoom)
{
    auto withBoth = product ("51", "Both Pictures", "modules", true);
    withBoth.placeholder_id = "ph51";
    withBoth.imageID = "img51";
    auto productOnly = product ("52", "Product Picture", "modules", true);
    productOnly.imageID = "img52";
    auto none = product ("53", "No Picture", "modules", true);
    // No file is cached under this ID, so the item names a picture that cannot be found.
    none.imageID = "absent53";

    for (const auto& item : { withBoth, productOnly, none })
        catalog().InsertItem (item);

    ASSERT_NO_FATAL_FAILURE (cachePicture ("ph51", 36, 24));
    ASSERT_NO_FATAL_FAILURE (cachePicture ("img51", 80, 60));
    ASSERT_NO_FATAL_FAILURE (cachePicture ("img52", 80, 60));

    auto* viewport = ui->GetCabinetMgrViewport();
    ASSERT_NE (viewport, nullptr);
    auto& modules = tableTab (ZEPH_LIB_MODULES);
    auto* table = tableOf (modules, "All");
    ASSERT_NE (table, nullptr);
    // The standard snapshot is made from the rows on show, so the table needs room for them.
    table->setSize (400, 200);

    struct Case
    {
        const char* what;
        const char* id;
        int zoom;
        int width, height;
    };

    const Case cases[] = {
        { "the placeholder at 50 %", "51", 50, 36, 24 },
        { "the product picture halved at 50 %", "52", 50, 40, 30 },
        { "the product picture at 100 %", "52", 100, 80, 60 },
        { "the product picture doubled at 200 %", "52", 200, 160, 120 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        viewport->zoomPercent = c.zoom;
        juce::SparseSet<int> rows;
        const auto row = rowOf (modules, "All", c.id);
        ASSERT_GE (row, 0);
        rows.addRange ({ row, row + 1 });
        int x = 0, y = 0;
        const auto image = table->createSnapshotOfRows (rows, x, y);
        EXPECT_EQ (image.getImage().getWidth(), c.width);
        EXPECT_EQ (image.getImage().getHeight(), c.height);
        // A scale of 1 means that the pixel size checked above is also the size at which the
        // picture is dragged.
        EXPECT_EQ (image.getScale(), 1.0);
    }

    viewport->zoomPercent = 50;
    juce::SparseSet<int> rows;
    const auto row = rowOf (modules, "All", "53");
    rows.addRange ({ row, row + 1 });
    int x = 0, y = 0, standardX = 0, standardY = 0;
    const auto fallback = table->createSnapshotOfRows (rows, x, y);
    // The qualified name calls the base class version past the override, giving the reference for
    // both the size and the offset of the fallback picture.
    const auto standard = table->juce::TableListBox::createSnapshotOfRows (rows, standardX, standardY);
    EXPECT_EQ (fallback.getImage().getBounds(), standard.getImage().getBounds()) << "no picture: the rows themselves";
    EXPECT_EQ (juce::Point<int> (x, y), juce::Point<int> (standardX, standardY));
    viewport->zoomPercent = 100;
}

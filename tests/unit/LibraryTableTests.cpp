/*
 * Builds library tables for the three kinds of tab and checks their columns, sorting, saved
 * layout, cell contents and painting. A table takes its columns, arrow and layout from the tab and
 * its settings when it is constructed, so tests set those first. In the other direction, a header
 * click becomes a sort order for the tab, which then rebuilds its panels with new tables. The
 * header reports changes later, on the message loop, so the tests call `settle()` between a change
 * and its check, and look tables up again after a sort.
 */
#include "LibraryFixture.h"

#include "core/ZephrinConstants.h"
#include "library/LibraryTableView.h"
#include "library/TableActionButtonComponent.h"
#include "support/TestFolders.h"

// A library tab in table view: per-tab columns, a header sort that stands for the tab's sort
// order and back, a column layout kept in the tab's settings, and the cells' texts and actions.

namespace
{
// Adds helpers that read a table's columns and reach the tab's stored layout directly. A layout
// written with `setLayout` counts only for tables constructed afterwards.
class LibraryTables : public LibraryTest
{
protected:
    /** The header's columns in order, hidden ones in brackets. */
    static juce::StringArray columnsOf (LibraryTable& table)
    {
        auto& header = table.getHeader();
        juce::StringArray names;

        // Passing false counts hidden columns too; their places belong to the layout as much as
        // those of the visible ones.
        for (int i = 0; i < header.getNumColumns (false); ++i)
        {
            const auto id = header.getColumnIdOfIndex (i, false);
            const auto name = header.getColumnName (id);
            names.add (header.isColumnVisible (id) ? name : "[" + name + "]");
        }

        return names;
    }

    /** Lets the header deliver its batched notifications. */
    static void settle()  { pumpMessages (30); }

    // Returns a handle to the live settings, so changes made through it reach the tab's stored
    // values. If the preferences object is gone the callback does not run and the tree comes back
    // invalid.
    static juce::ValueTree tabTree (int type)
    {
        juce::ValueTree tree;
        ZephrinPrefs::callIfAlive ([&] (ZephrinPrefs& prefs) { tree = prefs.settings.libpref[type]; });
        return tree;
    }

    static void setLayout (int type, const juce::ValueTree& layout)
    {
        auto tree = tabTree (type);
        // The old layout goes first because `getChildWithName` returns the first match, and a
        // second "tv" child would be passed over. With none stored, the lookup gives an invalid
        // tree and nothing is removed.
        tree.removeChild (tree.getChildWithName ("tv"), nullptr);
        tree.appendChild (layout, nullptr);
    }

    // A void value leaves the property out altogether. That lets a test tell a missing "visible"
    // or "width" from one stored as false or 0.
    static juce::ValueTree column (const juce::String& name, const juce::var& visible, const juce::var& width)
    {
        juce::ValueTree child ("col");
        child.setProperty ("name", name, nullptr);

        if (! visible.isVoid())
            child.setProperty ("visible", visible, nullptr);

        if (! width.isVoid())
            child.setProperty ("width", width, nullptr);

        return child;
    }
};

TEST_F (LibraryTables, EachTabAndGroupingHasItsColumns)
{
    struct Case
    {
        TZephLibType type;
        TZephFilterTypes grouping;
        juce::StringArray columns;
    };

    // Grouping by category or manufacturer drops the column that would repeat the panel's name.
    // Cabinets have no manufacturer column, so that grouping removes nothing there, and grouping
    // by price keeps Price, since one group can hold different prices.
    const Case cases[] = {
        { ZEPH_LIB_STORE, ZEPH_FILTER_NONE, { "Name", "Category", "Type", "Manufacturer", "Rating", "Price" } },
        { ZEPH_LIB_MODULES, ZEPH_FILTER_NONE, { "Name", "Category", "Manufacturer", "[Tags]", "[Date]", "Action" } },
        { ZEPH_LIB_CABINETS, ZEPH_FILTER_NONE, { "Name", "Category", "Date", "Action" } },
        { ZEPH_LIB_STORE, ZEPH_FILTER_CATEGORY, { "Name", "Type", "Manufacturer", "Rating", "Price" } },
        { ZEPH_LIB_MODULES, ZEPH_FILTER_MANUFACTURER, { "Name", "Category", "[Tags]", "[Date]", "Action" } },
        { ZEPH_LIB_CABINETS, ZEPH_FILTER_MANUFACTURER, { "Name", "Category", "Date", "Action" } },
        { ZEPH_LIB_STORE, ZEPH_FILTER_PRICE, { "Name", "Category", "Type", "Manufacturer", "Rating", "Price" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.type) + " grouped by " + juce::String ((int) c.grouping));
        auto& library = tab (c.type);
        // The field is set directly, without the setter's rebuild; the table below reads it in its
        // constructor.
        library.filterType = c.grouping;
        LibraryTable table (&library);
        EXPECT_EQ (columnsOf (table), c.columns);
        EXPECT_EQ (table.getHeader().getHeight(), 20);
        EXPECT_EQ (table.getRowHeight(), 22);
        EXPECT_FALSE (table.isAutoSizeMenuOptionShown());
    }
}

TEST_F (LibraryTables, EverySortTypeHasOneColumnAndDirection)
{
    // Each row holds sort type, column id and whether it runs forwards. In most pairs the even
    // type is the forward one, but rating is the other way round: 4, high to low, is backwards and
    // 5 is forwards.
    const std::tuple<int, int, bool> expected[] = {
        { 0, 1, true }, { 1, 1, false }, { 2, 8, true }, { 3, 8, false }, { 4, 5, false }, { 5, 5, true },
        { 6, 3, true }, { 7, 3, false }, { 8, 2, true }, { 9, 2, false }, { 10, 7, true }, { 11, 7, false },
        { 12, 4, true }, { 13, 4, false }, { 14, 6, true }, { 15, 6, false },
    };

    for (const auto& [sort, columnId, forwards] : expected)
    {
        int column = 0;
        bool direction = true;
        ASSERT_TRUE (LibraryTable::ColumnForSortType (sort, column, direction)) << sort;
        EXPECT_EQ (column, columnId) << sort;
        EXPECT_EQ (direction, forwards) << sort;
        // The way back must give the same number, so an order survives the trip from tab to header
        // arrow and from click to tab.
        EXPECT_EQ ((int) LibraryTable::SortTypeForColumn (columnId, forwards), sort);
    }

    int column = 0;
    bool direction = true;
    EXPECT_FALSE (LibraryTable::ColumnForSortType (16, column, direction));
    EXPECT_FALSE (LibraryTable::ColumnForSortType (99, column, direction));
    // Zero is what a header reports when no column is sorted, and 9 lies past the last sortable
    // id, 8. Both give `catSortNumTypes`, which is no order.
    EXPECT_EQ (LibraryTable::SortTypeForColumn (0, true), catSortNumTypes);
    EXPECT_EQ (LibraryTable::SortTypeForColumn (9, true), catSortNumTypes);
}

TEST_F (LibraryTables, AHeaderClickSortsTheTabAndTheNewTableShowsIt)
{
    catalog().InsertItem (module ("1", "Alpha", "Source", false, 100));
    auto& library = tab (ZEPH_LIB_STORE);
    library.SetViewType (LIB_VIEW_TABLE);
    settle();

    // Finds the table anew on each call, because a sort rebuilds the panels and a pointer kept
    // from before could refer to a deleted table. Panels without a table are passed over.
    const auto table = [&library]() -> LibraryTable*
    {
        for (juce::HashMap<juce::String, ZephLibrary::TPanelView>::Iterator it (library.panels); it.next();)
            if (auto* t = it.getValue().table.getComponent())
                return t;

        return nullptr;
    };

    ASSERT_NE (table(), nullptr);
    EXPECT_EQ (table()->getHeader().getSortColumnId(), 1) << "name A to Z";

    // The first click on Rating sorts backwards, best first, and the second turns it round. Price
    // and Name start forwards, low to high and A to Z.
    const std::pair<int, TCatSortType> clicks[] = {
        { 5, catSortRatingHighToLow }, { 5, catSortRatingLowToHigh }, { 8, catSortPriceLowToHigh }, { 1, catSortNameAtoZ },
    };

    for (const auto& [columnId, sort] : clicks)
    {
        SCOPED_TRACE (columnId);
        table()->getHeader().columnClicked (columnId, {});
        // The click reaches the tab through the message loop, so the order is awaited here;
        // `settle()` then lets the rebuilt table finish its own messages before it is inspected.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return library.sortType == sort; }));
        settle();
        ASSERT_NE (table(), nullptr);
        int expectedColumn = 0;
        bool forwards = true;
        LibraryTable::ColumnForSortType (sort, expectedColumn, forwards);
        EXPECT_EQ (table()->getHeader().getSortColumnId(), expectedColumn) << "the rebuilt table's arrow";
        EXPECT_EQ (table()->getHeader().isSortedForwards(), forwards);
        EXPECT_EQ ((int) tabTree (ZEPH_LIB_STORE)["sortType"], (int) sort);
    }
}

TEST_F (LibraryTables, AnUnknownSortShowsNoArrowAndTheFirstClickStillSorts)
{
    auto& library = tab (ZEPH_LIB_CABINETS);
    library.filterType = ZEPH_FILTER_NONE;

    // 99 matches no column anywhere. Rating does have a column, but not in the Cabinets tab, so it
    // must leave the header without an arrow as well.
    for (auto sort : { (TCatSortType) 99, catSortRatingHighToLow })
    {
        SCOPED_TRACE ((int) sort);
        library.sortType = sort;
        LibraryTable table (&library);
        EXPECT_EQ (table.getHeader().getSortColumnId(), 0) << "no arrow";
        // Messages left from construction run out first, so the change awaited below comes from
        // the click.
        settle();

        table.getHeader().columnClicked (1, {});
        ASSERT_TRUE (pumpMessagesUntil ([&] { return library.sortType == catSortNameAtoZ; }));
    }
}

TEST_F (LibraryTables, ASavedLayoutIsRestoredWithinBounds)
{
    // Each entry after the first bends one rule: an unknown column, a width below the minimum, a
    // missing "visible", a text in its place with a huge width, a negative width and a missing
    // width.
    juce::ValueTree layout ("tv");
    layout.appendChild (column ("Manufacturer", true, 120), nullptr);
    layout.appendChild (column ("Nowhere", true, 50), nullptr);
    layout.appendChild (column ("Name", true, 10), nullptr);
    layout.appendChild (column ("Category", {}, 70), nullptr);
    layout.appendChild (column ("Tags", "x", 1000000000), nullptr);
    layout.appendChild (column ("Date", true, -5), nullptr);
    layout.appendChild (column ("Action", true, {}), nullptr);

    // The same column again, far more often than there are columns. The positions run well past
    // the last column, and the last entry decides Date's place and width, replacing the -5 above.
    for (int i = 0; i < 100; ++i)
        layout.appendChild (column ("Date", true, 1000000000), nullptr);

    // The layout has to be stored before the table exists, since the constructor is what restores
    // it.
    setLayout (ZEPH_LIB_MODULES, layout);
    auto& library = tab (ZEPH_LIB_MODULES);
    library.filterType = ZEPH_FILTER_NONE;
    LibraryTable table (&library);
    auto& header = table.getHeader();

    EXPECT_EQ (columnsOf (table), juce::StringArray ({ "Manufacturer", "Name", "[Category]", "[Tags]", "Action", "Date" }))
        << "an unknown name takes its place; no \"visible\" or \"x\" hides; the last of 100 children moves Date to the end";
    EXPECT_EQ (header.getColumnWidth (4), 120);
    // The stored 10 is raised to 30, and Action, stored without a width, gets 30 too.
    EXPECT_EQ (header.getColumnWidth (1), 30) << "below the minimum";
    EXPECT_EQ (header.getColumnWidth (8), 30) << "no width";
    // Date asked for 1000000000 pixels. Three such columns would overflow a 32-bit sum, so each
    // restored width is capped before the header adds them up.
    EXPECT_LE (header.getColumnWidth (7), LibraryTable::kMaxRestoredWidth);
    EXPECT_GT (header.getTotalWidth(), 0) << "the header's sum stays in range";
    EXPECT_LT (header.getTotalWidth(), 8 * LibraryTable::kMaxRestoredWidth);
}

TEST_F (LibraryTables, TheUsersFirstChangeWritesTheLayoutAndAResizeAloneDoesNot)
{
    auto& library = tab (ZEPH_LIB_STORE);
    library.filterType = ZEPH_FILTER_NONE;
    LibraryTable table (&library);
    // Lets the messages caused by construction arrive, so a table that saved its layout on its own
    // would be caught by the next check.
    settle();
    EXPECT_FALSE (tabTree (ZEPH_LIB_STORE).getChildWithName ("tv").isValid()) << "construction writes nothing";

    auto& header = table.getHeader();
    header.setColumnWidth (1, 200);
    settle();
    // The new width lives only in this table for now. It is stored along with the next move or
    // visibility change, as the 200 checked further down shows.
    EXPECT_FALSE (tabTree (ZEPH_LIB_STORE).getChildWithName ("tv").isValid()) << "a resize alone";

    // Column 4, Manufacturer, moves to the front and column 2, Category, is hidden. One `settle()`
    // is enough for both, as the header gathers its notifications.
    header.moveColumn (4, 0);
    header.setColumnVisible (2, false);
    settle();

    const auto saved = tabTree (ZEPH_LIB_STORE).getChildWithName ("tv");
    ASSERT_EQ (saved.getNumChildren(), 6);
    // Saved children are numbered by position, but a restore goes by the "name" property: the
    // layout test above uses plain "col" children and is still read.
    EXPECT_EQ (saved.getChild (0).getType().toString(), "col0");
    EXPECT_EQ (saved.getChild (0)["name"].toString(), "Manufacturer");
    EXPECT_EQ (saved.getChild (1)["name"].toString(), "Name");
    EXPECT_EQ ((int) saved.getChild (1)["width"], 200) << "the width is written with the next change";
    EXPECT_EQ (saved.getChild (2)["name"].toString(), "Category");
    EXPECT_FALSE ((bool) saved.getChild (2)["visible"]);
    EXPECT_EQ (saved.getChild (5)["name"].toString(), "Price");

    LibraryTable next (&library);
    EXPECT_EQ (columnsOf (next), juce::StringArray ({ "Manufacturer", "Name", "[Category]", "Type", "Rating", "Price" }))
        << "every new table of the tab reads it";
}

TEST_F (LibraryTables, CellsShowTheItemsTexts)
{
    TCatItem item = module ("1", "Alpha", "Filters");
    item.manufacturer = "Maker";
    item.metaTags = "warm pad";
    // JUCE counts months from 0, so this is 3 March 2024, 04:05.
    item.acquiredDate = juce::Time (2024, 2, 3, 4, 5);

    // The date is formatted here with the same "%x" pattern, since its text depends on the
    // machine's locale. Columns 8 and 9 give no text; the action column is filled by a component
    // instead.
    const std::pair<int, juce::String> texts[] = {
        { 1, "Alpha" }, { 2, "Filters" }, { 3, "Module" }, { 4, "Maker" }, { 5, "5.0" }, { 6, "warm pad" },
        { 7, item.acquiredDate.formatted ("%x") }, { 8, "" }, { 9, "" },
    };

    // The loop below calls `CellText` after this line, so the rating cell reads 5.0 and not the
    // value the item was made with.
    item.ratings = 5.0f;

    for (const auto& [columnId, text] : texts)
        EXPECT_EQ (LibraryTableView::CellText (item, columnId), text) << columnId;

    // A rating of 0 means not rated and shows a dash; others get one decimal, so 4 becomes "4.0".
    const std::pair<float, juce::String> ratings[] = { { 0.0f, "-" }, { 4.0f, "4.0" }, { 3.5f, "3.5" } };

    for (const auto& [rating, text] : ratings)
    {
        item.ratings = rating;
        EXPECT_EQ (LibraryTableView::CellText (item, 5), text);
    }

    // Three product types have a label of their own. One without a label, here "cabinets", is
    // shown as it is stored.
    const std::pair<juce::String, juce::String> types[] = {
        { "modules", "Module" }, { "presets", "Presets" }, { "bundles", "Bundle" }, { "cabinets", "cabinets" },
    };

    for (const auto& [type, text] : types)
    {
        item.productType = type;
        EXPECT_EQ (LibraryTableView::CellText (item, 3), text);
    }
}

TEST_F (LibraryTables, TheActionColumnShowsAddAPriceOrFreeAndTheStarInModulesOnly)
{
    const auto installed = home().getChildFile ("installed.module");
    // The file must really exist: "Add" is enabled for an owned product whose path leads to a
    // file, and disabled for product 2, which has no path.
    ASSERT_TRUE (installed.replaceWithText ("module"));

    auto owned = module ("1", "Owned");
    owned.filePath = installed.getFullPathName();
    catalog().InsertItem (owned);
    catalog().InsertItem (module ("2", "Missing"));
    catalog().InsertItem (module ("3", "Priced", "Source", false, 499));
    catalog().InsertItem (module ("4", "Free", "Source", false, 0));

    auto& library = tab (ZEPH_LIB_MODULES);

    struct Expect
    {
        juce::String id, text;
        bool enabled;
    };

    // Prices are in cents, so 499 reads "$4.99" and 0 reads "Free". Owned products say "Add"
    // whatever their price.
    const Expect expected[] = { { "1", "Add", true }, { "2", "Add", false }, { "3", "$4.99", true }, { "4", "Free", true } };

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        TCatItem item;
        catalog().GetItemByID (e.id, item);
        TableActionButtonComponent action (&library, nullptr, item);
        EXPECT_EQ (action.actionButton.getButtonText(), e.text);
        EXPECT_EQ (action.actionButton.isEnabled(), e.enabled);
        EXPECT_EQ (action.actionButton.getBounds(), juce::Rectangle<int> (1, 2, 50, 18));
        EXPECT_EQ (action.actionButton.getProperties()["style"].toString(), "round");
        ASSERT_NE (action.favoriteButton, nullptr) << "the star, in the Modules tab";
        EXPECT_EQ (action.favoriteButton->getBounds(), juce::Rectangle<int> (58, 2, 15, 15));

        if (e.id == "2")
        {
            action.actionListenerCallback (ZM_PRODUCT_DOWNLOADED + "3");
            EXPECT_FALSE (action.actionButton.isEnabled()) << "another product's download";
            // The id is trimmed, so " 2 " matches product 2. The message alone enables the button;
            // the catalog entry still has no path at this point.
            action.actionListenerCallback (ZM_PRODUCT_DOWNLOADED + " 2 ");
            EXPECT_TRUE (action.actionButton.isEnabled());
        }
    }

    LibraryTableView model (&library, "nowhere");
    // Column 1 is drawn as text, so the model hands back the component it was given, here none,
    // and creates nothing. The unknown panel name does no harm.
    EXPECT_EQ (model.refreshComponentForCell (0, 1, false, nullptr), nullptr) << "other columns keep what they had";

    auto& store = tab (ZEPH_LIB_STORE);
    TableActionButtonComponent inStore (&store, nullptr, owned);
    EXPECT_EQ (inStore.favoriteButton, nullptr);
}

TEST_F (LibraryTables, DoubleClickDragAndSelectionFollowTheTablesRules)
{
    const auto saved = home().getChildFile ("Rig.cabinet");
    ASSERT_TRUE (saved.replaceWithText ("cabinet"));

    const auto cabinet = [] (const juce::String& id, const juce::String& path)
    {
        auto item = module (id, "Rig " + id, "Mine");
        item.productType = "cabinets";
        item.localProduct = true;
        item.isNewProduct = true;
        item.filePath = path;
        return item;
    };

    catalog().InsertItem (cabinet ("5", saved.getFullPathName()));
    // This file is never created, so the path is set but leads nowhere.
    catalog().InsertItem (cabinet ("6", home().getChildFile ("Gone.cabinet").getFullPathName()));

    auto& library = tab (ZEPH_LIB_CABINETS);
    library.filterType = ZEPH_FILTER_NONE;
    library.SetViewType (LIB_VIEW_TABLE);
    settle();

    LibraryTableView* model = nullptr;

    // Panels are told apart by content: the one wanted holds both cabinets.
    for (juce::HashMap<juce::String, ZephLibrary::TPanelView>::Iterator it (library.panels); it.next();)
        if (it.getValue().tableModel != nullptr && it.getValue().items.size() == 2)
            model = it.getValue().tableModel.get();

    ASSERT_NE (model, nullptr);
    // Row numbers depend on the sort order, so rows are looked up by product id. The result is -1
    // if the product is not in the panel.
    const auto rowOf = [&] (const juce::String& id)
    {
        for (int row = 0; row < model->getNumRows(); ++row)
            if (library.FindItemOnList (model->panelName, row)->productID == id)
                return row;

        return -1;
    };

    const auto rowsOf = [&] (std::initializer_list<const char*> ids)
    {
        juce::SparseSet<int> rows;

        // Ranges are half open, so one row is written as row to row + 1.
        for (auto* id : ids)
            rows.addRange ({ rowOf (id), rowOf (id) + 1 });

        return rows;
    };

    EXPECT_EQ (model->getDragSourceDescription (rowsOf ({ "5", "6" })).toString(), CABINET_DRAG_PREFIX + "5")
        << "only the first selected row counts";
    EXPECT_EQ (model->getDragSourceDescription (rowsOf ({ "6" })).toString(), "") << "its file is gone";

    // Built by hand, as there is no window to click in; the 2 near the end is the number of
    // clicks.
    const juce::MouseEvent doubleClick (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                        nullptr, nullptr, juce::Time(), {}, juce::Time(), 2, false);
    model->cellDoubleClicked (rowOf ("5"), 1, doubleClick);

    TCatItem item;
    catalog().GetItemByID ("5", item);
    EXPECT_FALSE (item.isNewProduct) << "a successful action on a new item with a file removes its mark";

    ASSERT_NE (model->table, nullptr);
    // `selectRow` drops other selections by default, so row 6 is selected first. `SelectItem` then
    // has to add product 5 to it, which leaves two rows selected.
    model->table->selectRow (rowOf ("6"));
    EXPECT_TRUE (model->SelectItem (item));
    EXPECT_TRUE (model->table->isRowSelected (rowOf ("5")));
    EXPECT_TRUE (model->table->isRowSelected (rowOf ("6"))) << "other selected rows stay";

    TCatItem absent;
    absent.productID = "404";
    // A product that is not in the panel gives false and leaves the two selected rows as they are.
    EXPECT_FALSE (model->SelectItem (absent));
    EXPECT_EQ (model->table->getNumSelectedRows(), 2);
}

TEST_F (LibraryTables, RowsShowTheirColoursTheSelectionAndTheSortArrow)
{
    const auto installed = home().getChildFile ("installed.module");
    ASSERT_TRUE (installed.replaceWithText ("module"));

    // Two products of each kind give each tab exactly two rows, one to select and one to compare
    // with. The ids are 1 and 2, 11 and 12, 21 and 22, so none clash.
    for (const auto* id : { "1", "2" })
    {
        auto owned = module (id, juce::String ("Owned ") + id);
        owned.filePath = installed.getFullPathName();
        catalog().InsertItem (owned);
        catalog().InsertItem (module (juce::String ("1") + id, juce::String ("Sold ") + id, "Source", false, 1299));

        auto rig = module (juce::String ("2") + id, juce::String ("Rig ") + id, "Mine");
        rig.productType = "cabinets";
        rig.localProduct = true;
        rig.filePath = installed.getFullPathName();
        catalog().InsertItem (rig);
    }

    // No "Loading" wait, whose timer would rebuild the panels under the test.
    catalog().bOwnedReceived = true;
    const auto rowColour = juce::Colour (0xff3f3f3f), oddRowColour = juce::Colour (0xff272727);

    for (auto type : { ZEPH_LIB_STORE, ZEPH_LIB_MODULES, ZEPH_LIB_CABINETS })
    {
        SCOPED_TRACE ((int) type);
        auto& library = tab (type, 600, 300);
        library.sortType = catSortNameAtoZ;
        library.filterType = ZEPH_FILTER_NONE;
        // The fields above are set without a rebuild; this change of view builds the table with
        // them in place.
        library.SetViewType (LIB_VIEW_TABLE);
        settle();

        auto* table = library.panels["All"].table.getComponent();
        ASSERT_NE (table, nullptr);
        ASSERT_EQ (table->getNumRows(), 2);
        // The header takes 20 pixels and the two rows 22 each, 64 in all, so both rows fit into
        // 130 without scrolling.
        table->setSize (600, 130);
        table->selectRow (0);

        juce::Image image (juce::Image::ARGB, 600, 130, true);
        {
            juce::Graphics g (image);
            // Painting into an image needs no window, and every pixel can be read back.
            table->paintEntireComponent (g, false);
        }

        // Past the last column only the rows' own ground shows.
        const int x = 590;
        // Row 0 starts below the 20 pixel header, so 31 is its middle and 21 lies on its top
        // outline. The matching points in row 1 are 53 and 43.
        EXPECT_EQ (image.getPixelAt (x, 20 + 11), rowColour) << "row 0";
        EXPECT_EQ (image.getPixelAt (x, 20 + 22 + 11), oddRowColour) << "row 1";
        EXPECT_EQ (image.getPixelAt (x, 20 + 1), juce::Colour (juce::Colours::white)) << "the selected row's outline";
        EXPECT_EQ (image.getPixelAt (x, 20 + 22 + 1), oddRowColour) << "no outline on an unselected row";

        // The Name column sorts A to Z: its arrow stands out of the black header.
        auto& header = table->getHeader();
        // Cuts out the spot at the right end of the first column where the arrow is drawn: 4
        // pixels off both sides, the last 10 of the rest, then 2 off every edge, which leaves 6 by
        // 16.
        const auto arrowBox = header.getColumnPosition (0).reduced (4, 0).removeFromRight (10).reduced (2);
        int light = 0;

        for (int ay = arrowBox.getY(); ay < arrowBox.getBottom(); ++ay)
            for (int ax = arrowBox.getX(); ax < arrowBox.getRight(); ++ax)
                light += image.getPixelAt (ax, ay).getBrightness() > 0.5f ? 1 : 0;

        // Counting bright pixels, with more than 4 of the 96 enough, avoids tying the test to the
        // arrow's exact shape or smoothing.
        EXPECT_GT (light, 4) << "the sort arrow is seen";
    }
}
} // namespace

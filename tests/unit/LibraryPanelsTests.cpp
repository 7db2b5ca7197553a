/*
 * Checks how a library tab sorts catalog items into titled, counted panels. The LibraryGroups
 * tests need no tab: they lay each group's condition over a tab's base filter and ask the
 * catalog's filter which items pass. The LibraryPanels tests fill the fixture's catalog first,
 * then build tabs over it and read back titles, counts and ids. Later changes reach the panels
 * through a rebuild, started by a search, a sort, a grouping, a catalog message or UpdatePanels.
 * Some of the results, such as the first panel opening, arrive on the message loop, so those tests
 * pump it before they look.
 */
#include "LibraryFixture.h"

#include "core/ZephrinConstants.h"
#include "settings/ZephrinPrefs.h"
#include "library/SingleClickConcertinaPanelHeader.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** The name of the group (of a grouping) that admits the item with the tab's base conditions;
    "none" when no group does, "many" when more than one does. */
juce::String groupOf (const TCatItem& item, int mode, int tabType, const juce::StringArray& categories = {},
                      const juce::StringArray& makers = {})
{
    juce::StringArray found;

    // All groups are tried without stopping at the first match, so that bands which overlap show
    // up as "many:" with their names, and a gap between bands shows up as "none".
    for (const auto& group : ZephLibrary::MakeGroups (mode, categories, makers))
    {
        // The filter starts afresh from the tab's base for each group, so no condition of one
        // group carries over to the next.
        auto filter = ZephLibrary::BaseFilter (tabType);
        const auto& c = group.condition;
        filter.usePrice = c.usePrice;
        filter.minPrice = c.minPrice;
        filter.maxPrice = c.maxPrice;
        filter.useRating = c.useRating;
        filter.minRating = c.minRating;
        filter.maxRating = c.maxRating;
        filter.useFirstLetter = c.useFirstLetter;
        filter.firstLetterFrom = c.firstLetterFrom;
        filter.firstLetterTo = c.firstLetterTo;
        filter.useCategory = c.useCategory;
        filter.wantCategory = c.wantCategory;
        filter.wantManufacturer = c.wantManufacturer;

        if (Catalog::FilterAllowsItem (filter, item))
            found.add (group.name);
    }

    return found.isEmpty() ? juce::String ("none") : found.size() == 1 ? found[0] : "many:" + found.joinIntoString (",");
}

TCatItem storeItem (int cents, float rating = 5.0f, const juce::String& name = "Name")
{
    // The ownership and visibility flags keep their defaults, which the store tab's base filter
    // has to admit before any group can match.
    TCatItem item;
    item.productID = "1";
    item.name = name;
    item.productType = "modules";
    item.priceInUSCents = cents;
    item.ratings = rating;
    return item;
}
}

//==============================================================================
TEST (LibraryGroups, PriceBandsMeetAtTheirEdges)
{
    struct Case { int cents; const char* group; };
    // A band takes its lower edge and leaves its upper one to the next: 999 cents is in the first
    // band, 1000 in the second. The last band has no neighbour and includes its top, so 10005000
    // passes and 10005001 does not.
    const Case cases[] = { { 0, "Free - $10" }, { 999, "Free - $10" }, { 1000, "$10 - $20" }, { 2999, "$20 - $30" },
                           { 4999, "$40 - $50" }, { 5000, "$50 - Max" }, { 10005000, "$50 - Max" }, { 10005001, "none" },
                           { -1, "none" } };

    for (const auto& c : cases)
        EXPECT_EQ (groupOf (storeItem (c.cents), ZEPH_FILTER_PRICE, ZEPH_LIB_STORE), c.group) << c.cents;
}

TEST (LibraryGroups, RatingBandsAndLetterBandsMeetAtTheirEdges)
{
    struct RatingCase { float rating; const char* group; };
    // As with prices, the lower edge belongs to the band: 0.99 still counts as unrated and 1.0
    // opens the first star band. A rating of exactly 5 has a band of its own, and 6.0, its open
    // upper edge, is in none.
    const RatingCase ratings[] = { { 0.0f, "No ratings" }, { 0.99f, "No ratings" }, { 1.0f, "1 - 2 star" },
                                   { 4.99f, "4 - 5 star" }, { 5.0f, "5 - 6 star" }, { 6.0f, "none" }, { -0.5f, "none" } };

    for (const auto& c : ratings)
        EXPECT_EQ (groupOf (storeItem (0, c.rating), ZEPH_FILTER_RATING, ZEPH_LIB_STORE), c.group) << c.rating;

    struct NameCase { const char* name; const char* group; };
    // Letters match in either case. "[" directly follows "Z" in ASCII, so it catches a last band
    // that reaches one character too far. An accented capital is not folded to its plain letter,
    // and an empty name has no first letter to match, so both are in no band.
    const NameCase names[] = { { "Alpha", "A - C" }, { "cello", "A - C" }, { "Delay", "D - F" }, { "xylo", "V - X" },
                               { "Yarrow", "Y - Z" }, { "zeta", "Y - Z" }, { "9 Volt", "none" }, { "[bracket", "none" },
                               { "\xc3\x89mile", "none" }, { "", "none" } };

    // fromUTF8 reads the two escaped bytes as one accented letter; the plain String constructor
    // expects ASCII.
    for (const auto& c : names)
        EXPECT_EQ (groupOf (storeItem (0, 5.0f, juce::String::fromUTF8 (c.name)), ZEPH_FILTER_NAME, ZEPH_LIB_STORE), c.group) << c.name;
}

TEST (LibraryGroups, CategoriesMatchWithoutCaseAndMakersExactly)
{
    auto item = storeItem (0);
    item.category = "source";
    item.manufacturer = "North";

    // "Source" is listed twice on purpose: a second group for it would make the result
    // "many:All,Source,Source".
    const juce::StringArray categories { "Source", "Effect", "Source" };
    EXPECT_EQ (groupOf (item, ZEPH_FILTER_CATEGORY, ZEPH_LIB_STORE, categories), "many:All,Source") << "listed once, case ignored";

    item.category = "Oddities";
    EXPECT_EQ (groupOf (item, ZEPH_FILTER_CATEGORY, ZEPH_LIB_STORE, categories), "All") << "an unlisted category is under All only";

    // "north" and "North" make two groups, and only the exact spelling admits the item. Grouping
    // by maker has no All group, so an unlisted maker leaves the item in none.
    EXPECT_EQ (groupOf (item, ZEPH_FILTER_MANUFACTURER, ZEPH_LIB_STORE, {}, { "north", "North" }), "North");
    EXPECT_EQ (groupOf (item, ZEPH_FILTER_MANUFACTURER, ZEPH_LIB_STORE, {}, { "South" }), "none");
    EXPECT_EQ (groupOf (item, ZEPH_FILTER_NONE, ZEPH_LIB_STORE), "All");

    // A mode outside the known groupings gives an empty list, not a fallback to All.
    for (int mode : { -3, 6, 7, 99 })
        EXPECT_TRUE (ZephLibrary::MakeGroups (mode, categories, {}).isEmpty()) << mode;
}

TEST (LibraryGroups, EachTabShowsItsOwnKindOfItem)
{
    struct Case { const char* what; bool owned, local, hidden, notSingly, development; const char* type; bool store, modules, cabinets; };
    // The last three columns are the tabs expected to admit the item, and no row has more than
    // one. Several rows differ from another in a single flag: the hidden product and the bundle
    // part are the store module with one flag set, and the two cabinets differ only in being
    // local, which alone brings the saved one into the cabinets tab.
    const Case cases[] = {
        { "store module", false, false, false, false, false, "modules", true, false, false },
        { "owned module", true, false, false, false, false, "modules", false, true, false },
        { "owned preset pack", true, false, false, false, false, "presets", false, false, false },
        { "hidden product", false, false, true, false, false, "modules", false, false, false },
        { "bundle part", false, false, false, true, false, "modules", false, false, false },
        { "module in development", true, false, false, false, true, "modules", false, false, false },
        { "saved cabinet", true, true, false, false, false, "cabinets", false, false, true },
        { "store cabinet", true, false, false, false, false, "cabinets", false, false, false },
    };

    for (const auto& c : cases)
    {
        TCatItem item;
        item.bOwnedByUser = c.owned;
        item.localProduct = c.local;
        item.bHideProduct = c.hidden;
        item.not_sold_individually = c.notSingly;
        item.bIsUnderDevelopment = c.development;
        item.productType = c.type;

        EXPECT_EQ (Catalog::FilterAllowsItem (ZephLibrary::BaseFilter (ZEPH_LIB_STORE), item), c.store) << c.what;
        EXPECT_EQ (Catalog::FilterAllowsItem (ZephLibrary::BaseFilter (ZEPH_LIB_MODULES), item), c.modules) << c.what;
        EXPECT_EQ (Catalog::FilterAllowsItem (ZephLibrary::BaseFilter (ZEPH_LIB_CABINETS), item), c.cabinets) << c.what;
    }
}

//==============================================================================
/** Building the group panels of a tab from the catalog. */
using LibraryPanels = LibraryTest;

TEST_F (LibraryPanels, StoreTabGroupsByCategoryWithTitlesCountsAndPurchasedLast)
{
    catalog().AddCategory ("Source");
    catalog().AddCategory ("Effect");
    catalog().AddCategory ("Empty One");
    // The lower-case "source" has to land in the panel of the category "Source".
    catalog().InsertItem (module ("11", "Osc", "source", false, 900));
    catalog().InsertItem (module ("12", "Delay", "Effect", false, 1500));
    // These two are unowned modules like the ones above, so their absence from the counts comes
    // from their ids.
    catalog().InsertItem (module ("154", "Hidden By Id", "Source", false));
    catalog().InsertItem (module ("157", "Hidden Too", "Source", false));
    catalog().InsertItem (module ("20", "Mine", "Source", true));

    auto& store = tab (ZEPH_LIB_STORE);

    // The category names appear as plural titles, and a category without items gets no panel.
    // "Mine" is owned, so All leaves it out and only Purchased counts it.
    EXPECT_EQ (shown (store), juce::StringArray ({ "All(2)", "Sources(1)", "Effects(1)", "Purchased(1)" }));
    EXPECT_EQ (idsOf (store, "All"), juce::StringArray ({ "12", "11" })) << "sorted by name, A first";
    // HashMap's operator[] hands back a default record for a name it lacks, so contains() is asked
    // first; otherwise a null tileList would be dereferenced.
    EXPECT_FALSE (store.panels.contains ("Empty One") && store.panels["Empty One"].tileList->isShowing());
    EXPECT_EQ (store.noItemsLabel->getParentComponent(), nullptr);
}

TEST_F (LibraryPanels, ModulesTabPutsFavouritesFirstAndTheSpecialPanelsAfter)
{
    const juce::int64 now = 1'800'000'000'000;
    // The clock is fixed before the tab is built, so the age limit can be tested to the
    // millisecond. It is a static, which the fixture's TearDown sets back to the real time.
    ZephLibrary::currentTimeMillis = [now] { return now; };
    catalog().AddCategory ("Source");

    auto fav = module ("11", "Fave Osc");
    fav.bIsFavorite = true;
    catalog().InsertItem (fav);

    auto edge = module ("12", "Edge Osc");
    // 604800000 ms is 7 x 24 x 60 x 60 x 1000, exactly seven days. The next item is one
    // millisecond older and falls outside.
    edge.acquiredDate = juce::Time (now - 604800000);
    catalog().InsertItem (edge);

    auto older = module ("13", "Old Osc");
    older.acquiredDate = juce::Time (now - 604800001);
    catalog().InsertItem (older);

    auto beta = module ("14", "Beta Osc");
    beta.bIsInBeta = true;
    catalog().InsertItem (beta);

    catalog().InsertItem (module ("30", "Store Osc", "Source", false, 500));

    auto& modules = tab (ZEPH_LIB_MODULES);

    // The special panels repeat items and do not take them away: the favourite and the beta module
    // are still among the four in All and Sources. The unowned "Store Osc" is counted nowhere, as
    // no search is active.
    EXPECT_EQ (shown (modules), juce::StringArray ({ "Favorites(1)", "All(4)", "Sources(4)", "New Or Updated(1)", "In Beta(1)" }));
    EXPECT_EQ (idsOf (modules, "New Or Updated"), juce::StringArray ({ "12" })) << "exactly seven days old is still new";
}

TEST_F (LibraryPanels, SearchNarrowsPanelsAndCountsAndAddsTheStorePanel)
{
    catalog().AddCategory ("Source");
    catalog().AddCategory ("Processor");
    catalog().InsertItem (module ("11", "Big Osc"));
    catalog().InsertItem (module ("12", "Small Osc Filter"));
    catalog().InsertItem (module ("13", "Filter", "Processor"));
    catalog().InsertItem (module ("30", "Store Osc", "Source", false, 500));
    catalog().bOwnedReceived = true;

    auto& modules = tab (ZEPH_LIB_MODULES);
    search (modules, "osc");
    // Of the owned modules "Big Osc" and "Small Osc Filter" match. Processors has no match left,
    // so the panel goes, and the unowned "Store Osc" comes under Store.
    EXPECT_EQ (shown (modules), juce::StringArray ({ "All(2)", "Sources(2)", "Store(1)" }));

    search (modules, "osc fil");
    // Only "Small Osc Filter" matches now. The Store panel goes with its last match.
    EXPECT_EQ (shown (modules), juce::StringArray ({ "All(1)", "Sources(1)" }));

    search (modules, "   ");
    EXPECT_EQ (shown (modules), juce::StringArray ({ "All(3)", "Sources(2)", "Processors(1)", "Store(1)" }))
        << "blanks narrow nothing, yet the store panel comes";

    // The next search changes the text and so rebuilds the panels with the setting on. It is set
    // back afterwards, since the preferences are reached through a static get() and are not the
    // test's own.
    ZephrinPrefs::get()->settings.HideStoreOnLib = true;
    search (modules, "osc");
    EXPECT_EQ (shown (modules), juce::StringArray ({ "All(2)", "Sources(2)" }));
    ZephrinPrefs::get()->settings.HideStoreOnLib = false;

    search (modules, "nothing like it");
    EXPECT_EQ (shown (modules), juce::StringArray());
    EXPECT_EQ (modules.noItemsLabel->getText(), "No Items Available");
    // The label is a child of something only while there are no panels, the reverse of the check
    // in the store tab's test.
    EXPECT_NE (modules.noItemsLabel->getParentComponent(), nullptr);
}

TEST_F (LibraryPanels, AClosedPanelCountsItsItemsAndListsThemWhenItOpens)
{
    catalog().AddCategory ("Source");
    catalog().AddCategory ("Effect");
    catalog().InsertItem (module ("11", "Osc Delay"));
    catalog().InsertItem (module ("12", "Delay B", "Effect"));
    catalog().InsertItem (module ("13", "Delay A", "effect"));
    catalog().InsertItem (module ("14", "Reverb", "Effect"));
    catalog().InsertItem (module ("154", "Delay Hidden", "Effect"));

    auto& modules = tab (ZEPH_LIB_MODULES);
    search (modules, "delay");
    // "Osc Delay", "Delay B" and "Delay A" match. "Reverb" does not, and the item with id 154
    // matches by name but stays out of the closed panel's count too.
    EXPECT_EQ (shown (modules), juce::StringArray ({ "All(3)", "Sources(1)", "Effects(2)" }))
        << "the category without regard to case, the store's hidden ids left out";

    auto* effects = modules.panels["Effect"].tileList.getComponent();
    ASSERT_NE (effects, nullptr);
    // These tests take a height of 21 or more as open and less as closed.
    ASSERT_LT (effects->getHeight(), 21) << "closed below the open panel";

    // Opened by its header, as a click opens it.
    modules.concertina.setPanelSize (effects, modules.concertina.getHeight(), false);
    // "Delay A" (13) comes before "Delay B" (12), although it was inserted later.
    EXPECT_EQ (idsOf (modules, "Effect"), juce::StringArray ({ "13", "12" })) << "the search's items, sorted by name";
    // idsOf asks the library, while this asks the model the list draws from; the two could
    // disagree if rows were filled without telling the list.
    EXPECT_EQ (effects->GetModel()->getNumRows(), 2) << "the list shows what it holds";
    EXPECT_EQ (shown (modules), juce::StringArray ({ "All(3)", "Sources(1)", "Effects(2)" }));

    // The open panel stays open and listed through the next keystroke.
    search (modules, "delay b");
    EXPECT_EQ (idsOf (modules, "Effect"), juce::StringArray ({ "12" }));
    // The record is looked up again and not reached through "effects", because the search has
    // rebuilt the panels in between.
    EXPECT_GE (modules.panels["Effect"].tileList->getHeight(), 21);
}

TEST_F (LibraryPanels, AClosedPanelListsItsItemsWhicheverWayItOpens)
{
    catalog().AddCategory ("Source");
    catalog().AddCategory ("Effect");
    catalog().InsertItem (module ("11", "Osc"));
    catalog().InsertItem (module ("12", "Delay", "Effect"));
    catalog().InsertItem (module ("13", "Reverb", "Effect"));

    // A left click on the header, as the pointer makes it.
    const auto click = [] (ZephLibrary& library, const juce::String& panel)
    {
        auto* header = library.panels[panel].header.getComponent();
        // ASSERT_NE returns from this lambda only, not from the test, so the caller's own checks
        // still run after a missing header.
        ASSERT_NE (header, nullptr) << panel;
        const juce::Point<float> at (30.0f, 10.0f);
        header->mouseDown (display_test::mouseEvent (*header, at, juce::ModifierKeys::leftButtonModifier, at));
        header->mouseUp (display_test::mouseEvent (*header, at, juce::ModifierKeys::leftButtonModifier, at));
    };

    struct Case
    {
        const char* how;
        std::function<void (ZephLibrary&)> open;
        const char* panel;
        juce::StringArray ids;
        // A value of -1 means that the case makes no claim about the selection.
        int selectedRow;
    };

    // Each way of opening ends in the same checks. In the third, "osc" matches only item 11, so
    // the open Effect panel disappears and All must open and fill by itself.
    const Case cases[] = {
        { "a click on its header", [&] (ZephLibrary& t) { click (t, "Effect"); }, "Effect", { "12", "13" }, -1 },
        { "rebuilt while open, as a sync's page rebuilds it",
          [&] (ZephLibrary& t) { click (t, "Effect"); t.UpdatePanels(); }, "Effect", { "12", "13" }, -1 },
        { "the first panel, opened when a search empties the open one",
          [&] (ZephLibrary& t) { click (t, "Effect"); search (t, "osc"); }, "All", { "11" }, -1 },
        { "a panel whose selection was kept while another opened",
          [&] (ZephLibrary& t)
          {
              click (t, "Effect");
              t.panels["Effect"].tileList->selectRow (1);
              click (t, "Source");
              // This rebuild happens while Effect is closed, so the selected row has to outlast
              // both the closing and the rebuild before the last click shows it again.
              t.UpdatePanels();
              click (t, "Effect");
          },
          "Effect", { "12", "13" }, 1 },
    };

    for (const auto& c : cases)
    {
        // Each case gets a new tab, so no open panel or selection carries over. The earlier tabs
        // live on until TearDown.
        auto& modules = tab (ZEPH_LIB_MODULES);
        // Settled as a person finds it: the first panel opens on the message loop.
        pumpMessages (50);
        ASSERT_EQ (shown (modules), juce::StringArray ({ "All(3)", "Sources(1)", "Effects(2)" })) << c.how;
        c.open (modules);
        // What the opening leaves to the message loop is delivered before the panel is read.
        pumpMessages (50);

        auto* list = modules.panels[c.panel].tileList.getComponent();
        ASSERT_NE (list, nullptr) << c.how;
        EXPECT_GE (list->getHeight(), 21) << c.how << ": open";
        EXPECT_EQ (idsOf (modules, c.panel), c.ids) << c.how;
        // The library's ids, the list's rows and the header's count are compared separately, since
        // a panel can be counted while closed and filled only on opening.
        EXPECT_EQ (list->GetModel()->getNumRows(), c.ids.size()) << c.how << ": the list shows what it holds";
        EXPECT_EQ (modules.panels[c.panel].header->itemCount, c.ids.size()) << c.how << ": the count agrees";

        if (c.selectedRow >= 0)
            EXPECT_TRUE (list->isRowSelected (c.selectedRow)) << c.how;
    }
}

TEST_F (LibraryPanels, CabinetsTabListsSavedCabinetsAndOnlyItsLocalUpdateRebuildsIt)
{
    auto cabinet = module ("c1", "My Rack", "Drums");
    cabinet.productType = "cabinets";
    cabinet.localProduct = true;
    catalog().InsertItem (cabinet);
    // The cabinets tab takes its groups from this separate list; AddCategory is not called in this
    // test.
    catalog().localCategories.add ("Drums");

    auto& store = tab (ZEPH_LIB_STORE);
    auto& modules = tab (ZEPH_LIB_MODULES);
    auto& cabinets = tab (ZEPH_LIB_CABINETS);

    // "Drums" already ends in "s" and gets no second one, unlike "Source", which becomes
    // "Sources".
    EXPECT_EQ (shown (cabinets), juce::StringArray ({ "All(1)", "Drums(1)" }));

    // Only differences from these counts matter, so the builds made while the tabs were set up do
    // not disturb the checks.
    const int before[] = { store.panelBuilds, modules.panelBuilds, cabinets.panelBuilds };
    broadcast ("catalogLocalUpdate");
    EXPECT_EQ (store.panelBuilds, before[0]);
    EXPECT_EQ (modules.panelBuilds, before[1]);
    EXPECT_EQ (cabinets.panelBuilds, before[2] + 1);

    broadcast ("partial_catalog_ready");
    EXPECT_EQ (store.panelBuilds, before[0] + 1);
    EXPECT_EQ (modules.panelBuilds, before[1] + 1);
    // One rebuild came from the local update and one from this message, hence two in all.
    EXPECT_EQ (cabinets.panelBuilds, before[2] + 2);

    broadcast ("some other text");
    // An unknown message must not cause a rebuild.
    EXPECT_EQ (cabinets.panelBuilds, before[2] + 2);
}

TEST_F (LibraryPanels, SelectionAndOpenPanelSurviveARebuild)
{
    catalog().AddCategory ("Source");
    catalog().AddCategory ("Effect");

    for (int i = 0; i < 5; ++i)
        catalog().InsertItem (module (juce::String (100 + i), "Osc " + juce::String (i)));

    catalog().InsertItem (module ("200", "Delay", "Effect"));

    auto& modules = tab (ZEPH_LIB_MODULES);
    auto* effects = modules.panels["Effect"].tileList.getComponent();
    ASSERT_NE (effects, nullptr);
    modules.concertina.setPanelSize (effects, modules.concertina.getHeight(), false);
    modules.panels["Effect"].tileList->selectRow (0);

    // Reversing the order rebuilds the panels. Effect holds a single item, so its selected row is
    // still row 0 afterwards.
    modules.SetSortType (catSortNameZtoA, false);

    // This is a copy of the record, taken after the rebuild so that it refers to the present
    // components.
    auto record = modules.panels["Effect"];
    ASSERT_NE (record.tileList, nullptr);
    EXPECT_GE (record.tileList->getHeight(), 21) << "the open panel stays open";
    EXPECT_TRUE (record.tileList->isRowSelected (0));
    EXPECT_EQ (modules.GetSelectedItems().size(), 1);

    modules.SetFilterType (ZEPH_FILTER_NAME);
    // The panel count is tested first because there may be no panel 0 yet. The wait is needed
    // since the first panel opens on the message loop.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return modules.concertina.getNumPanels() > 0 && modules.concertina.getPanel (0)->getHeight() >= 21; }))
        << "a grouping without the open panel's name opens the first one";
    // "Delay" falls under D - F and the five "Osc" items under M - O. Letter bands without items
    // get no panel, and this grouping has no All.
    EXPECT_EQ (shown (modules).joinIntoString (","), "D - F(1),M - O(5)");
}

/*
 * Builds library tabs over the test catalog and checks how setters, broadcast messages, sizes and
 * menu choices change them. Many tests note a tab's `panelBuilds`, act, and compare the count, so
 * that counter shows whether a change caused a rebuild. Deferred work, such as a pending sort or a
 * text field's own change message, takes effect only when the message loop is pumped, so those
 * tests wait before they check. Menus are examined as plain data through `factsOf`, and the last
 * fixture drives a bare concertina panel with hand-made mouse events, without a library tab.
 */
#include "LibraryFixture.h"

#include "core/ZephrinConstants.h"
#include "library/BigLibItem.h"
#include "library/LibrarySearchHeader.h"
#include "store/CartListModel.h"
#include "store/CartWindow.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/MessageLoop.h"
#include "support/ScriptedMenu.h"
#include "support/ZephrinWebTestAccess.h"
#include "widgets/ZephrinToggle.h"

#include <gtest/gtest.h>

//==============================================================================
/** The tab's frame: setters, settings, messages and layout. */
using LibraryTab = LibraryTest;

TEST_F (LibraryTab, EqualValuesRebuildNothingAndChangesAreKeptInTheTabsSettings)
{
    auto& modules = tab (ZEPH_LIB_MODULES);
    // A ValueTree is a handle to shared data, so this copy also shows properties that the setters
    // write into the tab's settings later in the test.
    auto tree = ZephrinPrefs::get()->settings.libpref[ZEPH_LIB_MODULES];
    const auto builds = modules.panelBuilds;

    // Each setter gets the value the tab already has. That must neither rebuild nor store a
    // property, so a tab left at its defaults leaves no sort or grouping in the settings.
    modules.SetSortType (modules.sortType, false);
    modules.SetViewType (modules.viewType);
    modules.SetFilterType (modules.filterType);
    EXPECT_EQ (modules.panelBuilds, builds);
    EXPECT_FALSE (tree.hasProperty ("sortType"));
    EXPECT_FALSE (tree.hasProperty ("filterType"));

    modules.SetSortType (catSortNameZtoA, false);
    modules.SetFilterType (ZEPH_FILTER_NONE);
    modules.SetViewType (LIB_VIEW_TABLE);
    // Three real changes cost one rebuild each; the setters do not gather them into one.
    EXPECT_EQ (modules.panelBuilds, builds + 3);
    EXPECT_EQ ((int) tree["sortType"], 1);
    EXPECT_EQ ((int) tree["filterType"], 0);
    EXPECT_TRUE (modules.searchHeader.viewToggle->getToggleState());
    // The qualified call reads the tooltip through juce::Button itself and so goes past any
    // override in the toggle's own class.
    EXPECT_EQ (modules.searchHeader.viewToggle->juce::Button::getTooltip(), "List View");

    // A new tab of the type starts from the kept values.
    auto& again = tab (ZEPH_LIB_MODULES);
    EXPECT_EQ (again.sortType, catSortNameZtoA);
    EXPECT_EQ (again.filterType, ZEPH_FILTER_NONE);
}

TEST_F (LibraryTab, TwoDeferredSortsApplyOnlyTheLast)
{
    auto& store = tab (ZEPH_LIB_STORE);
    const auto builds = store.panelBuilds;

    // With `true` the setter only notes the wish. The second request replaces the first and the
    // third repeats it, so price order is never applied and the three calls end in a single
    // rebuild.
    store.SetSortType (catSortPriceLowToHigh, true);
    store.SetSortType (catSortRatingHighToLow, true);
    store.SetSortType (catSortRatingHighToLow, true);
    EXPECT_EQ (store.sortType, catSortNameAtoZ) << "nothing before the message loop runs";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! store.bPendingSort; }));
    EXPECT_EQ (store.sortType, catSortRatingHighToLow);
    // After the deferred sort has run, the pending value is back at 16, one past the orders 0 to
    // 15 that have a table column, so no old request is left to be applied again.
    EXPECT_EQ ((int) store.pendingSortType, 16);
    EXPECT_EQ (store.panelBuilds, builds + 1);

    store.SetSortType (catSortRatingHighToLow, true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! store.bPendingSort; }));
    EXPECT_EQ (store.panelBuilds, builds + 1) << "a deferred request for the current order changes nothing";
}

TEST_F (LibraryTab, LayoutFollowsTheTabsSizeAndPanelCount)
{
    // The header keeps its 40 pixels although the tab is only 30 high. Nothing is left below it,
    // so the viewport gets height 0 rather than -10, with its top at the tab's bottom edge.
    auto& store = tab (ZEPH_LIB_STORE, 300, 30);
    EXPECT_EQ (store.searchHeader.getHeight(), 40);
    EXPECT_EQ (store.viewport->getBounds(), juce::Rectangle<int> (0, 30, 300, 0));

    store.setSize (0, 0);
    EXPECT_EQ (store.viewport->getBounds(), juce::Rectangle<int> (0, 30, 300, 0)) << "a zero size changes nothing";

    // No panels: the notice sits between x = 150 and width - 150.
    store.setSize (600, 440);
    EXPECT_EQ (store.noItemsLabel->getX(), 150);
    EXPECT_EQ (store.noItemsLabel->getWidth(), 300);
    // 250 - 2 * 150 would be -50; the width stops at 0.
    store.setSize (250, 440);
    EXPECT_EQ (store.noItemsLabel->getWidth(), 0);

    for (int i = 0; i < 3; ++i)
        catalog().AddCategory ("Cat" + juce::String (i));

    for (int i = 0; i < 3; ++i)
        catalog().InsertItem (module (juce::String (10 + i), "Item", "Cat" + juce::String (i), false));

    // Setting a grouping the tab already has does nothing, so the detour over no grouping makes
    // sure that the second call is a change and builds panels from the new catalog entries.
    store.SetFilterType (ZEPH_FILTER_NONE);
    store.SetFilterType (ZEPH_FILTER_CATEGORY);
    store.setSize (300, 440);
    // One panel for each of the three categories, plus "All".
    ASSERT_EQ (store.concertina.getNumPanels(), 4);
    // The wanted height is 200 plus 20 for each panel, here 200 + 4 * 20 = 280. The viewport
    // offers 440 - 40 = 400, and the larger of the two wins, so no scroll bar takes width.
    EXPECT_EQ (store.concertina.getBounds().getHeight(), 400) << "200 + 80 is less than 400";
    EXPECT_EQ (store.concertina.getWidth(), 300);

    for (int i = 3; i < 19; ++i)
    {
        catalog().AddCategory ("Cat" + juce::String (i));
        catalog().InsertItem (module (juce::String (10 + i), "Item", "Cat" + juce::String (i), false));
    }

    store.UpdatePanels();
    ASSERT_EQ (store.concertina.getNumPanels(), 20);
    // With 20 panels the wanted height is 200 + 20 * 20 = 600, more than the 400 in view. The
    // viewport now scrolls, so the concertina gives up the scroll bar's thickness in width.
    EXPECT_EQ (store.concertina.getHeight(), 600);
    EXPECT_EQ (store.concertina.getWidth(), 300 - store.viewport->getScrollBarThickness());
}

TEST_F (LibraryTab, LoadingDotsRunUntilTheOwnedProductsArrive)
{
    auto& modules = tab (ZEPH_LIB_MODULES);
    auto& cabinets = tab (ZEPH_LIB_CABINETS);
    // The fixture starts with the owned products not yet received. Only the Modules tab waits for
    // them here; the Cabinets tab starts no timer.
    EXPECT_TRUE (modules.isTimerRunning());
    EXPECT_FALSE (cabinets.isTimerRunning());

    // Calling the callback directly gives one tick without waiting for real time.
    modules.timerCallback();
    const auto text = modules.noItemsLabel->getText();
    // "Loading" has 7 characters, so a length of at most 14 allows up to 7 dots, and nothing but
    // dots may follow the word.
    EXPECT_TRUE (text.startsWith ("Loading") && text.length() <= 14 && text.substring (7).containsOnly (".")) << text;

    // The flag is set first so that it is already true when the tab hears the message. The check
    // right after relies on `broadcast` returning only once the message is delivered.
    catalog().bOwnedReceived = true;
    broadcast ("partial_catalog_ready");
    EXPECT_FALSE (modules.isTimerRunning());
}

TEST_F (LibraryTab, LoadingDotsOutOfSightLookOnlyOnceASecond)
{
    auto& modules = tab (ZEPH_LIB_MODULES);
    // A JUCE component counts as showing only when it sits in a window on screen and its parents
    // are visible. This tab has no window, so it stays hidden whatever its own visible flag says.
    ASSERT_FALSE (modules.isShowing());
    EXPECT_EQ (modules.getTimerInterval(), ZephLibrary::loadingDotsPeriodMs);

    // The timer starts at the fast period. The first tick finds the tab out of sight and slows the
    // timer, but still writes the text, so the notice is right when the tab appears.
    modules.timerCallback();
    EXPECT_EQ (modules.getTimerInterval(), ZephLibrary::hiddenLoadingDotsPeriodMs);
    EXPECT_TRUE (modules.noItemsLabel->getText().startsWith ("Loading"));

    // Still hidden: a visibility change does not speed it up.
    modules.setVisible (false);
    modules.setVisible (true);
    EXPECT_EQ (modules.getTimerInterval(), ZephLibrary::hiddenLoadingDotsPeriodMs);

    catalog().bOwnedReceived = true;
    broadcast ("partial_catalog_ready");
    EXPECT_FALSE (modules.isTimerRunning());
}

TEST_F (LibraryTab, ADownloadedFileRefreshesTheModulesTabItemWhateverTheBlanks)
{
    catalog().AddCategory ("Source");
    auto waiting = module ("42", "Waiting Osc");
    catalog().InsertItem (waiting);

    auto& modules = tab (ZEPH_LIB_MODULES);
    auto& store = tab (ZEPH_LIB_STORE);
    ASSERT_EQ (modules.FindItemOnList ("All", 0)->filePath, "");

    // The category's panel opened once, as a person looks there too: a closed panel that was
    // never opened lists nothing until it opens, and then reads the catalog anew.
    auto* source = modules.panels["Source"].tileList.getComponent();
    ASSERT_NE (source, nullptr);
    // Giving the section the concertina's whole height, with animation off, opens it at once, so
    // its list is filled before the next check.
    modules.concertina.setPanelSize (source, modules.concertina.getHeight(), false);
    ASSERT_EQ (modules.FindItemOnList ("Source", 0)->filePath, "");

    waiting.filePath = "/somewhere/42.module";
    // The catalog now knows the path, but the tab's panels go on answering from their own lists
    // until a message names this product.
    catalog().UpdateItem (waiting, false);

    // Another product's id and an empty id must both leave the lists alone, though the catalog has
    // already changed.
    for (const char* message : { "downloaded_file_99", "downloaded_file_" })
    {
        broadcast (message);
        EXPECT_EQ (modules.FindItemOnList ("All", 0)->filePath, "") << message;
    }

    const auto builds = store.panelBuilds;
    // The id is trimmed before it is compared, so "  42  " matches product 42. Both panels that
    // hold the item take the new path, and the store tab is not rebuilt.
    broadcast ("downloaded_file_  42  ");
    EXPECT_EQ (modules.FindItemOnList ("All", 0)->filePath, "/somewhere/42.module");
    EXPECT_EQ (modules.FindItemOnList ("Sources", 0), nullptr) << "panels are keyed by group name";
    EXPECT_EQ (modules.FindItemOnList ("Source", 0)->filePath, "/somewhere/42.module");
    EXPECT_EQ (store.panelBuilds, builds);
}

TEST_F (LibraryTab, CatalogReadyTakesOwnedProductsOutOfTheCartOnEveryTab)
{
    // The fourth argument marks the product as owned and the fifth is its price in cents.
    auto owned = module ("50", "Bought Since", "Source", true, 1000);
    catalog().InsertItem (owned);
    tab (ZEPH_LIB_STORE);
    tab (ZEPH_LIB_MODULES);

    ASSERT_NE (rack->cartWindow, nullptr);
    // The product is put into the cart although the catalog lists it as owned, the state left when
    // a purchase completes elsewhere. The message must clear it with both tabs alive.
    rack->cartWindow->AddItem (owned, false);
    broadcast ("catalog_ready");
    EXPECT_TRUE (rack->cartWindow->cartListModel->items.isEmpty());
}

TEST_F (LibraryTab, HostileInputsLeaveATabWhole)
{
    const juce::String longName = juce::String::repeatedString ("x", 5000);

    for (int i = 0; i < 1000; ++i)
        catalog().AddCategory ("Category " + juce::String (i));

    catalog().InsertItem (module ("1", "", "Category 1"));
    catalog().InsertItem (module ("2", longName, "Category 2"));
    // Names outside ASCII are given as UTF-8 bytes and need `fromUTF8`, because JUCE's plain char
    // constructor expects ASCII.
    catalog().InsertItem (module ("3", juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9 Keys"), "Category 3"));
    catalog().InsertItem (module ("4", juce::String::fromUTF8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"), "Category 3"));

    auto& modules = tab (ZEPH_LIB_MODULES);
    EXPECT_EQ (shown (modules).size(), 4);

    // None of these numbers is an order with a column, as those run from 0 to 15; the tab only has
    // to survive them.
    for (int sort : { -3, 99, 16 })
        modules.SetSortType ((TCatSortType) sort, false);

    // An unknown grouping lists no items at all, so a valid one is set again before the searches.
    modules.SetFilterType ((TZephFilterTypes) 7);
    EXPECT_EQ (shown (modules).size(), 0);
    modules.SetFilterType (ZEPH_FILTER_NAME);

    for (const auto& text : { juce::String ("   "), juce::String::repeatedString ("o", 10000) })
        search (modules, text);

    TCatItem item;
    // The result is true even for a negative index, a huge one or an unknown panel. It does not
    // say that an item was found; an empty productID does say that none was.
    EXPECT_TRUE (modules.GetItemOnList ("All", -1, item));
    EXPECT_TRUE (item.productID.isEmpty());
    EXPECT_TRUE (modules.GetItemOnList ("All", 1 << 30, item));
    EXPECT_TRUE (modules.GetItemOnList ("no such panel", 0, item));

    // The catalog emptied (another account) while the tab shows it.
    catalog().Clear();
    broadcast ("catalog_ready");
    EXPECT_EQ (shown (modules).size(), 0);

    // The snapshot runs the tab's paint code once more with the catalog empty.
    auto image = modules.createComponentSnapshot (modules.getLocalBounds());
    EXPECT_TRUE (image.isValid());
}

//==============================================================================
/** The search header: menus per tab, the search text, the buttons. */
using LibraryHeader = LibraryTest;

namespace
{
struct MenuFacts
{
    int entries = 0;
    juce::StringArray ticked;
};

// Walks the menu's top level only, as the iterator does not enter submenus by default. Separators
// and section headings are entries too, so they count towards `entries`.
MenuFacts factsOf (const juce::PopupMenu& menu)
{
    MenuFacts facts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        ++facts.entries;

        if (it.getItem().isTicked)
            facts.ticked.add (it.getItem().text);
    }

    return facts;
}
}

TEST (LibrarySearchMenus, EachTabOffersItsOwnSortAndGroupingEntries)
{
    struct Case { int tab, sortEntries, filterEntries; };
    // Columns are tab number, sort entries and grouping entries. Tabs 7 and -1 do not exist and
    // get the same menus as tab 0.
    const Case cases[] = { { 0, 14, 6 }, { 1, 10, 4 }, { 2, 6, 3 }, { 7, 14, 6 }, { -1, 14, 6 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (factsOf (LibrarySearchHeader::CreateSortMenu (c.tab, 0)).entries, c.sortEntries) << c.tab;
        EXPECT_EQ (factsOf (LibrarySearchHeader::CreateFilterMenu (c.tab, 0)).entries, c.filterEntries) << c.tab;
    }

    // The second argument is the current value. It is ticked only if the tab's menu has an entry
    // for it, so a sort order from another tab or an unknown one ticks nothing.
    EXPECT_EQ (factsOf (LibrarySearchHeader::CreateSortMenu (1, 11)).ticked, juce::StringArray ({ "Date Acquired (Old -> New)" }));
    EXPECT_TRUE (factsOf (LibrarySearchHeader::CreateSortMenu (1, 2)).ticked.isEmpty()) << "price is not on the Modules tab";
    EXPECT_TRUE (factsOf (LibrarySearchHeader::CreateSortMenu (0, 99)).ticked.isEmpty());
    EXPECT_EQ (factsOf (LibrarySearchHeader::CreateFilterMenu (0, 2)).ticked, juce::StringArray ({ "Price " }));
    EXPECT_TRUE (factsOf (LibrarySearchHeader::CreateFilterMenu (2, 4)).ticked.isEmpty());
}

TEST_F (LibraryHeader, TypingSendsOnSearchOnlyForAChangedText)
{
    auto& store = tab (ZEPH_LIB_STORE);
    const auto builds = store.panelBuilds;

    // Going to "a" and back to the empty text are two changes, hence two rebuilds, although the
    // tab ends where it began.
    search (store, "a");
    search (store, "");
    EXPECT_EQ (store.panelBuilds, builds + 2);
    EXPECT_EQ (store.searchHeader.searchText, "");

    search (store, "osc");
    search (store, "osc");
    EXPECT_EQ (store.panelBuilds, builds + 3) << "the same text again sends nothing";

    // The field's own change message reaches the header on the message loop.
    store.searchHeader.searchBox->editor.setText ("delay", juce::sendNotification);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return store.panelBuilds == builds + 4; }));
    EXPECT_EQ (store.searchHeader.searchText, "delay");
}

TEST_F (LibraryHeader, SortAndGroupingMenusApplyAChoiceAndADismissalChangesNothing)
{
    auto& modules = tab (ZEPH_LIB_MODULES);
    auto& header = modules.searchHeader;
    ScriptedMenu menus;
    // While the presenter is in scope, menus go to the script, which answers with `choice` and
    // keeps the menu in `shown`.
    ScopedMenuPresenter presenter (menus);

    // Zero is the result JUCE gives for a menu closed without a choice, so it must not be taken
    // for an entry.
    menus.choice = 0;
    header.buttonClicked (header.sortBy.get());
    header.buttonClicked (header.filterBy.get());
    EXPECT_EQ (modules.sortType, catSortNameAtoZ);
    EXPECT_EQ (modules.filterType, ZEPH_FILTER_CATEGORY);

    // Entry ids are the value plus one, which keeps 0 free for a dismissal: id 2 is sort order 1,
    // name Z to A, and id 1 below is grouping 0.
    menus.choice = 2;
    header.buttonClicked (header.sortBy.get());
    EXPECT_EQ (modules.sortType, catSortNameZtoA);
    EXPECT_EQ (factsOf (menus.shown).entries, 10);

    menus.choice = 1;
    header.buttonClicked (header.filterBy.get());
    EXPECT_EQ (modules.filterType, ZEPH_FILTER_NONE);
    // The menu was built before the choice was applied, so the tick is still on the old grouping.
    EXPECT_EQ (factsOf (menus.shown).ticked, juce::StringArray ({ "Category" }));
    EXPECT_EQ (header.filterBy->getState(), juce::Button::buttonNormal);

    // The state is set silently, so the handler runs once, from the direct call below, and finds
    // the toggle already switched as after a real click.
    header.viewToggle->setToggleState (true, juce::dontSendNotification);
    header.buttonClicked (header.viewToggle.get());
    EXPECT_EQ (modules.viewType, LIB_VIEW_TABLE);
}

//==============================================================================
/** The concertina's one-click section header. */
class ConcertinaHeader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel.setSize (200, 300);

        for (auto* content : { &first, &second })
        {
            panel.addPanel (-1, content, false);
            headers.add (new SingleClickConcertinaPanelHeader (&panel, content, "Section"));
            panel.setCustomPanelHeader (content, headers.getLast(), false);
            panel.setPanelHeaderSize (content, 20);
        }

        // The first section asks for the whole 300 pixels, which squeezes the second down to its
        // 20 pixel header. The tests start from this closed second section.
        panel.setPanelSize (&first, 300, false);
    }

    void TearDown() override
    {
        // The panel holds plain pointers to headers it does not own. They are taken away before
        // `headers.clear()` deletes the objects, so the panel never points at a deleted header.
        for (auto* content : { &first, &second })
            panel.setCustomPanelHeader (content, nullptr, false);

        panel.removePanel (&first);
        panel.removePanel (&second);
        headers.clear();
    }

    /** A press on the header, a vertical move and a release. */
    void click (SingleClickConcertinaPanelHeader& header, float dy, juce::ModifierKeys button)
    {
        // All three events carry this press position, so the header sees a drag distance of
        // exactly `dy`.
        const juce::Point<float> down (30.0f, 10.0f);
        header.mouseDown (display_test::mouseEvent (header, down, button, down));
        header.mouseDrag (display_test::mouseEvent (header, down.translated (0, dy), button, down));
        header.mouseUp (display_test::mouseEvent (header, down.translated (0, dy), button, down));
    }

    juce::ConcertinaPanel panel;
    juce::Component first, second;
    juce::OwnedArray<SingleClickConcertinaPanelHeader> headers;
};

TEST_F (ConcertinaHeader, AClickOpensAClosedSectionButADragOrAnotherButtonDoesNot)
{
    auto& header = *headers[1];
    ASSERT_LE (second.getHeight(), 20);
    EXPECT_EQ (header.itemCount, -1);

    click (header, 2.0f, juce::ModifierKeys::leftButtonModifier);
    EXPECT_LE (second.getHeight(), 20) << "two pixels is a drag";

    click (header, 0.0f, juce::ModifierKeys::rightButtonModifier);
    EXPECT_LE (second.getHeight(), 20) << "only the left button opens";

    click (header, 1.0f, juce::ModifierKeys::leftButtonModifier);
    EXPECT_GT (second.getHeight(), 25) << "one pixel is still a click";
    EXPECT_TRUE (header.IsOpen());
    // The sections share 300 pixels, so opening the second one closes the first.
    EXPECT_FALSE (headers[0]->IsOpen());
    EXPECT_FALSE (header.bPressed);
}

TEST_F (ConcertinaHeader, SectionsOf21To25PixelsDrawClosedAndStayAsTheyAre)
{
    auto& header = *headers[1];

    // These heights lie between two limits: a click opens a section of at most 20 pixels, while
    // `IsOpen` still reports closed at 25. Such a section looks closed, yet a click leaves it
    // alone.
    for (int height : { 21, 25 })
    {
        panel.setPanelSize (&second, height, false);
        ASSERT_EQ (second.getHeight(), height);
        EXPECT_FALSE (header.IsOpen()) << height;

        click (header, 0.0f, juce::ModifierKeys::leftButtonModifier);
        EXPECT_EQ (second.getHeight(), height) << "a click opens only a section of 20 pixels or less";

        // A known size and no hover make the painted colour depend only on the open state. Pixel
        // (100, 0) is the middle of the top edge, on the outline.
        header.setSize (200, 20);
        header.bHovered = false;
        const auto image = header.createComponentSnapshot (header.getLocalBounds());
        EXPECT_EQ (image.getPixelAt (100, 0).getRed(), 0x80) << "grey outline while closed";
    }

    panel.setPanelSize (&second, 200, false);
    const auto image = header.createComponentSnapshot (header.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (100, 0), juce::Colour (0xffffff00)) << "yellow outline while open";
}

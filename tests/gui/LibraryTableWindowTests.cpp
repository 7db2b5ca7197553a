/*
 * Follows a user's sorting, column order, stars and tags from screen clicks into the catalog and
 * the settings, and checks what is kept after a sync, a restart, a cancelled edit or a table
 * rebuild. The base fixture starts the store, points the client at it, opens the window and waits
 * for the owned products before a test acts. A rebuilt tab gets a new table, so the tests look up
 * tables and row numbers again by panel name and product id after such steps. Menu picks run from
 * a timer object that has to exist before the click that opens the menu. A derived fixture swaps
 * in a longer catalog so that scroll positions can be compared.
 */
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "jvm/support/ScreenPointer.h"
#include "library/LibrarySearchHeader.h"
#include "library/LibraryTable.h"
#include "library/LibraryTableView.h"
#include "library/TableActionButtonComponent.h"
#include "library/TagEditor.h"
#include "library/ZephLibrary.h"
#include "LibraryWindowFixture.h"
#include "performance/TabbedPanel.h"
#include "rack/CabinetMgr.h"
#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/PrivateScreen.h"
#include "ui/foundation/WaitingWindowEvents.h"
#include "ui/foundation/ZephrinLookAndFeel.h"
#include "widgets/ZephrinToggle.h"

#include <gtest/gtest.h>

// The library's tables in a real window under a screen of the test's own, driven with the
// server's pointer and keys over a catalog that the stand-in store synced over real HTTP.

namespace
{

/** Picks a menu entry with the screen's pointer once a menu shows it. It works from a timer, so
    it also reaches a menu whose own loop holds the message thread. */
class MenuPicker : private juce::Timer
{
public:
    // The entry has to equal the menu item's title exactly, trailing dots included. Polling starts
    // at once, so a picker is made before the click that opens its menu; the pointer object must
    // outlive it.
    MenuPicker (ScreenPointer& screenPointer, const juce::String& entry)
        : pointer (screenPointer), text (entry)
    {
        startTimer (50);
    }

    // Stopped before the members go, so that no callback runs on a half-destroyed picker. This
    // also disarms a picker whose menu never appeared when its scope ends.
    ~MenuPicker() override  { stopTimer(); }

    /** What the picker saw, for a pick that did not have its effect. */
    juce::String describe() const
    {
        return "\"" + text + "\": " + (picked ? "picked" : "not picked") + ", seen for " + juce::String (seenTicks)
             + " ticks, longest " + juce::String (longestSeen) + ", heard the pointer " + juce::String (heardTicks) + " times, last at "
             + lastBounds.toString();
    }

    // Set once the click has been sent, which does not prove that the entry acted on it. Tests
    // therefore wait for the entry's effect as well wherever there is one to see at that point.
    bool picked = false;

private:
    void timerCallback() override
    {
        auto* item = findItem();

        if (item == nullptr)
        {
            // A menu that closes or hides starts the count again, so the ticks needed before a
            // click all come from one unbroken sighting.
            seenTicks = 0;
            return;
        }

        longestSeen = juce::jmax (longestSeen, seenTicks + 1);
        heardTicks += item->isMouseOver (true) ? 1 : 0;

        // A menu too tall for its place scrolls while the pointer rests at its edge, moving
        // another entry under it: the entry must have stayed in place a few ticks.
        const auto bounds = item->getScreenBounds();
        // The first sighting usually differs from the stored bounds and counts 0, so three still
        // ticks need four sightings in one place. An entry that last moved on tick 7 reaches 3 on
        // tick 10 and is clicked then, not on tick 8.
        stillTicks = bounds == lastBounds ? stillTicks + 1 : 0;
        lastBounds = bounds;

        // A menu takes no release in its first moments, and a menu window the server has not
        // mapped yet lets the click through to the window below: the entry must have heard the pointer.
        if (++seenTicks < 8 || stillTicks < 3 || ! item->isMouseOver (true))
        {
            // The target swings by one pixel between odd and even ticks, so each tick is a real
            // movement. A pointer left resting on one spot might give a newly mapped menu window
            // no motion to hear.
            pointer.moveTo (item->localPointToGlobal (item->getLocalBounds().getCentre()).translated (seenTicks % 2, 0));
            return;
        }

        // Reached on the eighth tick in a row at the earliest, about 400 ms after the entry was
        // first seen at 50 ms a tick. The timer stops right after, so one picker clicks once.
        pointer.click (1, 1);
        picked = true;
        stopTimer();
    }

    /** A menu given a parent shows inside that parent's window, not as a window of its own. */
    juce::Component* findItem() const
    {
        auto& desktop = juce::Desktop::getInstance();

        // Goes through the desktop's top-level windows, which covers menus with a window of their
        // own as well as those drawn inside another window.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
                if (auto* item = findItemIn (*window))
                    return item;

        return nullptr;
    }

    juce::Component* findItemIn (juce::Component& parent) const
    {
        // Depth first, testing a child before its descendants. A child that is not showing is
        // skipped with all it holds. The component passed in is not itself tested.
        for (auto* child : parent.getChildren())
        {
            if (! child->isShowing())
                continue;

            // Items are recognised by accessibility role and title, which needs no knowledge of
            // the menu's own component classes. The role check keeps a label or button with the
            // same text from matching.
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem
                                                                   && handler->getTitle() == text)
                return child;

            if (auto* item = findItemIn (*child))
                return item;
        }

        return nullptr;
    }

    ScreenPointer& pointer;
    juce::String text;
    // Ticks of the current sighting; longestSeen keeps the longest run across interruptions, and
    // heardTicks adds up over all sightings. The last two serve the failure text alone.
    int seenTicks = 0;
    int longestSeen = 0;
    int heardTicks = 0;
    int stillTicks = 0;
    juce::Rectangle<int> lastBounds;
};

/** Rates the stand-in's products so that a rating sort has an order to show. */
juce::var ratedLibrary()
{
    auto data = StoreStandIn::libraryData (12, 3, 3);

    // The ratings run from 1.0 to 4.5 in halves: id 11 gives 11 % 8 = 3 and so 2.5. Ids that are 8
    // apart share a rating, so a sorted list can hold ties. The objects are shared by reference,
    // so setting the property changes data itself.
    if (auto* products = data["products"].getArray())
        for (auto& product : *products)
            product.getDynamicObject()->setProperty ("avg_rating", 1.0 + ((int) product["id"] % 8) * 0.5);

    return data;
}

// Supplies the running store, the synced catalog and the helpers that turn table cells into screen
// points. Derived fixtures change the catalog by overriding storeData().
class LibraryTableWindow : public LibraryWindowTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion leaves just the function it stands in, so each call that may fail is
        // wrapped; otherwise the set-up would carry on after a failed step.
        ASSERT_NO_FATAL_FAILURE (StoreStandInTest::SetUp());

        if (! pointer.usable())
            GTEST_SKIP() << "no screen that takes faked input";

        // The store has to run before the client is pointed at its address, and the window is
        // opened before Start() because that call is handed the interface.
        store = std::make_unique<StoreStandIn> (home().getChildFile ("library-store"), storeData());
        ASSERT_TRUE (store->isRunning());
        pointClientAt (store->baseURL());
        ASSERT_NO_FATAL_FAILURE (openWindow (kGenerousMs));

        web().SetZephWebVars (anaSession());
        web().Start (ui.get(), true, true, true);
        const auto ownedArrived = [this]
        {
            // The flag is read under the catalog's lock, which guards it against a sync changing
            // it at the same moment.
            const juce::ScopedLock sl (web().catalog->lock);
            return web().catalog->bOwnedReceived;
        };

        // The ready message alone is not enough: the tests index into the owned modules straight
        // away, so the owned list must have arrived too.
        ASSERT_TRUE (waitFor ([&] { return catalogMessages.received.contains (CATALOG_READY) && ownedArrived(); }, kGenerousMs))
            << catalogMessages.received.joinIntoString (",");
    }

    // Called from SetUp(), not from a constructor, so a derived fixture's override takes effect.
    virtual juce::var storeData()  { return ratedLibrary(); }

    static LibraryTable* tableOf (ZephLibrary& library, const juce::String& panel)
    {
        // Null when there is no such panel as well as when its table has gone, so callers can poll
        // this through a rebuild.
        return library.panels.contains (panel) ? library.panels[panel].table.getComponent() : nullptr;
    }

    /** Waits until the panel's table shows, which a rebuild of the tab replaces. */
    LibraryTable& shownTable (ZephLibrary& library, const juce::String& panel)
    {
        // Showing is not enough, since a table can be up before it has its size; more than 60
        // pixels of height are asked for. The reference returned is good until the next rebuild,
        // so callers fetch it again after any step that can cause one.
        EXPECT_TRUE (waitFor ([&] { auto* t = tableOf (library, panel); return t != nullptr && t->isShowing() && t->getHeight() > 60; }, kGenerousMs))
            << panel << " never showed as a table";
        return *tableOf (library, panel);
    }

    static juce::Point<int> onHeader (LibraryTable& table, int columnId)
    {
        auto& header = table.getHeader();
        // Both calls count visible columns, so the index fits the position even with hidden
        // columns in between. The column asked for must itself be visible.
        return header.localPointToGlobal (header.getColumnPosition (header.getIndexOfColumnId (columnId, true)).getCentre());
    }

    static juce::Point<int> onCell (LibraryTable& table, int row, int columnId)
    {
        auto& header = table.getHeader();
        // The column gives x and the row gives y. The row's position is relative to the table and
        // includes the scrolling, so the row must be in view for a click to reach it.
        const auto column = header.getColumnPosition (header.getIndexOfColumnId (columnId, true));
        const auto rowArea = table.getRowPosition (row, true);
        return table.localPointToGlobal (juce::Point<int> (column.getX() + 12, rowArea.getCentreY()));
    }

    /** Clicks a text field and waits for its focus. */
    void focus (juce::Component& field)
    {
        ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (field)));
        // Passing true also accepts focus on a child, as with a combo box or a wrapper around the
        // real editor. Keys go to whatever holds the focus, so typing waits for this.
        ASSERT_TRUE (waitFor ([&] { return field.hasKeyboardFocus (true); }, kGenerousMs));
    }

    /** The first showing component of the type under root, depth first. */
    template <typename Type>
    static Type* findShowing (juce::Component& root)
    {
        for (auto* child : root.getChildren())
        {
            // A match that is hidden is passed over and the search goes on below it. The root
            // itself is not tested.
            if (auto* found = dynamic_cast<Type*> (child); found != nullptr && found->isShowing())
                return found;

            if (auto* inner = findShowing<Type> (*child))
                return inner;
        }

        return nullptr;
    }

    /** Puts the text into the tab's search field as typing would, and waits for the rebuild. */
    void search (ZephLibrary& library, const juce::String& text)
    {
        auto& field = library.searchHeader.searchBox->editor;
        // Counted before the text changes, so a rebuild that happens at once inside the callback
        // is still seen as a higher number.
        const auto builds = library.panelBuilds;
        // The field's own notification is held back and the listener called directly, so the
        // header hears of the change once and without delay.
        field.setText (text, juce::dontSendNotification);
        library.searchHeader.textEditorTextChanged (field);
        ASSERT_TRUE (waitFor ([&] { return library.panelBuilds > builds; }, kGenerousMs));
    }

    static juce::StringArray columnsOf (LibraryTable& table)
    {
        auto& header = table.getHeader();
        juce::StringArray names;

        // Counts hidden columns too and sets their names in brackets, so one comparison covers
        // order and visibility: "[Category]" in third place is a hidden column that kept its
        // position.
        for (int i = 0; i < header.getNumColumns (false); ++i)
        {
            const auto id = header.getColumnIdOfIndex (i, false);
            names.add (header.isColumnVisible (id) ? header.getColumnName (id) : "[" + header.getColumnName (id) + "]");
        }

        return names;
    }

    static juce::ValueTree savedLayout (int type)
    {
        juce::ValueTree layout;
        // If no settings instance is alive the tree stays invalid and has no children, so a caller
        // waiting for a child count just keeps waiting.
        ZephrinPrefs::callIfAlive ([&] (ZephrinPrefs& prefs) { layout = prefs.settings.libpref[type].getChildWithName ("tv"); });
        return layout;
    }

    TCatItem stored (const juce::String& id)
    {
        // A copy of the catalog's entry as it is now. Waits call this again on each poll, because
        // a copy already held does not follow later changes.
        TCatItem item;
        web().catalog->GetItemByID (id, item);
        return item;
    }

    /** The product ids of a panel, in display order. */
    static juce::StringArray idsOf (ZephLibrary& library, const juce::String& panel)
    {
        juce::StringArray ids;

        for (int row = 0; row < library.GetNumItemsOnList (panel); ++row)
            ids.add (library.FindItemOnList (panel, row)->productID);

        return ids;
    }

};
} // namespace

// One long scenario in which later stages rest on earlier ones: the sort and columns set on the
// Store tab, and the stars and tag set on the Modules tab, are what the sync and the restart are
// checked against.
TEST_F (LibraryTableWindow, SortArrangeStarTagAndFindSurviveASyncAndAFreshStart)
{
    // The Store tab as tables, sorted by rating with two header clicks.
    auto& storeTab = showTab (ZEPH_LIB_STORE);

    // Ungrouped, so that the Category column is there to hide.
    {
        MenuPicker none (pointer, "None");
        ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*storeTab.searchHeader.filterBy)));
        ASSERT_TRUE (waitFor ([&] { return none.picked && storeTab.filterType == ZEPH_FILTER_NONE; }, kGenerousMs)) << none.describe();
    }

    ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*storeTab.searchHeader.viewToggle)));
    ASSERT_TRUE (waitFor ([&] { return storeTab.viewType == LIB_VIEW_TABLE; }, kGenerousMs));

    // Reads the ratings from the tab's list in display order, so the check covers the order of the
    // data and not just the header's arrow.
    const auto ratingsOf = [&storeTab]
    {
        juce::Array<float> ratings;

        for (int row = 0; row < storeTab.GetNumItemsOnList ("All"); ++row)
            ratings.add (storeTab.FindItemOnList ("All", row)->ratings);

        return ratings;
    };

    // The first click on the column sorts downwards and the second upwards. The loop thus ends on
    // low to high, which is the sort expected after the restart.
    for (auto sort : { catSortRatingHighToLow, catSortRatingLowToHigh })
    {
        SCOPED_TRACE ((int) sort);
        ASSERT_NO_FATAL_FAILURE (clickAt (onHeader (shownTable (storeTab, "All"), 5)));
        ASSERT_TRUE (waitFor ([&] { return storeTab.sortType == sort; }, kGenerousMs));
        const auto ratings = ratingsOf();
        ASSERT_GT (ratings.size(), 2);

        // Equal neighbours pass in both directions, since products can share a rating.
        for (int i = 1; i < ratings.size(); ++i)
            EXPECT_TRUE (sort == catSortRatingHighToLow ? ratings[i - 1] >= ratings[i] : ratings[i - 1] <= ratings[i]) << i;

        EXPECT_EQ (shownTable (storeTab, "All").getHeader().getSortColumnId(), 5) << "the rebuilt table's arrow";
    }

    // "Manufacturer" dragged to the front, "Category" hidden from the header's menu.
    {
        auto& table = shownTable (storeTab, "All");
        const auto from = onHeader (table, 4);
        const auto to = table.getHeader().localPointToGlobal (juce::Point<int> (4, 10));
        ASSERT_TRUE (pointAt (from));
        pointer.button (1, true);

        // Small steps with the message loop running in between let the header follow the drag as a
        // movement. With 300 pixels to go left, step 6 stands 150 pixels along and step 12 exactly
        // on the target, where the button is released.
        for (int step = 1; step <= 12; ++step)
        {
            pointer.moveTo (from + (to - from) * step / 12);
            pumpMessages (30);
        }

        pointer.button (1, false);
        ASSERT_TRUE (waitFor ([&] { return table.getHeader().getColumnIdOfIndex (0, false) == 4; }, kGenerousMs));
    }

    {
        auto& table = shownTable (storeTab, "All");
        MenuPicker hide (pointer, "Category");
        ASSERT_NO_FATAL_FAILURE (clickAt (onHeader (table, 1), 3));
        ASSERT_TRUE (waitFor ([&] { return hide.picked && ! table.getHeader().isColumnVisible (2); }, kGenerousMs))
            << hide.describe() << "; columns " << columnsOf (table).joinIntoString (",");
    }

    const juce::StringArray arranged { "Manufacturer", "Name", "[Category]", "Type", "Rating", "Price" };
    EXPECT_EQ (columnsOf (shownTable (storeTab, "All")), arranged);
    // The saved layout is waited for because it can follow the header's change later. It holds all
    // six columns, the hidden one included, which is why Category is found at index 2 and marked
    // not visible.
    ASSERT_TRUE (waitFor ([] { return savedLayout (ZEPH_LIB_STORE).getNumChildren() == 6; }, kGenerousMs));
    EXPECT_EQ (savedLayout (ZEPH_LIB_STORE).getChild (0)["name"].toString(), "Manufacturer");
    EXPECT_FALSE ((bool) savedLayout (ZEPH_LIB_STORE).getChild (2)["visible"]);

    // Two owned modules starred from their rows in the Modules tab.
    auto& modules = showTab (ZEPH_LIB_MODULES);
    ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*modules.searchHeader.viewToggle)));
    ASSERT_TRUE (waitFor ([&] { return modules.viewType == LIB_VIEW_TABLE; }, kGenerousMs));
    const auto owned = idsOf (modules, "All");
    // Three are needed: the first and third get stars, and the one between them gets the tag and
    // must stay without a star.
    ASSERT_GE (owned.size(), 3) << owned.joinIntoString (",");

    for (const auto& id : { owned[0], owned[2] })
    {
        SCOPED_TRACE (id);

        // The first star adds the Favorites panel above, which moves this table down once the
        // tab has rebuilt: a click aimed before that lands elsewhere, so the row is clicked again
        // where it now is (seconds apart, never a double click) until it is selected.
        const auto rowOfId = [&] { return idsOf (modules, "All").indexOf (id); };
        bool selected = false;

        // Splits the usual time limit into attempts of five seconds each. The row number is worked
        // out again for each one, because the table under the pointer may be a new one.
        for (int attempt = 0; attempt < kGenerousMs / 5000 && ! selected; ++attempt)
        {
            ASSERT_NO_FATAL_FAILURE (clickAt (onCell (shownTable (modules, "All"), rowOfId(), 1)));
            selected = waitFor ([&] { return shownTable (modules, "All").isRowSelected (rowOfId()); }, 5000);
        }

        ASSERT_TRUE (selected);
        const auto row = rowOfId();
        // The star sits in the component of column 8. It is looked up after the selection has
        // settled, so that the button clicked belongs to the table now showing.
        auto* action = dynamic_cast<TableActionButtonComponent*> (shownTable (modules, "All").getCellComponent (8, row));
        ASSERT_NE (action, nullptr);
        ASSERT_NE (action->favoriteButton, nullptr);
        ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*action->favoriteButton)));
        // Checked in the catalog, since a changed button alone would not show that the mark was
        // stored.
        ASSERT_TRUE (waitFor ([&] { return stored (id).bIsFavorite; }, kGenerousMs));
    }

    ASSERT_TRUE (waitFor ([&] { return modules.GetNumItemsOnList ("Favorites") == 2; }, kGenerousMs));
    EXPECT_EQ (web().catalog->GetFavorites().size(), 2) << "the favourites file";

    // The third one tagged "warm pad" in a new category "Pads" through the Tag Editor.
    const auto tagged = owned[1];
    {
        const auto row = idsOf (modules, "All").indexOf (tagged);
        ASSERT_NO_FATAL_FAILURE (clickAt (onCell (shownTable (modules, "All"), row, 1)));
        MenuPicker tagEditorEntry (pointer, "Tag Editor...");
        ASSERT_NO_FATAL_FAILURE (clickAt (onCell (shownTable (modules, "All"), row, 1), 3));
        ASSERT_TRUE (waitFor ([&] { return tagEditorEntry.picked; }, kGenerousMs)) << tagEditorEntry.describe();
    }

    TagEditor* editor = nullptr;
    // The wait stores what it finds in editor, so the pointer is set once the assertion passes.
    // The editor's fields are waited for separately, as they may show later than the editor does.
    ASSERT_TRUE (waitFor ([&] { editor = findShowing<TagEditor> (window); return editor != nullptr; }, kGenerousMs))
        << "the Tag Editor opens over the rack";
    ASSERT_TRUE (waitFor ([&] { return editor->tagsEditor->isShowing() && editor->categoryBox->isShowing(); }, kGenerousMs));

    {
        MenuPicker newCategory (pointer, "Create New Category...");
        ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*editor->categoryBox)));
        // The conditions are in this order on purpose: the text editor is tested for null before
        // it is asked whether it shows.
        ASSERT_TRUE (waitFor ([&] { return newCategory.picked && editor->msgDialog->isOpen() && editor->msgDialog->getTextEditor() != nullptr
                                           && editor->msgDialog->getTextEditor()->isShowing(); }, kGenerousMs))
            << newCategory.describe() << ", chosen " << editor->categoryBox->getSelectedId() << ", question open " << editor->msgDialog->isOpen();
    }

    ASSERT_NO_FATAL_FAILURE (focus (*editor->msgDialog->getTextEditor()));
    type ("Pads");
    // The keys arrive through the message loop, so OK is held back until the whole word is in the
    // field; an earlier click could take a part of it.
    ASSERT_TRUE (waitFor ([&] { return editor->msgDialog->getTextEditor()->getText() == "Pads"; }, kGenerousMs))
        << editor->msgDialog->getTextEditor()->getText();
    ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*editor->msgDialog->getButton (SafeMsgDialog::OKButton))));
    ASSERT_TRUE (waitFor ([&] { return editor->categoryBox->getText() == "Pads"; }, kGenerousMs));

    ASSERT_NO_FATAL_FAILURE (focus (*editor->tagsEditor));
    type ("warm pad");
    ASSERT_TRUE (waitFor ([&] { return editor->tagsEditor->getText() == "warm pad"; }, kGenerousMs)) << editor->tagsEditor->getText();
    ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*editor->okButton)));
    ASSERT_TRUE (waitFor ([&] { return ! editor->dialog->isShown(); }, kGenerousMs));

    EXPECT_EQ (stored (tagged).metaTags, "warm pad");
    EXPECT_EQ (stored (tagged).category, "Pads");
    EXPECT_EQ (stored (tagged).customCategory, "Pads");

    // Typing "warm" finds it.
    ASSERT_NO_FATAL_FAILURE (focus (modules.searchHeader.searchBox->editor));
    type ("warm");
    ASSERT_TRUE (waitFor ([&] { return modules.searchHeader.searchText == "warm" && idsOf (modules, "All") == juce::StringArray { tagged }; }, kGenerousMs))
        << idsOf (modules, "All").joinIntoString (",");

    // A second sync brings renamed products; the user's marks stay on them.
    {
        // The same generated products again, so ids and ratings match the first sync and only the
        // names differ. That makes the " II" ending proof that an entry came from the second sync.
        auto renamed = ratedLibrary();

        for (auto& product : *renamed["products"].getArray())
            product.getDynamicObject()->setProperty ("name", product["name"].toString() + " II");

        // Both objects are handed to a juce::var, which counts references and frees them. The
        // command nests the products as data, then products.
        auto* data = new juce::DynamicObject();
        data->setProperty ("products", renamed["products"]);
        auto* command = new juce::DynamicObject();
        command->setProperty ("data", juce::var (data));
        ASSERT_TRUE (store->control (juce::var (command)));
    }

    // Cleared before the refresh; otherwise the ready message of the first sync would satisfy the
    // wait below at once.
    catalogMessages.received.clear();
    showTab (ZEPH_LIB_STORE);
    ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*storeTab.searchHeader.refresh)));
    ASSERT_TRUE (waitFor ([&] { return catalogMessages.received.contains (CATALOG_READY) && stored (tagged).name.endsWith (" II"); }, kGenerousMs))
        << catalogMessages.received.joinIntoString (",");

    // Run after the sync and again after the restart. The product without a star is checked too,
    // so marks that spread to other products would show.
    const auto marksKept = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        EXPECT_TRUE (stored (owned[0]).bIsFavorite);
        EXPECT_TRUE (stored (owned[2]).bIsFavorite);
        EXPECT_FALSE (stored (tagged).bIsFavorite);
        EXPECT_EQ (stored (tagged).metaTags, "warm pad");
        EXPECT_EQ (stored (tagged).category, "Pads");
        EXPECT_TRUE (stored (owned[0]).name.endsWith (" II")) << stored (owned[0]).name;
    };

    marksKept ("after the second sync");

    // A fresh start: the settings saved and read again, the catalog read from its files.
    closeInterface();
    // The listener leaves the old catalog before the client is restarted and joins the new one
    // before the interface opens, so messages sent while it opens are heard.
    web().catalog->removeActionListener (&catalogMessages);
    ZephrinPrefs::releaseInstanceReference();
    // The settings must have lost their last holder here. If one remained, the next reference
    // would share the live instance and the test would not read the saved file.
    ASSERT_EQ (ZephrinPrefs::mInstance.load(), nullptr) << "the settings were saved by their last holder";
    ZephrinPrefs::addInstanceReference();
    restartClient();
    pointClientAt (store->baseURL());
    web().catalog->addActionListener (&catalogMessages);
    ASSERT_NO_FATAL_FAILURE (openInterface());

    marksKept ("read from the files");
    // The tabs are fetched anew, as the earlier references belong to the interface that was
    // closed.
    auto& freshStore = showTab (ZEPH_LIB_STORE);
    freshStore.SetViewType (LIB_VIEW_TABLE);
    EXPECT_EQ (columnsOf (shownTable (freshStore, "All")), arranged);
    EXPECT_EQ (freshStore.sortType, catSortRatingLowToHigh);

    auto& freshModules = showTab (ZEPH_LIB_MODULES);
    // The tab fills once the catalog read from its files reaches it.
    EXPECT_TRUE (waitFor ([&] { return freshModules.GetNumItemsOnList ("Favorites") == 2; }, kGenerousMs))
        << freshModules.GetNumItemsOnList ("Favorites");
    // Comes after the wait for Favorites because search() takes the next rebuild as its own; one
    // caused by the catalog arriving late could be mistaken for it.
    ASSERT_NO_FATAL_FAILURE (search (freshModules, "warm"));
    EXPECT_EQ (idsOf (freshModules, "All"), juce::StringArray { tagged });
}

// Runs the same edit twice on one editor, with the focus in a different place each time, and
// compares the stored product with a copy taken beforehand. The absence of the tags file shows
// that nothing was written to disk either.
TEST_F (LibraryTableWindow, EscapeInTheTagEditorChangesNothing)
{
    auto& modules = showTab (ZEPH_LIB_MODULES);
    const auto owned = idsOf (modules, "All");
    ASSERT_GE (owned.size(), 2);
    const auto before = stored (owned[0]);
    const auto tagsFile = juce::File (web().catalog->GetLocalProductFolder ("Settings", false)).getChildFile ("customtags.xml");
    TagEditor editor (&objects);

    // In the tags field, the field takes Escape itself; elsewhere it is the Cancel button's key.
    for (const juce::String where : { "tags field", "category box" })
    {
        SCOPED_TRACE (where);
        editor.Show (rack.get(), { stored (owned[0]) });
        ASSERT_TRUE (waitFor ([&] { return editor.isShowing() && editor.tagsEditor->isShowing(); }, kGenerousMs));
        ASSERT_NO_FATAL_FAILURE (focus (*editor.tagsEditor));
        type ("cold");
        ASSERT_TRUE (waitFor ([&] { return editor.tagsEditor->getText() == "cold"; }, kGenerousMs)) << editor.tagsEditor->getText();

        if (where == "category box")
        {
            // Focus is given in code because a click on the box would open its menu, and Escape
            // would then go to the menu.
            editor.categoryBox->grabKeyboardFocus();
            ASSERT_TRUE (waitFor ([&] { return editor.categoryBox->hasKeyboardFocus (true); }, kGenerousMs));
        }

        pointer.tap ("Escape");

        if (where == "category box")
            EXPECT_TRUE (waitFor ([&] { return ! editor.dialog->isShown(); }, kGenerousMs)) << "Escape is Cancel";
        else
            pumpMessages (200);

        EXPECT_EQ (stored (owned[0]).metaTags, before.metaTags);
        EXPECT_FALSE (tagsFile.exists());

        // Where Escape left the dialog open, the Cancel button closes it. The values are compared
        // before and after this, so both ways out are covered.
        if (editor.dialog->isShown())
            ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*editor.cancelButton)));

        ASSERT_TRUE (waitFor ([&] { return ! editor.dialog->isShown(); }, kGenerousMs));
        EXPECT_EQ (stored (owned[0]).metaTags, before.metaTags);
        EXPECT_EQ (stored (owned[0]).category, before.category);
        EXPECT_EQ (stored (owned[0]).customCategory, before.customCategory);
        EXPECT_FALSE (tagsFile.exists());
    }
}

namespace
{
/** A library long enough that the Modules tab's table scrolls: 80 owned modules. */
class LibraryLongTableWindow : public LibraryTableWindow
{
protected:
    juce::var storeData() override  { return StoreStandIn::libraryData (320, 1, 1); }

    // The offset in pixels from the top of the rows, not a row number.
    static int scrollOf (LibraryTable& table)  { return table.getViewport()->getViewPositionY(); }

    /** Whether the row is wholly inside the table's visible rows, below its header. */
    static bool rowInSight (LibraryTable& table, int row)
    {
        const auto area = table.getRowPosition (row, true);
        // With a header of 30 pixels in a table 330 high, a row from 300 to 325 is in sight and
        // one from 310 to 335 is not. A row of -1, for a product missing from the list, counts as
        // out of sight.
        return row >= 0 && area.getY() >= table.getHeaderHeight() && area.getBottom() <= table.getHeight();
    }
};
} // namespace

// Scrolls down, marks the middle row and compares the scroll offset before and after the rebuild,
// first for a star and then for a tag.
TEST_F (LibraryLongTableWindow, AStarOrATagKeepsTheTableWhereItWasWithTheRowInSight)
{
    // Pending downloads are waited out first, since the test later takes a rise in panelBuilds as
    // the sign of its own marks.
    ASSERT_TRUE (waitFor ([&] { return ! web().HasDownloadsPending(); }, kGenerousMs));
    auto& modules = showTab (ZEPH_LIB_MODULES);
    ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*modules.searchHeader.viewToggle)));
    ASSERT_TRUE (waitFor ([&] { return modules.viewType == LIB_VIEW_TABLE; }, kGenerousMs));
    ASSERT_TRUE (waitFor ([&] { return modules.GetNumItemsOnList ("All") >= 60; }, kGenerousMs)) << modules.GetNumItemsOnList ("All");

    const auto mark = [&] (const char* how, int scrolls)
    {
        SCOPED_TRACE (how);

        // The wheel over the table takes it down a few rows further each time.
        {
            auto& table = shownTable (modules, "All");
            const auto before = scrollOf (table);
            const auto rowHeight = table.getRowHeight();
            const auto buildsBefore = modules.panelBuilds;
            // Tells in the failure text whether the table under the wheel was replaced meanwhile;
            // a plain pointer could not be asked that once the table is gone.
            const juce::Component::SafePointer<juce::Component> wheeled (&table);
            ASSERT_TRUE (pointAt (table.localPointToGlobal (table.getLocalBounds().getCentre())));

            // Button 5 is the wheel turned down, one notch per click.
            for (int i = 0; i < scrolls; ++i)
                pointer.click (5, 1);

            // More than two rows of travel are required: from 0 with rows of 24 pixels, the offset
            // must pass 48. The table is fetched on each poll in case it is replaced.
            ASSERT_TRUE (waitFor ([&] { return scrollOf (shownTable (modules, "All")) > before + 2 * rowHeight; }, kGenerousMs))
                << "the wheel did not scroll the table: it stands at " << scrollOf (shownTable (modules, "All"))
                << " from " << before << ", the panel was built " << (modules.panelBuilds - buildsBefore)
                << " times since, the wheeled table " << (wheeled == nullptr ? "is gone" : "remains")
                << ", under the pointer: " << [] { auto* c = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(); return c != nullptr ? c->getName() + " (" + typeid (*c).name() + ")" : juce::String ("nothing"); }();
            // The wait above can end while later notches are still on their way. They must land
            // before the position is recorded, or they would look like movement caused by the
            // mark.
            pumpMessages (100);
        }

        // The row in the middle of what shows, selected with a click.
        auto& table = shownTable (modules, "All");
        const auto place = scrollOf (table);
        const auto middle = table.getRowContainingPosition (40, table.getHeight() / 2);
        ASSERT_GE (middle, 0);
        // The product id is kept because the row number may not hold after the rebuild; rowOfId
        // turns it back into the current row.
        const auto id = modules.FindItemOnList ("All", middle)->productID;
        const auto rowOfId = [&] { return idsOf (modules, "All").indexOf (id); };
        ASSERT_NO_FATAL_FAILURE (clickAt (onCell (table, middle, 1)));
        ASSERT_TRUE (waitFor ([&] { return shownTable (modules, "All").isRowSelected (rowOfId()); }, kGenerousMs));
        // Rules out the selection as a cause, so that any later difference belongs to the mark and
        // its rebuild.
        ASSERT_EQ (scrollOf (shownTable (modules, "All")), place) << "the click alone moved the table";
        // Counted after the click and before the mark, so the waits below need a rebuild that came
        // after this point.
        const auto builds = modules.panelBuilds;

        if (juce::String (how) == "star")
        {
            auto* action = dynamic_cast<TableActionButtonComponent*> (table.getCellComponent (8, middle));
            ASSERT_NE (action, nullptr);
            ASSERT_NE (action->favoriteButton, nullptr);
            ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*action->favoriteButton)));
            // Both conditions matter: the mark can be stored while the old table still stands, and
            // checking that one would prove nothing about the rebuild.
            ASSERT_TRUE (waitFor ([&] { return stored (id).bIsFavorite && modules.panelBuilds > builds; }, kGenerousMs));
        }
        else
        {
            MenuPicker tagEditorEntry (pointer, "Tag Editor...");
            ASSERT_NO_FATAL_FAILURE (clickAt (onCell (table, middle, 1), 3));
            ASSERT_TRUE (waitFor ([&] { return tagEditorEntry.picked; }, kGenerousMs)) << tagEditorEntry.describe();
            TagEditor* editor = nullptr;
            ASSERT_TRUE (waitFor ([&] { editor = findShowing<TagEditor> (window); return editor != nullptr && editor->tagsEditor->isShowing(); }, kGenerousMs));
            ASSERT_NO_FATAL_FAILURE (focus (*editor->tagsEditor));
            type ("warm");
            ASSERT_TRUE (waitFor ([&] { return editor->tagsEditor->getText() == "warm"; }, kGenerousMs)) << editor->tagsEditor->getText();
            ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*editor->okButton)));
            ASSERT_TRUE (waitFor ([&] { return stored (id).metaTags == "warm" && modules.panelBuilds > builds; }, kGenerousMs));
        }

        auto& rebuilt = shownTable (modules, "All");
        // Gives a late move of the table time to happen before the offset is read.
        pumpMessages (200);
        EXPECT_EQ (scrollOf (rebuilt), place) << "the rebuilt table moved from where it was";
        EXPECT_TRUE (rowInSight (rebuilt, rowOfId())) << "row " << rowOfId() << " of " << id << " is out of sight at " << scrollOf (rebuilt);
    };

    mark ("star", 6);
    // Starts from where the star left the table, so this round begins already scrolled and marks a
    // row further down.
    mark ("tag", 6);
}

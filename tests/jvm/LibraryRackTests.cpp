/*
 * Exercises the module library against the rack: adding by double click, by context menu and by
 * drag, and narrowing the list by typing. The fixture fills the catalog with two owned modules,
 * shows the interface on the library's module tab and waits for the first tile. A test then acts
 * and pumps messages until the effect can be read from the cabinet, the rack or the panels,
 * because input arrives through the message loop. In the double-click and drag tests a PointerLog
 * listens alongside; the drag test waits on its counts and positions, and `describe` turns it into
 * failure text.
 */
#include "jvm/support/InterfaceScreenTest.h"

#include "core/ZephrinConstants.h"
#include "library/BigLibItem.h"
#include "library/BigLibView.h"
#include "library/SingleClickConcertinaPanelHeader.h"
#include "library/ZephLibrary.h"
#include "performance/TabbedPanel.h"
#include "rack/CabinetMgrViewport.h"
#include "rack/Module.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/ScriptedMenu.h"
#include "ui/foundation/WaitingWindowEvents.h"

#include <typeinfo>

// A person puts owned modules from the Modules tab into the rack with the real pointer.

namespace
{
/** The toolkit's presses, releases and double clicks anywhere, as a failing test prints them,
    with counts and the last drag's screen point that the tests wait on. */
struct PointerLog : public juce::MouseListener
{
    // The desktop keeps the bare pointer, so the destructor has to take it out again before the
    // log's memory goes.
    PointerLog()            { juce::Desktop::getInstance().addGlobalMouseListener (this); }
    ~PointerLog() override  { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

    void mouseDown (const juce::MouseEvent& e) override         { ++downs; add ("down", e); }
    void mouseUp (const juce::MouseEvent& e) override           { ++ups; add ("up", e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override  { ++doubles; add ("double", e); }
    // Kept as one value, not as log lines, since a drag sends many of these. Rounding to whole
    // pixels lets a test compare it for equality with the point it sent.
    void mouseDrag (const juce::MouseEvent& e) override         { lastDrag = e.getScreenPosition().roundToInt(); }

    juce::String text() const  { return lines.joinIntoString ("\n"); }

    int downs = 0, ups = 0, doubles = 0;
    // Starts off the screen, so a wait for a real target cannot succeed before a drag has been
    // heard.
    juce::Point<int> lastDrag { -1, -1 };
    juce::StringArray lines;

private:
    void add (const char* what, const juce::MouseEvent& e)
    {
        juce::String where = "nothing";

        if (auto* c = e.eventComponent)
        {
            where = typeid (*c).name();

            // Looks through the parents, so a press on a tile, or on a part of it, is reported
            // with its row in the list.
            if (auto* list = c->findParentComponentOfClass<juce::ListBox>())
                where << " row " << list->getRowNumberOfComponent (c) << " of " << list->getName();
        }

        // The time keeps its last six digits, enough to compare neighbouring lines: 1234567890 ms
        // prints as 567890. It starts again from zero after 1000 seconds.
        lines.add (juce::String (what) + " on " + where + ", clicks " + juce::String (e.getNumberOfClicks())
                   + ", at " + e.getScreenPosition().roundToInt().toString()
                   + ", toolkit time " + juce::String (e.eventTime.toMilliseconds() % 1000000));
    }
};

class LibraryIntoRack : public InterfaceScreenTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (InterfaceScreenTest::SetUp());

        // A skip in the base's SetUp leaves that function but not this one; going on would use an
        // interface that may not have been built.
        if (IsSkipped())
            return;

        // As the plug-in's editor does around the same interface.
        WaitingWindowEvents::WatchTheQueue();
        auto& catalog = *ZephrinWeb::getInstance()->catalog;

        // The names matter to the tests: "osc" must match "Gain Osc" and not "Source Filter", and
        // the drag test expects the undo text "Add Gain Osc".
        for (const auto* name : { "GainModule", "SourceModule" })
        {
            TCatItem item;
            item.productID = name;
            item.name = juce::String (name) == "GainModule" ? "Gain Osc" : "Source Filter";
            item.productType = "modules";
            item.category = "Source";
            item.fullyQualifiedPackage = "zephrintest/" + juce::String (name);
            item.filePath = juce::File (ZEPHRIN_TEST_MODULES_DIR).getChildFile (juce::String (name) + ".module").getFullPathName();
            item.bOwnedByUser = true;
            item.revisionNumber = 1;
            item.compatibleBuild = 1;
            catalog.InsertItem (item);
        }

        catalog.AddCategory ("Source");

        ASSERT_TRUE (showInterface ({ 0, 0, 1265, 700 }));

        // The tab has to be current before the wait below, as a tile in a hidden tab does not
        // count as showing.
        ui->tabbedPanel->setCurrentTabIndex (TabbedPanel::libraryTabPosition (ZEPH_LIB_MODULES));
        modules = ui->GetLibraryTab (ZEPH_LIB_MODULES);
        ASSERT_NE (modules, nullptr);
        modules->UpdatePanels();
        // Starts the tests with nothing to undo, which the one-step test relies on when it expects
        // `canUndo` to be false at its end.
        rack->undoManager.clearUndoHistory();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return tile (0) != nullptr && tile (0)->isShowing(); }, kGenerousMs));
    }

    // Looks the tile up anew on each call, so waits see the list as it is now. Null when the panel
    // has no list or the row has no component, as for a row scrolled out of view.
    BigLibItem* tile (int row)
    {
        auto* list = modules->panels["All"].tileList.getComponent();
        return list != nullptr ? dynamic_cast<BigLibItem*> (list->getComponentForRowNumber (row)) : nullptr;
    }

    /** A point of a tile's free area (its name line), on the screen. */
    juce::Point<int> onTile (int row)
    {
        // The row must have a tile at this moment; SetUp's wait sees to that for row 0.
        auto* t = tile (row);
        return t->localPointToGlobal (juce::Point<int> (120, 40));
    }

    int modulesIn (Cabinet* c) const  { return c->getNumModules(); }

    /** Puts the pointer at screenPoint and waits until the test's window hears it there. */
    bool pointAt (juce::Point<int> screenPoint)  { return pointer.moveUntilHeard (window, screenPoint, kGenerousMs); }

    /** What the pointer and the tab did, for a gesture that did not have its effect. */
    juce::String describe (const PointerLog& log, juce::Point<int> sent, int buildsBefore)
    {
        juce::String text;
        text << "pointer sent to " << sent.toString() << "; the toolkit saw:\n" << log.text() << "\n";
        // `buildsBefore` is the count taken before the gesture: 3 then and 5 now prints 2.
        // Anything above zero means the panels were rebuilt while the pointer was at work.
        text << "panel builds since: " << (modules->panelBuilds - buildsBefore) << "\n";

        if (auto* t = tile (0))
            text << "first tile on screen at " << t->getScreenBounds().toString() << ", showing " << (int) t->isShowing() << "\n";
        else
            text << "no first tile\n";

        if (auto* list = modules->panels["All"].tileList.getComponent())
            text << "selected rows: " << list->getSelectedRows().size() << "\n";

        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        // The drag point is what the toolkit delivered, the other what the platform reports now;
        // if they differ, moves may still be on their way.
        text << "last drag seen at " << log.lastDrag.toString() << ", server pointer at " << juce::Desktop::getMousePosition().toString()
             << ", button down " << (int) mouse.isDragging() << ", drag and drop " << (int) ui->isDragAndDropActive()
             << ", under the pointer " << (mouse.getComponentUnderMouse() != nullptr ? typeid (*mouse.getComponentUnderMouse()).name() : "nothing")
             << ", screen " << juce::SystemStats::getEnvironmentVariable ("DISPLAY", "?") << "\n";
        text << "modal components: " << juce::ModalComponentManager::getInstance()->getNumModalComponents() << "\n";
        text << "modules in the rack: " << rack->NumModules (true) << ", undo: " << rack->undoManager.getUndoDescription() << "\n";
        return text;
    }

    ZephLibrary* modules = nullptr;
};
}

TEST_F (LibraryIntoRack, DoubleClickingAnOwnedModuleAddsItAndOneUndoTakesItOut)
{
    const auto before = modulesIn (cabinet);
    ASSERT_EQ (tile (0)->item.productID, "GainModule");

    PointerLog log;
    // Taken before the pointer moves, so that a failure message covers the whole gesture.
    const auto builds = modules->panelBuilds;
    const auto target = onTile (0);
    ASSERT_TRUE (pointAt (target));
    pointer.click (1, 2);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return modulesIn (cabinet) == before + 1; }, kGenerousMs))
        << describe (log, target, builds);
    EXPECT_TRUE (rack->undoManager.canUndo());
    // The count is checked straight after this call without pumping messages, so the removal has
    // to happen within the undo itself.
    rack->undoManager.undo();
    EXPECT_EQ (modulesIn (cabinet), before) << "one undo step removes it";
}

TEST_F (LibraryIntoRack, TypingNarrowsThePanelsAndTheirCounts)
{
    auto& editor = modules->searchHeader.searchBox->editor;
    // Keys go to whatever holds the focus, so the box is clicked and its focus awaited before the
    // first tap.
    ASSERT_TRUE (pointAt (editor.localPointToGlobal (editor.getLocalBounds().getCentre())));
    pointer.click (1, 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.hasKeyboardFocus (true); }, kGenerousMs));

    for (const auto* key : { "o", "s", "c" })
        pointer.tap (key);

    // The text changes at once; the panels are rebuilt by the message that change posts.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return modules->searchHeader.searchText == "osc"; }, kGenerousMs));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return modules->GetNumItemsOnList ("All") == 1; }, kGenerousMs))
        << modules->GetNumItemsOnList ("All") << " items listed for \"osc\"";
    ASSERT_NE (modules->panels["All"].header, nullptr);
    // The header keeps its own count, which must agree with the rows listed.
    EXPECT_EQ (modules->panels["All"].header->itemCount, 1);
}

TEST_F (LibraryIntoRack, AddAllSelectedToCabinetIsOneUndoStep)
{
    const auto before = modulesIn (cabinet);
    auto* list = modules->panels["All"].tileList.getComponent();
    ASSERT_NE (list, nullptr);
    // The last argument clears the other rows: true here starts a fresh selection, false on the
    // next line adds row 1 to it.
    list->selectRow (0, false, true);
    list->selectRow (1, false, false);

    // In place before the menu is asked for, since `shown` is read afterwards.
    ScriptedMenu menus (1);
    ScopedMenuPresenter presenter (menus);
    auto item = *modules->FindItemOnList ("All", 0);
    modules->ShowModuleContextMenu (item, { 10, 10 });

    EXPECT_TRUE (menus.shown.containsAnyActiveItems());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return modulesIn (cabinet) == before + 2; }, kGenerousMs));
    rack->undoManager.undo();
    EXPECT_EQ (modulesIn (cabinet), before) << "both go with one undo";
    // With the history emptied in SetUp, this shows that both adds were one step; two steps would
    // leave one module and one undo behind.
    EXPECT_FALSE (rack->undoManager.canUndo());
}

TEST_F (LibraryIntoRack, DraggingATileIntoACabinetAddsTheModuleWhereTheDropPlanShowed)
{
    // A point near the cabinet's top, well inside the rack's view: its edges scroll a drag.
    auto* view = ui->GetCabinetMgrViewport();
    ASSERT_NE (view, nullptr);
    // Worked out on each call because scrolling moves the cabinet. A background 800 wide gives x
    // 500, one 400 wide gives 360.
    const auto dropPoint = [&] { return cabinet->background.localPointToGlobal (juce::Point<int> (juce::jmin (cabinet->background.getWidth() - 40, 500), 20)); };
    const auto inView = [&] { return view->getScreenBounds().reduced (60).contains (dropPoint()); };

    if (! inView())
    {
        // Scrolls by the vertical distance from the view's centre: a point at y 650 with the
        // centre at 350 moves the view down by 300, bringing the point to the middle. Sideways
        // nothing is corrected, and the wait below would report it.
        const auto shift = dropPoint() - view->getScreenBounds().getCentre();
        view->setViewPosition (view->getViewPosition() + juce::Point<int> (0, shift.y));
    }

    ASSERT_TRUE (pumpMessagesUntil (inView, kGenerousMs)) << dropPoint().toString() << " outside " << view->getScreenBounds().toString();
    const auto target = dropPoint();

    // Remembers the modules by pointer, so that the new one can be told apart after the drop
    // wherever it stands.
    juce::Array<Module*> present;

    for (int i = 0; i < cabinet->getNumModules(); ++i)
        present.add (cabinet->getModule (i));

    PointerLog log;
    const auto builds = modules->panelBuilds;
    const auto start = onTile (0);
    ASSERT_TRUE (pointAt (start));

    // Each step waits until the toolkit has handled it: on a loaded machine the server's events
    // can reach it long after they were sent.
    pointer.button (1, true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.downs > 0; }, kGenerousMs))
        << "the toolkit never saw the button go down\n" << describe (log, start, builds);

    const auto dragTo = [&] (juce::Point<int> p)
    {
        pointer.moveTo (p);
        return pumpMessagesUntil ([&] { return log.lastDrag == p; }, kGenerousMs);
    };

    // The list starts its drag once the pointer has moved a few pixels from the press.
    auto at = start;

    // Goes right 3 pixels at a time, 24 at most, and stops as soon as the drag is active.
    for (int step = 0; step < 8 && ! ui->isDragAndDropActive(); ++step)
    {
        at += juce::Point<int> (3, 0);
        ASSERT_TRUE (dragTo (at)) << "the toolkit never saw the pointer at " << at.toString() << "\n" << describe (log, at, builds);
    }

    ASSERT_TRUE (ui->isDragAndDropActive()) << "the list started no drag\n" << describe (log, at, builds);

    const auto from = at;
    constexpr int steps = 12;

    // Multiplying before dividing makes the last step land on the target: over 100 pixels step 1
    // moves 8 and step 12 moves 100, where dividing first would end at 96.
    for (int i = 1; i <= steps; ++i)
        ASSERT_TRUE (dragTo (from + (target - from) * i / steps)) << "step " << i << "\n" << describe (log, target, builds);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return rack->bDraggingModules && rack->libraryDropCabinet.get() == cabinet; }, kGenerousMs))
        << "the rack did not take the drag over its cabinet\n" << describe (log, target, builds);
    // Read while the button is still down, as the plan belongs to the drag that the release ends.
    const auto plannedX = cabinet->dropX;

    pointer.button (1, false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return cabinet->getNumModules() == present.size() + 1; }, kGenerousMs))
        << describe (log, target, builds);

    // Puts components still gliding at their final places, so the x read below is not one from
    // midway.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    Module* added = nullptr;

    for (int i = 0; i < cabinet->getNumModules(); ++i)
        if (! present.contains (cabinet->getModule (i)))
            added = cabinet->getModule (i);

    ASSERT_NE (added, nullptr);
    EXPECT_EQ (added->getX(), plannedX) << "where the plan showed it";
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Add Gain Osc");
    EXPECT_FALSE (rack->bDraggingModules);
    // The rack's own flag must be down already, while the toolkit may finish its drag later, so
    // this one is waited for.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! ui->isDragAndDropActive(); }, kGenerousMs));
}

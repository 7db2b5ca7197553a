/*
 * Checks the rack's side tabs and the MIDI page, whose table lists the controller and key mappings
 * held by the mapping manager. The manager is also the table's model: it paints cells, supplies
 * the Min, Max and Curve editors, sorts its own list and handles clicks, so tests call it directly
 * as well as through the page. A test makes its mappings, opens the page with midiPage(), acts,
 * and then reads the mappings, the painted pixels or the undo history. Some results arrive by way
 * of the message loop and have to be pumped for before they are checked.
 */
#include "MappedControlsFixture.h"

#include "core/ZephrinConstants.h"
#include "performance/BusListContainer.h"
#include "performance/ControlKnobContainer.h"
#include "performance/ControlMappingManager.h"
#include "performance/ControllerMapTab.h"
#include "performance/MyCurveControl.h"
#include "performance/TabbedPanel.h"
#include "routing/BusListView.h"
#include "routing/PerformPanel.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/MessageLoop.h"
#include "support/ScriptedMenu.h"
#include "ui/foundation/CellContainer.h"
#include "ui/foundation/SVNCache.h"

#include <gtest/gtest.h>

#include <atomic>

// The side tabs, the controller table of every mapping in the "MIDI" tab, and the Min, Max and
// Curve controls of its rows.

namespace
{
class ControllerTable : public MappedControlsTest
{
protected:
    // The pages go first because they were built on the fixture's objects and the manager points
    // at the page's table. The image cache is deleted last, once the pages and the base fixture
    // are done with it.
    void TearDown() override
    {
        tab.reset();
        panel.reset();
        MappedControlsTest::TearDown();
        SVNCache::deleteInstance();
    }

    /** A controller mapping of the control, with range and curve. */
    void mapController (ZephrinComponent& c, int number, double min = 0.0, double max = 1.0, double curve = 0.0)
    {
        // The message serves as a pattern with value 0: tests later send the same channel and
        // number with value 127 and it still matches.
        map (c, juce::MidiMessage::controllerEvent (1, number, 0), min, max, curve);
    }

    /** The MIDI page, sized as the side panel would. */
    ControllerMapTab& midiPage (int width = 300, int height = 500)
    {
        // Replaces the page held in tab. updateContent() builds the rows at once, so cell() can
        // find them without pumping messages; it needs a size first, because a JUCE table makes
        // components just for the rows in view. Mappings added afterwards need another update.
        tab = std::make_unique<ControllerMapTab> (&objects);
        tab->setSize (width, height);
        tab->controllerTable->updateContent();
        return *tab;
    }

    juce::StringArray names()
    {
        juce::StringArray list;

        for (int i = 0; i < mappings().GetNumMappings(); ++i)
            list.add (mappings().GetMappingData (i).controlName);

        return list;
    }

    /** The table's cell component as the table made it. */
    template <typename T>
    T* cell (int row, int column)
    {
        // JUCE takes the column before the row, the reverse of this helper. The result is null
        // when the row has no component at the moment or the cell holds another type, so callers
        // check it before use.
        return dynamic_cast<T*> (tab->controllerTable->getCellComponent (column, row));
    }

    // The image starts fully transparent, so a pixel with alpha 0 afterwards is one that the cell
    // did not paint.
    static juce::Image paintCell (ControlMappingManager& m, int row, int column, int width, int height = 36)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        m.paintCell (g, row, column, width, height, false);
        return image;
    }

    // Gives the brightness of the cell's text, or 0 when no fully opaque pixel was painted. The
    // scan starts at x = 4 to stay clear of the value bar, whose yellow at the left edge would
    // otherwise count as 255.
    static int brightestChannel (const juce::Image& image)
    {
        int brightest = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 4; x < image.getWidth(); ++x)
            {
                // Edge pixels, unpremultiplied, read brighter than their colour.
                const auto p = image.getPixelAt (x, y);

                if (p.getAlpha() == 255)
                    brightest = juce::jmax (brightest, (int) p.getRed(), (int) p.getGreen(), (int) p.getBlue());
            }

        return brightest;
    }

    std::unique_ptr<ControllerMapTab> tab;
    std::unique_ptr<TabbedPanel> panel;
};

using Rect = juce::Rectangle<int>;
}

//==============================================================================
TEST_F (ControllerTable, SideTabsAreFiveWithModulesFirstAndFindTheirLibraryPages)
{
    panel = std::make_unique<TabbedPanel> (&objects);
    auto& tabs = *panel->tabs;

    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Modules", "Cabinets", "MIDI", "Buses", "Store" }));
    EXPECT_EQ (panel->getCurrentTabIndex(), 0) << "a new panel shows \"Modules\"";
    EXPECT_EQ (tabs.getTabBarDepth(), 25);
    EXPECT_EQ (panel->getBounds(), Rect (0, 0, 600, 400));
    EXPECT_EQ (tabs.getBounds(), Rect (0, 0, 600, 400)) << "the panel's size reaches the tabs";

    for (int i = 0; i < tabs.getNumTabs(); ++i)
        EXPECT_EQ (tabs.getTabBackgroundColour (i), juce::Colour (0xffd3d3d3)) << i;

    EXPECT_NE (dynamic_cast<ControllerMapTab*> (tabs.getTabContentComponent (2)), nullptr);
    EXPECT_NE (dynamic_cast<BusListContainer*> (tabs.getTabContentComponent (3)), nullptr);

    struct Case { int type; int tab; };

    // The library types do not follow the tab order: type 0 is the "Store" tab at index 4, and
    // types 1 and 2 are the tabs at 0 and 1. Types outside 0 to 2 have no page and give null.
    for (const auto& c : { Case { 0, 4 }, Case { 1, 0 }, Case { 2, 1 }, Case { 3, -1 }, Case { -1, -1 } })
    {
        auto* page = panel->GetLibraryTab (c.type);

        if (c.tab < 0)
        {
            EXPECT_EQ (page, nullptr) << c.type;
            continue;
        }

        ASSERT_NE (page, nullptr) << c.type;
        EXPECT_EQ (page, tabs.getTabContentComponent (c.tab)) << c.type;
        EXPECT_EQ ((int) page->GetType(), c.type);
    }

    panel->setSize (300, 700);
    EXPECT_EQ (tabs.getBounds(), Rect (0, 0, 300, 700)) << "the tabs fill the panel";
}

TEST_F (ControllerTable, PagesOfThreeHundredByFiveHundredPlaceTheTableAndTheBusList)
{
    // At 300 by 500 the table ends at x = 297 and y = 487, leaving 3 pixels at the right and 13 at
    // the bottom. The bus list below leaves 5 and 24.
    auto& page = midiPage (300, 500);
    EXPECT_EQ (page.controllerTable->getBounds(), Rect (5, 35, 292, 452));
    EXPECT_EQ (page.learnButton->getBounds(), Rect (5, 5, 104, 24));
    EXPECT_EQ (page.controllerTable->getName(), juce::String ("controllerTable"));
    EXPECT_EQ (page.learnButton->getName(), juce::String ("learnButton"));
    EXPECT_FALSE (page.learnButton->getWantsKeyboardFocus());

    BusListContainer buses (&objects);
    buses.setSize (300, 500);
    EXPECT_EQ (buses.busList->getBounds(), Rect (5, 8, 290, 468));
    EXPECT_EQ (buses.busList->getName(), juce::String ("Bus List Container"));
}

TEST_F (ControllerTable, TheLearnButtonFollowsLearnModeAndBeginsOneTransactionPerStart)
{
    auto& page = midiPage();
    auto& button = *page.learnButton;
    EXPECT_EQ (button.getButtonText(), juce::String ("MIDI Learn"));
    rack->undoManager.clearUndoHistory();

    auto* level = control ("level");
    mapController (*level, 7);
    // The history is cleared again after the mapping is made, so that the final canUndo() check
    // sees nothing but what the learning recorded.
    rack->undoManager.clearUndoHistory();

    // JUCE delivers triggerClick() through the message loop, so learn mode is not yet on when the
    // call returns and the test has to pump for it.
    button.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return mappings().learnMode; }));
    EXPECT_EQ (button.getButtonText(), juce::String ("Stop Learning"));

    // Learning the key records into the transaction the button opened.
    mappings().SetLearnControl (level, false);
    mappings().OnKeyboardMessage ('k', true);
    mappings().OnKeyboardMessage ('k', false);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("MIDI Learn"));

    button.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! mappings().learnMode; }));
    EXPECT_EQ (button.getButtonText(), juce::String ("MIDI Learn"));
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("MIDI Learn")) << "stopping opens none";
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_FALSE (rack->undoManager.canUndo()) << "one step for the whole learn";

    // Learn mode turned on and off elsewhere shows on the button without a click.
    mappings().SetLearnMode (true, 0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return button.getButtonText() == "Stop Learning"; }));
    mappings().SetLearnMode (false, 0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return button.getButtonText() == "MIDI Learn"; }));
}

TEST_F (ControllerTable, ThePageLeavesTheManagerWhenItGoes)
{
    midiPage();
    EXPECT_EQ (mappings().controllerTable, tab->controllerTable.get());
    tab.reset();
    EXPECT_EQ (mappings().controllerTable, nullptr);

    // The manager lives on and tells its listeners: the page is no longer one of them.
    mappings().SetLearnMode (true, 0);
    mapController (*control ("level"), 3);
    // Gives a late notification time to arrive. There is no value to compare: the test passes if
    // nothing touches the deleted page while the manager changes.
    pumpMessages (50);
    mappings().SetLearnMode (false, 0);
    SUCCEED();
}

//==============================================================================
TEST_F (ControllerTable, ColumnsRowsAndTextsOfEveryMapping)
{
    auto* level = control ("level");
    level->displayName = "Cutoff";
    mapController (*level, 7);
    mapKey (*level, 'q');

    auto& page = midiPage();
    auto& header = page.controllerTable->getHeader();
    ASSERT_EQ (header.getNumColumns (true), 6);

    const char* titles[] = { "Name", "Type", "Value", "Min", "Max", "Curve" };
    const int widths[] = { 130, 70, 60, 35, 35, 50 };

    // Column ids are the index plus one, since JUCE reserves id 0 to mean no column. The manager's
    // cell methods take these ids, not indexes.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (header.getColumnIdOfIndex (i, true), i + 1);
        EXPECT_EQ (header.getColumnName (i + 1), juce::String (titles[i]));
        EXPECT_EQ (header.getColumnWidth (i + 1), widths[i]) << titles[i];
    }

    EXPECT_EQ (page.controllerTable->getRowHeight(), 36);
    EXPECT_EQ (mappings().getNumRows(), 2);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return page.controllerTable->getNumRows() == 2; }));

    // Past the end a row paints nothing and has no cell controls.
    const auto empty = paintCell (mappings(), 5, 1, 130);
    EXPECT_EQ (brightestChannel (empty), 0);
    // Two different reasons for null: row 5 does not exist, and column 2 shows painted text, so it
    // has no component even in a valid row.
    EXPECT_EQ (mappings().refreshComponentForCell (5, 4, false, nullptr), nullptr);
    EXPECT_EQ (mappings().refreshComponentForCell (0, 2, false, nullptr), nullptr);
}

TEST_F (ControllerTable, RowsAreGreyFramedYellowWhenSelectedAndPerformRowsAreWrittenInGrey)
{
    auto* level = control ("level");
    mapController (*level, 7);

    auto* perform = rack->performModule.get();
    ASSERT_NE (perform, nullptr);
    auto* performKnob = control ("PerformKnob1", perform);
    auto data = dataOf (*performKnob, *perform);
    data.kind = ZephrinMapping::midiKind;
    data.midiMessage = juce::MidiMessage::controllerEvent (1, 8, 0);
    mappings().AddMapping (data);

    // The middle pixel shows the fill, which does not depend on the selection; the two opposite
    // corners show the frame, which does.
    for (bool selected : { false, true })
    {
        juce::Image image (juce::Image::ARGB, 100, 36, true);
        juce::Graphics g (image);
        mappings().paintRowBackground (g, 0, 100, 36, selected);
        EXPECT_EQ (image.getPixelAt (50, 18).getARGB(), 0xff7a7a7au);
        EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), selected ? 0xffffff00u : 0xff555555u);
        EXPECT_EQ (image.getPixelAt (99, 35).getARGB(), selected ? 0xffffff00u : 0xff555555u);
    }

    EXPECT_EQ (brightestChannel (paintCell (mappings(), 0, 2, 70)), 255) << "white";
    EXPECT_EQ (brightestChannel (paintCell (mappings(), 1, 2, 70)), 0xd3) << "light grey on the perform panel";
}

TEST_F (ControllerTable, TheValueBarFollowsTheControlInThirtyFiveStepsAndRepaintsOnlyMovedRows)
{
    auto* level = control ("level");
    auto* other = control ("other");
    mapController (*level, 7);
    mapController (*other, 8);
    midiPage();

    struct Case { double value; int step; };

    // The step is the value times 35, rounded down: 0.5 gives 17.5 and so 17. The pair around 1 /
    // 35 shows that a step begins exactly at its fraction and is not rounded to the nearest. The
    // second row's control never moves, so its step stays 0.
    for (const auto& c : { Case { 0.0, 0 }, Case { 0.5, 17 }, Case { 1.0 / 35.0 - 1e-9, 0 }, Case { 1.0 / 35.0 + 1e-9, 1 }, Case { 1.0, 35 } })
    {
        level->shown = c.value;
        mappings().timerCallback();
        ASSERT_EQ (mappings().GetValueSteps().size(), 2u);
        EXPECT_EQ (mappings().GetValueSteps()[0], c.step) << c.value;
        EXPECT_EQ (mappings().GetValueSteps()[1], 0);
    }

    // The bar: 2 pixels at the left, yellow up to the step, the bottom 2 pixels dark grey.
    level->shown = 0.5;
    mappings().timerCallback();
    const auto image = paintCell (mappings(), 0, 1, 130);
    // Step 17 in a row 36 pixels high: y = 18 is yellow and y = 16 is still unpainted, so the bar
    // grows from the bottom. At y = 35 the dark grey line covers it, and x = 2 is the first column
    // beside the bar.
    EXPECT_EQ (image.getPixelAt (0, 36 - 17 - 1).getARGB(), 0xffffff00u);
    EXPECT_EQ (image.getPixelAt (1, 30).getARGB(), 0xffffff00u);
    EXPECT_EQ (image.getPixelAt (0, 36 - 17 - 3).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 35).getARGB(), 0xff555555u);
    EXPECT_EQ (image.getPixelAt (2, 30).getAlpha(), 0) << "2 pixels wide";

    // A controller moves the control, the timer the bar.
    level->shown = 0.0;
    // The three calls stand for three stages: the message is matched, the pending work moves the
    // control, and the timer reads the control's value into a step. Controller value 127 is the
    // full range, hence step 35.
    ASSERT_TRUE (mappings().OnMIDIMessage (juce::MidiMessage::controllerEvent (1, 7, 127)));
    mappings().DeliverAudioThreadWork();
    mappings().timerCallback();
    EXPECT_EQ (mappings().GetValueSteps()[0], 35);
}

TEST_F (ControllerTable, HeaderClicksSortTheListItself)
{
    auto* alpha = control ("alpha");
    auto* beta = control ("Beta");
    auto* gamma = control ("gamma");
    mapController (*beta, 1, 0.0, 1.0, 0.5);
    mapController (*alpha, 2, 0.0, 1.0, -0.5);
    mapKey (*gamma, 'g');
    mapController (*alpha, 3, 0.0, 1.0, 0.0);
    auto& page = midiPage();
    auto& header = page.controllerTable->getHeader();

    struct Step { int column; juce::StringArray order; };
    const Step steps[] = {
        { 1, { "gamma", "Beta", "alpha", "alpha" } },   // first click: Z to A, ignoring case
        { 1, { "alpha", "alpha", "Beta", "gamma" } },   // second: A to Z; equal names keep their order
        { 4, { "alpha", "alpha", "Beta", "gamma" } },   // Min and Max keep the order
        { 5, { "alpha", "alpha", "Beta", "gamma" } },
        { 6, { "alpha", "alpha", "gamma", "Beta" } },   // Curve: the most negative first
    };

    for (const auto& step : steps)
    {
        // Imitates clicks on the header: a click on the column already sorted by turns the
        // direction round, and a click on another column starts forwards.
        const bool again = header.getSortColumnId() == step.column;
        header.setSortColumnId (step.column, again ? ! header.isSortedForwards() : true);
        // The header reports a new order through the message loop. Both column and direction are
        // awaited, because on the second click of the same column the manager's column already
        // matches and the wait would end before the list is sorted.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return mappings().sortColumnId == step.column
                                                     && mappings().sortForwards == header.isSortedForwards(); }));
        EXPECT_EQ (names(), step.order) << step.column;
        EXPECT_EQ (mappings().sortColumnId, step.column);
    }

    // The two "alpha" rows cannot be told apart by name, so their curves show that they stand in
    // the right order.
    EXPECT_EQ (mappings().GetMappingData (0).curve, -0.5);
    EXPECT_EQ (mappings().GetMappingData (1).curve, 0.0);

    // The matching follows the new order, and an empty or one-row list is left alone.
    EXPECT_TRUE (mappings().OnMIDIMessage (juce::MidiMessage::controllerEvent (1, 2, 127)));
    rack->controlMappingManager->UnlearnAll();
    mappings().sortOrderChanged (1, true);
    EXPECT_EQ (mappings().GetNumMappings(), 0);
}

TEST_F (ControllerTable, ALeftClickFlashesTheControlAndARightClickOpensItsTableMenu)
{
    auto* level = control ("level");
    mapController (*level, 7);
    midiPage();
    auto* row = tab->controllerTable.get();

    ScriptedMenu menu;
    ScopedMenuPresenter presenter (menu);
    const juce::Point<float> at (10, 10);

    mappings().cellClicked (0, 2, display_test::mouseEvent (*row, at, juce::ModifierKeys::leftButtonModifier, at));
    // Checked before any message is pumped: the flash starts by making the control invisible, and
    // the animator then needs the message loop to fade it in.
    EXPECT_EQ (level->getAlpha(), 0.0f);
    EXPECT_TRUE (juce::Desktop::getInstance().getAnimator().isAnimating (level));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return level->getAlpha() == 1.0f; }, 10000)) << "faded in over 250 ms";
    EXPECT_EQ (menu.menusShown, 0);

    // The control's own menu opens where the click was (its table form is the interface's).
    const auto screen = display_test::mouseEvent (*row, at, juce::ModifierKeys::rightButtonModifier, at).getScreenPosition();
    mappings().cellClicked (0, 1, display_test::mouseEvent (*row, at, juce::ModifierKeys::rightButtonModifier, at));
    EXPECT_EQ (menu.menusShown, 1);
    EXPECT_EQ (menu.target.getPosition(), screen);
}

TEST_F (ControllerTable, ARowWhoseModuleIsGoneShowsNoNameAndIgnoresClicks)
{
    auto* level = control ("level");
    mapController (*level, 7);
    midiPage();

    // Takes the control off its module but leaves the mapping in the list, so row 0 still exists
    // while its control can no longer be found. The alpha is set to 1 next so that a flash would
    // be noticed.
    module->RemoveZephrinComponent (level);
    level->setAlpha (1.0f);

    ScriptedMenu menu;
    ScopedMenuPresenter presenter (menu);
    const juce::Point<float> at (10, 10);

    for (auto mods : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier })
        mappings().cellClicked (0, 1, display_test::mouseEvent (*tab->controllerTable, at, mods, at));

    EXPECT_EQ (menu.menusShown, 0);
    EXPECT_EQ (level->getAlpha(), 1.0f);
    EXPECT_EQ (mappings().getCellText (nullptr, 1), juce::String());
    EXPECT_EQ (mappings().getCellTooltip (0, 1), juce::String());
    // The control goes back to its module, so the fixture is taken down in its usual state.
    module->AddZephrinComponent (level);
}

//==============================================================================
TEST_F (ControllerTable, MinAndMaxKnobsEditTheirOwnRowsMapping)
{
    // Both rows map the same control, one by controller and one by key, and so share its id. An
    // edit that looked the mapping up by control alone could change the wrong row, which the
    // checks on both mappings would reveal.
    auto* level = control ("level");
    mapController (*level, 7, 0.0, 1.0);
    mapKey (*level, 'q');
    midiPage();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return tab->controllerTable->getNumRows() == 2; }));

    auto* firstMin = cell<ControlKnobContainer> (0, ControlMappingManager::minColumn);
    auto* secondMax = cell<ControlKnobContainer> (1, ControlMappingManager::maxColumn);
    ASSERT_NE (firstMin, nullptr);
    ASSERT_NE (secondMax, nullptr);
    EXPECT_EQ (firstMin->knob.getName(), juce::String ("min"));
    EXPECT_EQ (secondMax->knob.getName(), juce::String ("max"));
    EXPECT_EQ ((int) firstMin->knob.getProperties()["id"], (int) level->zephrinID);

    // Typed per cent: the mapping takes it at once, with no undo step.
    rack->undoManager.clearUndoHistory();
    // The typed number is in per cent while the mapping keeps a fraction, so 25 is stored as 0.25.
    firstMin->knob.UserEditComponentValue (25.0, "25");
    EXPECT_EQ (mappings().GetMappingData (0).min, 0.25) << "the earlier row's own mapping";
    EXPECT_EQ (mappings().GetMappingData (1).min, 0.0) << "not the control's last mapping";
    EXPECT_FALSE (rack->undoManager.canUndo());

    secondMax->knob.UserEditComponentValue (50.0, "50");
    EXPECT_EQ (mappings().GetMappingData (1).max, 0.5);
    EXPECT_EQ (mappings().GetMappingData (0).max, 1.0);
    EXPECT_EQ (secondMax->knob.GetTooltipText(), juce::String ("max: 50.0%"));

    // Hostile typing stays within 0 to 1.
    struct Case { double typed; double min; };

    // Typed values are limited after the division by 100: 150 becomes 1.5 and then 1.0, and -20
    // becomes 0.0. Knob and mapping must agree on the result.
    for (const auto& c : { Case { 1e9, 1.0 }, Case { -20.0, 0.0 }, Case { 150.0, 1.0 }, Case { 0.0, 0.0 } })
    {
        firstMin->knob.UserEditComponentValue (c.typed, juce::String (c.typed));
        EXPECT_EQ (mappings().GetMappingData (0).min, c.min) << c.typed;
        EXPECT_EQ (firstMin->knob.getValue(), c.min) << c.typed;
    }

    // A refresh writes each row's own values back.
    tab->controllerTable->updateContent();
    EXPECT_EQ (cell<ControlKnobContainer> (1, ControlMappingManager::maxColumn)->knob.getValue(), 0.5);
}

TEST_F (ControllerTable, AKnobDragIsOneUndoStepAndADragBackIsNone)
{
    auto* level = control ("level");
    mapController (*level, 7, 0.0, 1.0);
    midiPage();
    tab->controllerTable->updateContent();
    auto* min = cell<ControlKnobContainer> (0, ControlMappingManager::minColumn);
    ASSERT_NE (min, nullptr);
    auto& knob = min->knob;
    rack->undoManager.clearUndoHistory();

    // Performs a whole gesture from press to release. A negative dy moves up, which raises the
    // value; the release carries no button.
    auto drag = [&knob] (float dy)
    {
        const juce::Point<float> from (13, 13);
        const auto to = from.translated (0, dy);
        knob.mouseDown (display_test::mouseEvent (knob, from, juce::ModifierKeys::leftButtonModifier, from));
        knob.mouseDrag (display_test::mouseEvent (knob, to, juce::ModifierKeys::leftButtonModifier, from, 1, true));
        knob.mouseUp (display_test::mouseEvent (knob, to, {}, from, 1, true));
    };

    drag (-100.0f);
    const double moved = knob.getValue();
    ASSERT_GT (moved, 0.0);
    EXPECT_EQ (mappings().GetMappingData (0).min, moved);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("Mapped MIDI Control Changed"));

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (mappings().GetMappingData (0).min, 0.0);
    EXPECT_FALSE (rack->undoManager.canUndo()) << "one step";
    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (mappings().GetMappingData (0).min, moved);

    // Out and back within one drag changes nothing that needs recording.
    rack->undoManager.clearUndoHistory();
    // Puts knob and mapping back to 0 with a synchronous notification, so the drag below starts
    // from a known value. It follows the clearing of the history, so it must not record a step
    // itself.
    knob.setValue (0.0, juce::sendNotificationSync);
    const juce::Point<float> from (13, 13);
    knob.mouseDown (display_test::mouseEvent (knob, from, juce::ModifierKeys::leftButtonModifier, from));
    knob.mouseDrag (display_test::mouseEvent (knob, from.translated (0, -100), juce::ModifierKeys::leftButtonModifier, from, 1, true));
    knob.mouseDrag (display_test::mouseEvent (knob, from, juce::ModifierKeys::leftButtonModifier, from, 1, true));
    knob.mouseUp (display_test::mouseEvent (knob, from, {}, from, 1, true));
    EXPECT_EQ (knob.getValue(), 0.0);
    EXPECT_FALSE (rack->undoManager.canUndo());

    // In learn mode the knobs change no mapping.
    mappings().SetLearnMode (true, 0);
    knob.UserEditComponentValue (30.0, "30");
    EXPECT_EQ (mappings().GetMappingData (0).min, 0.0);
    mappings().SetLearnMode (false, 0);
}

TEST_F (ControllerTable, TheKnobMenuReturnsToTheDefaultOnlyWhenAway)
{
    auto* level = control ("level");
    mapController (*level, 7, 0.3, 1.0);
    midiPage();
    tab->controllerTable->updateContent();
    auto* min = cell<ControlKnobContainer> (0, ControlMappingManager::minColumn);
    ASSERT_NE (min, nullptr);
    auto& knob = min->knob;
    EXPECT_EQ (knob.getValue(), 0.3);

    // The widget's own menu opens first and is dismissed; the knob's follows.
    ScriptedMenu menu;
    // Each right click opens two menus, so the count tells them apart: at an odd count the first
    // menu is dismissed with 0, at an even count the knob's own menu gets its default item chosen.
    // This works as long as each click starts from an even count.
    menu.whileMenuOpen = [&menu] { menu.choice = menu.menusShown % 2 == 0 ? ControllerMinMaxKnob::returnToDefaultItem : 0; };
    ScopedMenuPresenter presenter (menu);
    const juce::Point<float> at (13, 13);
    knob.mouseDown (display_test::mouseEvent (knob, at, juce::ModifierKeys::rightButtonModifier, at));
    knob.mouseUp (display_test::mouseEvent (knob, at, juce::ModifierKeys::rightButtonModifier, at));

    ASSERT_EQ (menu.menusShown, 2);
    juce::StringArray items;
    juce::Array<bool> enabled;

    for (juce::PopupMenu::MenuItemIterator it (menu.shown); it.next();)
    {
        items.add (it.getItem().text);
        enabled.add (it.getItem().isEnabled);
    }

    EXPECT_EQ (items, juce::StringArray ({ "Edit Value", "Return To Default Value" }));
    EXPECT_EQ (enabled, juce::Array<bool> ({ true, true }));
    EXPECT_EQ (knob.getValue(), 0.0);
    EXPECT_EQ (mappings().GetMappingData (0).min, 0.0) << "through the table, the mapping";

    // At the default the item is off; a right press that moved opens no menu of the knob's.
    const int before = menu.menusShown;
    knob.mouseDown (display_test::mouseEvent (knob, at, juce::ModifierKeys::rightButtonModifier, at));
    knob.mouseUp (display_test::mouseEvent (knob, at, juce::ModifierKeys::rightButtonModifier, at));
    ASSERT_EQ (menu.menusShown, before + 2);
    // The iterator has to be advanced twice to reach the second item, "Return To Default Value".
    // It is disabled now because the knob already stands at 0.
    juce::PopupMenu::MenuItemIterator last (menu.shown);
    ASSERT_TRUE (last.next());
    ASSERT_TRUE (last.next());
    EXPECT_FALSE (last.getItem().isEnabled);

    const int afterStill = menu.menusShown;
    knob.mouseDown (display_test::mouseEvent (knob, at, juce::ModifierKeys::rightButtonModifier, at));
    // The release lies 8 pixels from the press and is marked as dragged, so it does not count as a
    // right click and the menu count stays as it was.
    knob.mouseUp (display_test::mouseEvent (knob, at.translated (8, 0), juce::ModifierKeys::rightButtonModifier, at, 1, true));
    EXPECT_EQ (menu.menusShown, afterStill);
}

TEST_F (ControllerTable, CurveEditorValuesTextsAndOneStepPerEdit)
{
    struct Typed { double value; const char* text; double result; };
    // The result is 0.5 - percent / 200 for "exp" and 0.5 + percent / 200 for "log": "30 exp"
    // gives 0.35 and "30 log" gives 0.65. Without a word the sign decides, so -30 acts as log.
    // With a word the sign is ignored, and "-500 EXP" is held at 100 and gives 0. Case and the
    // word's position do not matter, and "lin" gives 0.5 whatever the number.
    const Typed typed[] = {
        { 30.0, "30 exp", 0.35 }, { 30.0, "30 log", 0.65 }, { -30.0, "-30", 0.65 }, { 30.0, "30", 0.35 },
        { 77.0, "lin", 0.5 },     { 0.0, "0 exp", 0.5 },    { 120.0, "120", 0.0 },  { -500.0, "-500 EXP", 0.0 },
        { 500.0, "Log 500", 1.0 },
    };

    for (const auto& c : typed)
        EXPECT_NEAR (MyCurveControl::ValueForTypedText (c.value, c.text), c.result, 1e-12) << c.text;

    struct Shown { double value; const char* text; };

    // The text reverses the typed conversion: (0.5 - 0.35) * 200 = 30 gives "+30.0% (Exp)", and
    // values above the middle come out negative as Log.
    for (const auto& c : { Shown { 0.5, "Linear" }, Shown { 0.35, "+30.0% (Exp)" }, Shown { 0.25, "+50.0% (Exp)" },
                           Shown { 0.75, "-50.0% (Log)" } })
    {
        MyCurveControl curve (&objects);
        curve.controlPointEditType = 1;
        curve.SetComponentValue (c.value, false, false);
        EXPECT_EQ (curve.GetTooltipText(), juce::String (c.text)) << c.value;
    }

    auto* level = control ("level");
    mapController (*level, 7, 0.0, 1.0, -0.5);
    midiPage();
    tab->controllerTable->updateContent();
    auto* container = cell<CellContainer> (0, ControlMappingManager::curveColumn);
    ASSERT_NE (container, nullptr);
    auto* curve = dynamic_cast<MyCurveControl*> (container->content.get());
    ASSERT_NE (curve, nullptr);
    EXPECT_EQ (curve->getWidth(), 41);
    EXPECT_EQ (curve->getHeight(), 29);
    // The editor keeps the curve, which runs from -1 to 1, as a point from 0 to 1: (-0.5 + 1) / 2
    // = 0.25. In the same way the typed "30 exp" becomes the point 0.35 and the curve 2 * 0.35 - 1
    // = -0.3 below.
    EXPECT_EQ (curve->controlPoint1, juce::Point<float> (0.25f, 0.25f));
    EXPECT_EQ (curve->controlPointEditType, 1);
    rack->undoManager.clearUndoHistory();

    // A typed value is one step.
    curve->UserEditComponentValue (30.0, "30 exp");
    // The undo step is recorded later, from the message loop, so the test waits for it before
    // reading the mapping.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rack->undoManager.canUndo(); }));
    EXPECT_NEAR (mappings().GetMappingData (0).curve, -0.3, 1e-6);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("Mapped MIDI Control Changed"));
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_NEAR (mappings().GetMappingData (0).curve, -0.5, 1e-6);
    EXPECT_FALSE (rack->undoManager.canUndo());

    // A drag changes the curve as it goes and is one step once released.
    tab->controllerTable->updateContent();
    const juce::Point<float> from (20, 14);
    curve->mouseDown (display_test::mouseEvent (*curve, from, juce::ModifierKeys::leftButtonModifier, from));

    // Distances count from the press, not from the previous move, so the last move alone decides
    // the result: 40 pixels up raise the curve by 0.4, from -0.5 to -0.1. Pumping after each move
    // gives a step recorded too early the chance to appear.
    for (float dy : { -10.0f, -20.0f, -40.0f })
    {
        curve->mouseDrag (display_test::mouseEvent (*curve, from.translated (0, dy), juce::ModifierKeys::leftButtonModifier, from, 1, true));
        pumpMessages (20);
    }

    EXPECT_FALSE (rack->undoManager.canUndo()) << "nothing while the button is down";
    EXPECT_NEAR (mappings().GetMappingData (0).curve, -0.1, 1e-5);
    curve->mouseUp (display_test::mouseEvent (*curve, from.translated (0, -40), {}, from, 1, true));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rack->undoManager.canUndo(); }));
    // Waits a little longer after the first step has appeared, so that a second one arriving late
    // would be caught by the canUndo() check after the undo.
    pumpMessages (50);
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_NEAR (mappings().GetMappingData (0).curve, -0.5, 1e-5);
    EXPECT_FALSE (rack->undoManager.canUndo()) << "one step";
}

TEST_F (ControllerTable, AThousandRowsScrollAndSortWhileControllersArrive)
{
    std::vector<QuietControl*> controls;

    for (int i = 0; i < 10; ++i)
        controls.push_back (control ("c" + juce::String (i)));

    // Each of the ten controls gets a hundred mappings, and the curves repeat seven values from
    // -0.5 to about 0.36, so sorting meets many equal keys.
    for (int i = 0; i < 1000; ++i)
        mapController (*controls[(size_t) (i % 10)], i % 128, 0.0, 1.0, (double) (i % 7) / 7.0 - 0.5);

    auto& page = midiPage (300, 500);
    page.controllerTable->updateContent();

    std::atomic<bool> stop { false };
    // Plays the audio thread: it does nothing but pass in controller messages, while sorting,
    // delivery of the pending work, the timer and painting stay on the test's own thread. The flag
    // is atomic because both threads use it.
    std::thread audio ([this, &stop]
    {
        for (int n = 0; ! stop; ++n)
            mappings().OnMIDIMessage (juce::MidiMessage::controllerEvent (1, n % 128, n % 128));
    });

    juce::Image image (juce::Image::ARGB, 300, 500, true);

    for (int round = 0; round < 20; ++round)
    {
        // The rounds go through columns 1 to 6 and alternate the direction. As both follow the
        // round number, odd columns are sorted forwards and even ones backwards. The row to scroll
        // to moves on by 97 each time and wraps at 1000.
        mappings().sortOrderChanged (1 + round % 6, round % 2 == 0);
        mappings().DeliverAudioThreadWork();
        mappings().timerCallback();
        page.controllerTable->scrollToEnsureRowIsOnscreen ((round * 97) % 1000);
        page.controllerTable->updateContent();
        juce::Graphics g (image);
        page.paintEntireComponent (g, false);
    }

    // The thread must be joined before the results are read, and also before it goes out of scope,
    // since destroying a running std::thread ends the program.
    stop = true;
    audio.join();
    EXPECT_EQ (mappings().GetNumMappings(), 1000);
    EXPECT_EQ (mappings().GetValueSteps().size(), 1000u);
}

TEST_F (ControllerTable, ContactSheetOfTheMidiPage)
{
    const char* names[] = { "Cutoff", "Resonance", "Drive", "Level" };
    std::vector<QuietControl*> controls;

    for (auto* n : names)
    {
        controls.push_back (control (n));
        controls.back()->displayName = n;
    }

    mapController (*controls[0], 74, 0.1, 0.9, -0.6);
    mapController (*controls[1], 71, 0.0, 0.5, 0.4);
    mapKey (*controls[2], 'd');
    mapController (*controls[3], 7);

    auto* perform = rack->performModule.get();
    ASSERT_NE (perform, nullptr);
    auto* performKnob = control ("PerformKnob1", perform);
    auto data = dataOf (*performKnob, *perform);
    data.kind = ZephrinMapping::midiKind;
    data.midiMessage = juce::MidiMessage::controllerEvent (1, 1, 0);
    mappings().AddMapping (data);

    controls[0]->shown = 0.8;
    controls[1]->shown = 0.3;
    controls[3]->shown = 1.0;
    auto& page = midiPage (460, 300);
    // Computes the bar steps from the values set above; the picture would otherwise show the bars
    // as they were before.
    mappings().timerCallback();
    page.controllerTable->updateContent();
    page.controllerTable->selectRow (1);

    const auto image = page.createComponentSnapshot (page.getLocalBounds());
    const auto file = juce::File (ZEPHRIN_TEST_ARTEFACTS).getChildFile ("controller-table.png");
    file.getParentDirectory().createDirectory();
    // A JUCE FileOutputStream appends to an existing file, so a picture left from an earlier run
    // has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

TEST_F (ControllerTable, TheTooltipNamesTheModuleClassAndWhereItStands)
{
    installModuleProduct ("zephrintest/filters/LowPass", "lowpass");
    installModuleProduct ("zephrintest/filters/HighPass", "highpass");
    auto* cabinet = addCabinet();
    // The index counts from 0 and the tooltip from 1, so index 3 reads "Cabinet 4". LowPass is
    // placed after HighPass in that cabinet and so is "Module 2".
    ASSERT_EQ (rack->cabinetList.indexOf (cabinet), 3) << "after the two built-in cabinets and the fixture's";
    auto* high = putJava (cabinet, 0, "zephrintest/filters/HighPass");
    auto* low = putJava (cabinet, 200, "zephrintest/filters/LowPass");
    ASSERT_NE (high, nullptr);
    ASSERT_NE (low, nullptr);

    auto widget = std::make_unique<QuietControl> (&objects, "cutoff");
    low->addAndMakeVisible (widget.get());
    low->AddZephrinComponent (widget.get());
    auto data = dataOf (*widget, *low);
    data.kind = ZephrinMapping::keyKind;
    data.keyCode = 'x';
    mappings().AddMapping (data);

    // The first three columns show text and carry the tooltip; the other three hold the Min, Max
    // and Curve editors and give none.
    for (int column : { 1, 2, 3 })
        EXPECT_EQ (mappings().getCellTooltip (0, column), juce::String ("LowPass [Cabinet 4 Module 2]")) << column;

    for (int column : { 4, 5, 6 })
        EXPECT_EQ (mappings().getCellTooltip (0, column), juce::String()) << column;

    EXPECT_EQ (mappings().getCellTooltip (1, 1), juce::String()) << "past the end";

    // A native module is no Java module: no tooltip.
    mapKey (*control ("level"), 'l');
    EXPECT_EQ (mappings().getCellTooltip (1, 1), juce::String());

    // The widget belongs to this test and is destroyed on return, so the module must drop its
    // pointer first. The JUCE destructor takes it off its parent component by itself.
    low->RemoveZephrinComponent (widget.get());
}

/*
 * Drives note tapes the way a user does, through the mouse, the text editor and the right-click
 * menu, and checks the result on the module and in the rack's undo history. Most tests add tapes
 * without an undo step, so whatever then appears in the history comes from the action under test.
 * Undo and redo may replace tape objects, so later checks find a tape by its id or compare state
 * strings instead of using old pointers. Parameterised suites cover drags, menu choices and
 * loading from a tree.
 */
#include "NoteTapeFixture.h"

#include "rack/ModuleTapeUndo.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

TEST_F (NoteTapeTest, ANewTapeIsAsWideAsANarrowModuleAndNinetyOtherwise)
{
    // The module is 60 wide, less than the usual 90, so the tape takes the module's width.
    auto narrow = put (cabinet, 300, 60);
    auto* small = narrow->AddModuleNote ({}, { 0, 0 }, false, false);
    auto* wide = module->AddModuleNote ("hello", { 500, 500 }, false, false);

    EXPECT_EQ (small->getBounds(), juce::Rectangle<int> (0, 0, 60, 19));
    EXPECT_EQ (small->label.getText(), "Edit Me");
    EXPECT_EQ (small->styleName, "Duvora Voz");
    // The requested position 500, 500 is pulled inside: x becomes 200 - 90 = 110, and y becomes
    // 341, which puts the bottom of the 19 pixel tape at 360.
    EXPECT_EQ (wide->getBounds(), juce::Rectangle<int> (110, 341, 90, 19));
    EXPECT_GT (wide->tapeID, small->tapeID);
    EXPECT_TRUE (wide->isAlwaysOnTop());
}

// One drag. The start and expected rectangles are in module coordinates, while grab is a point
// inside the tape and picks the zone: left end, middle or right end.
struct TapeDragCase
{
    const char* name;
    juce::Rectangle<int> start;
    juce::Point<int> grab;
    juce::Point<int> offset;
    juce::Rectangle<int> expected;
};

// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo (const TapeDragCase& c, std::ostream* os)  { *os << c.name; }

class NoteTapeDrag : public NoteTapeTest, public ::testing::WithParamInterface<TapeDragCase>
{
};

TEST_P (NoteTapeDrag, MovesAndStretchesInsideTheModule)
{
    const auto c = GetParam();
    auto* tape = module->AddModuleNote ("x", { 0, 0 }, false, false);
    // Placed directly, so the starting bounds leave no undo step of their own.
    tape->setBounds (c.start);
    // Undo re-creates the tape: after it only the id finds it.
    const int id = tape->tapeID;
    // Counts actions already in the open transaction and any earlier undoable step, so the check
    // below stays right even if history existed before the drag.
    const int stepsBefore = rack->undoManager.getNumActionsInCurrentTransaction() + (rack->undoManager.canUndo() ? 1 : 0);

    drag (*tape, c.grab, c.offset);

    EXPECT_EQ (tape->getBounds(), c.expected);
    // A drag that ends where it began must not add a step, so the undo part runs only for cases
    // whose bounds change.
    const bool moved = c.expected != c.start;
    EXPECT_EQ (rack->undoManager.canUndo(), moved || stepsBefore > 0);

    if (moved)
    {
        EXPECT_EQ (rack->undoManager.getUndoDescription(), "Edit Label");
        rack->undoManager.undo();
        auto* restored = module->FindModuleNote (id);
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->getBounds(), c.start);
    }
}

// With a width of 90, x 86 grabs the right end, x 2 the left end and x 40 the middle. Dragging the
// right end by -80 would leave 10, so the width stops at 40; by +200 it stops at 200 - 50 = 150.
// The left end pulled from 20 by -50 pins at 0 and the fixed right edge at 110 gives width 110.
// Pushed by +80, x reaches 100 and the width is held at 40, so there the right edge moves to 140.
INSTANTIATE_TEST_SUITE_P (Cases, NoteTapeDrag, ::testing::Values (
    TapeDragCase { "right end to the left stops at forty", { 50, 50, 90, 19 }, { 86, 5 }, { -80, 0 }, { 50, 50, 40, 19 } },
    TapeDragCase { "right end beyond the module stops at its edge", { 50, 50, 90, 19 }, { 86, 5 }, { 200, 3 }, { 50, 50, 150, 19 } },
    TapeDragCase { "left end past the module edge pins x at zero", { 20, 50, 90, 19 }, { 2, 5 }, { -50, 0 }, { 0, 50, 110, 19 } },
    TapeDragCase { "left end to the right keeps forty", { 20, 50, 90, 19 }, { 2, 5 }, { 80, 0 }, { 100, 50, 40, 19 } },
    TapeDragCase { "move partly outside comes back inside", { 50, 50, 90, 19 }, { 40, 5 }, { 200, 400 }, { 110, 341, 90, 19 } },
    TapeDragCase { "move to the top left", { 50, 50, 90, 19 }, { 40, 5 }, { -70, -80 }, { 0, 0, 90, 19 } },
    TapeDragCase { "dropped where it started", { 50, 50, 90, 19 }, { 40, 5 }, { 0, 0 }, { 50, 50, 90, 19 } }), CaseName());

// hitTest does more than answer: it also stores the zone in dragZone, which is why the fixture's
// drag calls it before mouseDown. The first five pixels give 2, the last five 3 and those between
// 1.
TEST_F (NoteTapeTest, TheZoneFollowsThePointer)
{
    auto* tape = module->AddModuleNote ("x", { 0, 0 }, false, false);
    const std::pair<int, int> cases[] { { 0, 2 }, { 4, 2 }, { 5, 1 }, { 84, 1 }, { 85, 3 }, { 89, 3 } };

    for (auto [x, zone] : cases)
    {
        EXPECT_TRUE (tape->hitTest (x, 5)) << x;
        EXPECT_EQ (tape->dragZone, zone) << x;
    }

    // The tape is 19 high, so y 19 is the first row below it; a miss must also reset the zone.
    EXPECT_FALSE (tape->hitTest (40, 19));
    EXPECT_EQ (tape->dragZone, 0);
}

TEST_F (NoteTapeTest, TypingWidensTheTapeAndACommitIsOneUndoStep)
{
    auto* tape = module->AddModuleNote ("ab", { 10, 10 }, false, false);
    const auto start = tape->GetTapeStuff();
    const int id = tape->tapeID;
    tape->ShowEditor();
    auto* editor = tape->label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // Without keyboard focus the label commits the typed text at once and deletes its editor:
    // the editor is not touched after typing.
    const auto editorFont = editor->getFont();

    const juce::String longText ("a much longer note than before");
    editor->setText (longText, true);
    // The editor announces its text change through a posted message, so the loop has to run before
    // the width is read.
    pumpMessages (30);
    // The wanted width is the text width rounded up plus 20, capped at the 190 pixels between the
    // tape's x of 10 and the module's right edge.
    const int expectedWidth = (int) std::ceil (editorFont.getStringWidthFloat (longText)) + 20;
    EXPECT_EQ (tape->getWidth(), juce::jmin (expectedWidth, 200 - 10));

    // Passing false keeps the typed text rather than discarding it; if the label has already
    // closed its editor, the call does nothing.
    tape->label.hideEditor (false);
    EXPECT_EQ (tape->label.getText(), longText);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Edit Label");

    rack->undoManager.undo();
    auto* restored = module->FindModuleNote (id);
    ASSERT_NE (restored, nullptr);
    // The whole state is compared, so one undo has to take back both the new text and the
    // widening.
    EXPECT_EQ (restored->GetTapeStuff(), start);

    rack->undoManager.redo();
    EXPECT_EQ (module->FindModuleNote (id)->label.getText(), longText);
}

TEST_F (NoteTapeTest, CommittingTheSameTextRecordsNothing)
{
    auto* tape = module->AddModuleNote ("same", { 10, 10 }, false, false);
    tape->ShowEditor();
    tape->label.hideEditor (false);

    // The tape was added without undo, so an empty history proves that the unchanged commit
    // recorded nothing.
    EXPECT_FALSE (rack->undoManager.canUndo());
}

struct TapeMenuCase
{
    const char* name;
    int choice;
};

void PrintTo (const TapeMenuCase& c, std::ostream* os)  { *os << c.name; }

class NoteTapeMenu : public NoteTapeTest, public ::testing::WithParamInterface<TapeMenuCase>
{
};

// Compares the tapes before the choice, after it, after undo and after redo, which works equally
// for removals and style changes.
TEST_P (NoteTapeMenu, EachChoiceIsUndoneAndRedone)
{
    const auto c = GetParam();
    ScriptedMenu menus;
    // Declared after the scripted menu and so destroyed before it; keep this order.
    ScopedMenuPresenter scoped (menus);

    auto* first = module->AddModuleNote ("one", { 0, 0 }, false, false);
    module->AddModuleNote ("two", { 0, 40 }, false, false);
    const auto ids = tapeIDs();
    // Puts id, bounds, style and text in one string per tape, so a difference in any of them shows
    // up.
    auto stateOf = [this]
    {
        juce::StringArray states;

        for (auto* tape : module->noteTapes)
            states.add (juce::String (tape->tapeID) + " " + tape->GetTapeStuff().bounds.toString() + " "
                        + tape->styleName + " " + tape->label.getText());

        return states;
    };
    const auto before = stateOf();

    // The choice may delete this tape, so the pointer is not used again below.
    chooseFromMenu (*first, c.choice, menus);
    ASSERT_EQ (menus.menusShown, 1);
    const auto after = stateOf();
    // Stops here if the choice had no effect, since the undo and redo checks would then prove
    // nothing.
    ASSERT_NE (after, before);

    rack->undoManager.undo();
    auto undone = stateOf();
    // A removed tape may come back at another place in the list, so both sides are sorted and only
    // the contents count.
    undone.sort (false);
    auto sortedBefore = before;
    sortedBefore.sort (false);
    EXPECT_EQ (undone, sortedBefore);

    rack->undoManager.redo();
    auto redone = stateOf();
    redone.sort (false);
    auto sortedAfter = after;
    sortedAfter.sort (false);
    EXPECT_EQ (redone, sortedAfter);
    EXPECT_EQ (tapeIDs().size() <= ids.size(), true);
}

// Style items are numbered from kFirstStyleId in list order, so an offset of 7 is the eighth
// style, "Tape Cream".
INSTANTIATE_TEST_SUITE_P (Cases, NoteTapeMenu, ::testing::Values (
    TapeMenuCase { "Remove", ModuleNoteTape::kMenuRemove },
    TapeMenuCase { "Remove All", ModuleNoteTape::kMenuRemoveAll },
    TapeMenuCase { "Color Tape Cream", ModuleNoteTape::kFirstStyleId + 7 },
    TapeMenuCase { "Color Dynamo Black", ModuleNoteTape::kFirstStyleId }), CaseName());

TEST_F (NoteTapeTest, TheColorMenuTicksTheStyleAndSetsTheRackStyle)
{
    ScriptedMenu menus;
    ScopedMenuPresenter scoped (menus);
    auto* tape = module->AddModuleNote ("x", { 0, 0 }, false, false);

    chooseFromMenu (*tape, ModuleNoteTape::kFirstStyleId + 5, menus);
    EXPECT_EQ (tape->styleName, "Tape Black");
    EXPECT_EQ (rack->moduleNoteStyle, "Tape Black");
    EXPECT_FALSE (tape->mouseOver);

    // The current style again: nothing recorded.
    rack->undoManager.clearUndoHistory();
    chooseFromMenu (*tape, ModuleNoteTape::kFirstStyleId + 5, menus);
    EXPECT_FALSE (rack->undoManager.canUndo());

    juce::Array<int> ticked;
    juce::StringArray names;

    // Passing true makes the iterator enter submenus as well. The menu inspected is the one from
    // the second click, opened when the style was already "Tape Black".
    for (juce::PopupMenu::MenuItemIterator it (menus.shown, true); it.next();)
    {
        if (it.getItem().isTicked)
            ticked.add (it.getItem().itemID);

        if (it.getItem().itemID >= ModuleNoteTape::kFirstStyleId)
            names.add (it.getItem().text);
    }

    EXPECT_EQ (ticked, juce::Array<int> { ModuleNoteTape::kFirstStyleId + 5 });
    EXPECT_EQ (names, juce::StringArray ({ "Dynamo Black", "Dynamo Blue", "Dynamo Green", "Duvora Voz", "Dynamo Yellow",
                                           "Tape Black", "Tape Gray", "Tape Cream", "Tape White" }));

    // A tape added with undo takes the rack's style.
    EXPECT_EQ (module->AddModuleNote ({}, { 0, 0 }, true, false)->styleName, "Tape Black");
}

TEST_F (NoteTapeTest, EditFromTheMenuOpensTheEditor)
{
    ScriptedMenu menus;
    ScopedMenuPresenter scoped (menus);
    auto* tape = module->AddModuleNote ("x", { 0, 0 }, false, false);

    chooseFromMenu (*tape, ModuleNoteTape::kMenuEdit, menus);
    EXPECT_TRUE (tape->label.isBeingEdited());
}

TEST_F (NoteTapeTest, RemovingFromItsOwnMenuTouchesNothingOfTheDeletedTape)
{
    // Built with AddressSanitizer, any touch of the deleted tape after its menu fails here.
    ScriptedMenu menus;
    ScopedMenuPresenter scoped (menus);

    // Here the menu belongs to the only tape; further down, removing all deletes the clicked tape
    // along with its neighbour.
    auto* one = module->AddModuleNote ("one", { 0, 0 }, false, false);
    chooseFromMenu (*one, ModuleNoteTape::kMenuRemove, menus);
    EXPECT_TRUE (module->noteTapes.isEmpty());

    module->AddModuleNote ("two", { 0, 0 }, false, false);
    auto* three = module->AddModuleNote ("three", { 0, 30 }, false, false);
    chooseFromMenu (*three, ModuleNoteTape::kMenuRemoveAll, menus);
    EXPECT_TRUE (module->noteTapes.isEmpty());
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Remove Labels");

    rack->undoManager.undo();
    // Only "two" and "three" return: the earlier removal of "one" is a separate step.
    EXPECT_EQ (module->noteTapes.size(), 2);
}

TEST_F (NoteTapeTest, AddWithUndoIsAnAddLabelStepThatKeepsTheTapeID)
{
    auto* tape = module->AddModuleNote ({}, { 400, 5 }, true, true);
    // Kept from before the undo, because redo must bring the tape back under the same id for other
    // undo records to find it. The requested x of 400 ends up at 110, as for any 90 wide tape in
    // this module.
    const int id = tape->tapeID;
    EXPECT_TRUE (tape->label.isBeingEdited());
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Add Label");

    rack->undoManager.undo();
    EXPECT_TRUE (module->noteTapes.isEmpty());

    rack->undoManager.redo();
    ASSERT_NE (module->FindModuleNote (id), nullptr);
    EXPECT_EQ (module->FindModuleNote (id)->getBounds(), juce::Rectangle<int> (110, 5, 90, 19));
}

TEST_F (NoteTapeTest, AnUndoRecordOfAGoneModuleDoesNothingAndSucceeds)
{
    // A fresh random id matches no module. Both calls must still report success, because JUCE's
    // undo manager clears its history when an undo or redo step reports failure.
    ModuleTapeUndo record (&objects, false, ModuleTapeUndo::kAdd, juce::Uuid().toString(), 5, {}, {});
    EXPECT_TRUE (record.perform());
    EXPECT_TRUE (record.undo());
}

// One stored tape. A null style or bounds means the property is not written at all, which differs
// from the empty string used in the last case.
struct TapeLoadCase
{
    const char* name;
    const char* style;
    const char* bounds;
    const char* expectedStyle;
    juce::Rectangle<int> expectedBounds;
};

void PrintTo (const TapeLoadCase& c, std::ostream* os)  { *os << c.name; }

class NoteTapeLoad : public NoteTapeTest, public ::testing::WithParamInterface<TapeLoadCase>
{
};

TEST_P (NoteTapeLoad, ReadsStyleAndBoundsWithDefaults)
{
    const auto c = GetParam();
    juce::ValueTree node ("note0");
    node.setProperty ("text", "hi", nullptr);

    if (c.style != nullptr)
        node.setProperty ("style", c.style, nullptr);

    if (c.bounds != nullptr)
        node.setProperty ("bounds", c.bounds, nullptr);

    // Built directly instead of through AddModuleNote, so only the loading itself is tested.
    ModuleNoteTape tape (module, {});
    tape.LoadFromPresetTree (node);
    EXPECT_EQ (tape.styleName, c.expectedStyle);
    EXPECT_EQ (tape.getBounds(), c.expectedBounds);
    EXPECT_EQ (tape.label.getText(), "hi");
}

// An unknown style name leaves the default in place. Missing and empty bounds both end as 0, 0,
// 40, 19, the same width of 40 at which dragging stops.
INSTANTIATE_TEST_SUITE_P (Cases, NoteTapeLoad, ::testing::Values (
    TapeLoadCase { "unknown style stays Duvora Voz", "Glitter", "3 4 50 19", "Duvora Voz", { 3, 4, 50, 19 } },
    TapeLoadCase { "known style", "Tape Gray", "3 4 50 19", "Tape Gray", { 3, 4, 50, 19 } },
    TapeLoadCase { "missing bounds", "Tape Gray", nullptr, "Tape Gray", { 0, 0, 40, 19 } },
    TapeLoadCase { "empty bounds and no style", nullptr, "", "Duvora Voz", { 0, 0, 40, 19 } }), CaseName());

/*
 * Plays presses, drags and releases into a rack and checks the cables, platters, menus and undo
 * steps that result. Most tests build a Gesture in rack coordinates, then read the state of the
 * cable manager, the multi-jacks and the undo manager, and some also mix a block to hear whether
 * the signal passes. Menus do not wait for a user: the scripted presenter records the menu shown
 * and answers with a preset choice. A second fixture moves the real desktop pointer and pumps
 * messages, for behaviour that depends on time or on where the pointer is.
 */
#include "jvm/support/Gesture.h"
#include "jvm/support/MenuText.h"
#include "jvm/support/PatchTest.h"

#include "rack/Module.h"
#include "routing/BusManager.h"
#include "routing/CableMgrCableDrawer.h"
#include "support/MessageLoop.h"
#include "support/ScriptedMenu.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/PopupColorPicker.h"

// Patching by mouse: drags out of jacks and multi-jacks, quick connect, the platter and the
// jack menus, on a rack with the I/O panel and two test modules, with simulated mouse events.

namespace
{
class PatchingByMouse : public PatchTest
{
protected:
    // Places the modules side by side and cables gain to output, so that one cable from source to
    // gain makes the signal audible. That first cable is why an otherwise empty rack counts one.
    // Animations are off so that platters reach their final state at once, and the undo history is
    // cleared last so that canUndo speaks of the test's own steps.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        rack->setVisible (true);
        source = load ("SourceModule");
        gain = load ("GainModule");
        source->setTopLeftPosition (0, 0);
        gain->setTopLeftPosition (200, 0);
        ASSERT_NE (connect (subJack (gain, "Out"), subJack (io, "Output 2L")), nullptr);
        cables->localCableSettings.bDoJackPlatterAnimations = false;
        cables->randomCableColor = false;
        rack->undoManager.clearUndoHistory();
    }

    /** The centre of a component in rack coordinates. */
    juce::Point<float> centreOf (juce::Component* c) const
    {
        return rack->getLocalPoint (c, c->getLocalBounds().getCentre()).toFloat();
    }

    /** A press on the multi-jack, a drag through a point 20 pixels on, and a release at the end. */
    void dragBetween (ZephrinMultiJack* from, juce::Point<float> to, juce::ModifierKeys mods = {})
    {
        // The 20 pixels lie past the 3 at which a drag starts and the 10 at which jacks dim.
        // Without that point, a drop back on the starting place would be a click and not a drag.
        Gesture gesture (*rack, *from, centreOf (from), mods);
        gesture.dragTo (centreOf (from) + juce::Point<float> (20.0f, 0.0f));
        gesture.dragTo (to);
        gesture.releaseAt (to);
    }

    /** A point inside the user cabinet that no module covers. */
    juce::Point<float> emptySpace() const
    {
        return rack->getLocalPoint (cabinet, juce::Point<int> (cabinet->getWidth() - 5, cabinet->getHeight() / 2)).toFloat();
    }

    // Takes the two ends in either order, because which end is first depends on how the cable was
    // made. A cable with a loose end joins nothing.
    bool joins (Cable* cable, ZephrinMultiJack* a, ZephrinMultiJack* b) const
    {
        auto* j1 = cable->getJack1 (true);
        auto* j2 = cable->getJack2 (true);
        return j1 != nullptr && j2 != nullptr && ((j1->GetMultiJack() == a && j2->GetMultiJack() == b)
                                                  || (j1->GetMultiJack() == b && j2->GetMultiJack() == a));
    }

    /** A move of the mouse without buttons over a component, at a point of its own. */
    static juce::MouseEvent moveOn (juce::Component& c, juce::Point<float> local)
    {
        // The position doubles as the press position, and click count 0 with no drag flag marks a
        // plain move.
        return { juce::Desktop::getInstance().getMainMouseSource(), local, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                 juce::Time::getCurrentTime(), local, juce::Time::getCurrentTime(), 0, false };
    }

    // Counts and does not just search, so tests can tell two parallel cables from one.
    int cablesBetween (ZephrinMultiJack* a, ZephrinMultiJack* b) const
    {
        int n = 0;

        for (auto* cable : cables->cables)
            n += joins (cable, a, b) ? 1 : 0;

        return n;
    }

    /** The colour picker of each menu from now on chooses that colour. */
    void pickColour (juce::Colour colour)
    {
        // Runs later, when a menu opens, so the colour is captured by value. The search includes
        // submenus, since the picker sits inside one. The hook stays in place until it is
        // replaced.
        presenter.whileMenuOpen = [this, colour]
        {
            for (juce::PopupMenu::MenuItemIterator it (presenter.shown, true); it.next();)
                if (auto* picker = dynamic_cast<PopupColorPicker*> (it.getItem().customComponent.get()))
                    picker->picker.chosenColour = colour;
        };
    }

    // Must stay declared before scoped, which is built from it and destroyed first.
    ScriptedMenu presenter;
    ScopedMenuPresenter scoped { presenter };
    JavaModule* source = nullptr;
    JavaModule* gain = nullptr;
};

//==============================================================================
TEST_F (PatchingByMouse, DragFromAFreeOutputToAFreeInputIsOneConnectStep)
{
    // The gain is already cabled to the output but has no input yet, so the path is silent.
    ASSERT_TRUE (isSilent (mix (128)));

    dragBetween (multiJack (source, "Out"), centreOf (multiJack (gain, "In")));

    ASSERT_EQ (cablesBetween (multiJack (source, "Out"), multiJack (gain, "In")), 1);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Connect Cable");
    EXPECT_TRUE (carriesHalfRamp (mix (128))) << "the signal reaches the I/O panel";
    EXPECT_EQ (cables->draggedCable.get(), nullptr);

    // One undo must both remove the cable and empty the history; a second step would show in
    // canUndo.
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (cablesBetween (multiJack (source, "Out"), multiJack (gain, "In")), 0);
    EXPECT_FALSE (rack->undoManager.canUndo()) << "one step";
    EXPECT_TRUE (isSilent (mix (128)));
}

TEST_F (PatchingByMouse, TheRackScrollsItselfOnlyWhileACableIsDragged)
{
    auto* from = multiJack (source, "Out");
    Gesture gesture (*rack, *from, centreOf (from), {});
    // A press alone does not start the timer that scrolls the rack; the drag does, and the release
    // stops it.
    EXPECT_FALSE (rack->isTimerRunning());

    gesture.dragTo (centreOf (from) + juce::Point<float> (20.0f, 0.0f));
    EXPECT_TRUE (rack->isTimerRunning());

    gesture.releaseAt (emptySpace());
    EXPECT_FALSE (rack->isTimerRunning());
}

TEST_F (PatchingByMouse, ADragIntoEmptySpaceLeavesNoCableAndNoStep)
{
    dragBetween (multiJack (source, "Out"), emptySpace());

    // The one cable left is the fixture's from gain to output.
    EXPECT_EQ (cables->cables.size(), 1);
    EXPECT_FALSE (rack->undoManager.canUndo());
    EXPECT_EQ (presenter.alertSounds, 0);
}

struct DropCase
{
    const char* name;
    /** Set up the target and answer where to drop. */
    int target;
    // Whether a cable already sits on the pressed jack, so that the press takes it up and does not
    // start a new one.
    bool pickedUp;
    // True where an existing cable is lost: removing it changes the patch and must be undoable. A
    // new cable that found no jack leaves no trace.
    bool stepExpected;
};

// Unscoped, so that its values convert to the int in DropCase.
enum Targets
{
    nothing,
    incompatible,
    disabledByModule,
    openPlatter
};

// Goes through four kinds of target, first with a new cable and then with a picked-up one. The
// cable has to vanish in all eight cases, and the undo history is what tells the two groups apart.
TEST_F (PatchingByMouse, DropsThatReachNoJackRemoveTheCable)
{
    const DropCase cases[] = {
        { "new cable on nothing", nothing, false, false },
        { "new cable on an incompatible jack", incompatible, false, false },
        { "new cable on a disabled multi-jack", disabledByModule, false, false },
        { "new cable on an open platter", openPlatter, false, false },
        { "picked-up cable on nothing", nothing, true, true },
        { "picked-up cable on an incompatible jack", incompatible, true, true },
        { "picked-up cable on a disabled multi-jack", disabledByModule, true, true },
        { "picked-up cable on an open platter", openPlatter, true, true },
    };

    auto* from = multiJack (source, "Out");
    auto* in = multiJack (gain, "In");
    auto* out = multiJack (gain, "Out");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Also removes the fixture's cable, so that the expected number of cables after the drop
        // is exactly zero.
        cables->DeleteAll();

        if (c.pickedUp)
            ASSERT_NE (connect (from->GetJack (0), multiJack (io, "Output 1L")->GetJack (0)), nullptr);

        // Comes after the connection above, so the history holds at most what the gesture adds.
        rack->undoManager.clearUndoHistory();
        juce::Point<float> drop = emptySpace();

        // The held end decides: the source's output for a new cable, the panel's input for a picked-up one.
        if (c.target == incompatible)
            drop = centreOf (c.pickedUp ? in : out);

        if (c.target == disabledByModule)
        {
            in->setEnabled (false);
            drop = centreOf (in);
        }

        if (c.target == openPlatter)
        {
            // An open platter takes drops on its sub-jacks, not on itself, so a drop at its centre
            // finds no jack.
            in->AnimateToPlatter (false);
            drop = centreOf (in);
        }

        // One drag step only, so nothing is dimmed: the target itself refuses.
        Gesture gesture (*rack, *from, centreOf (from), {});
        gesture.dragTo (drop);
        gesture.releaseAt (drop);

        EXPECT_TRUE (cables->cables.isEmpty());
        EXPECT_EQ (rack->undoManager.canUndo(), c.stepExpected);

        if (c.stepExpected)
        {
            // Undo has to bring back one cable, the one that was cabled to the panel before the
            // gesture.
            ASSERT_TRUE (rack->undoManager.undo());
            EXPECT_EQ (cables->cables.size(), 1) << "undo puts the picked-up cable back";
        }

        // The multi-jack is shared by all cases, so it is enabled and closed again before the next
        // one.
        in->setEnabled (true);

        if (in->platterOpen)
            in->ClosePlatter();
    }
}

TEST_F (PatchingByMouse, PickingUpByTheFirstEndAndDroppingBackReconnectsWithoutAStep)
{
    auto* from = multiJack (source, "Out");
    auto* cable = connect (from->GetJack (0), multiJack (gain, "In")->GetJack (0));
    ASSERT_NE (cable, nullptr);
    // The id is kept, not the pointer, because the question afterwards is whether a cable with
    // this identity still exists.
    const auto id = cable->zephrinID;

    dragBetween (from, centreOf (from));

    EXPECT_NE (cables->GetCable (id), nullptr) << "the same cable";
    // The end returns to the sub-jack it came from, so the patch is as before and there is nothing
    // to undo.
    EXPECT_EQ (from->GetJack (0)->cableId, id);
    EXPECT_FALSE (rack->undoManager.canUndo());
}

// The counterpart to the test above: taken up by its second end, the old cable is deleted and the
// drop makes a new one with another id, which leaves an undo step although the same jacks are
// joined.
TEST_F (PatchingByMouse, PickingUpByTheSecondEndAndDroppingBackIsRemovalAndNewConnection)
{
    auto* in = multiJack (gain, "In");
    auto* cable = connect (multiJack (source, "Out")->GetJack (0), in->GetJack (0));
    ASSERT_NE (cable, nullptr);
    const auto id = cable->zephrinID;

    dragBetween (in, centreOf (in));

    EXPECT_EQ (cables->GetCable (id), nullptr) << "a new cable";
    EXPECT_EQ (cablesBetween (multiJack (source, "Out"), in), 1);
    EXPECT_NE (in->GetJack (0)->cableId, 0u) << "the first free sub-jack";
    ASSERT_TRUE (rack->undoManager.canUndo());
    EXPECT_TRUE (carriesHalfRamp (mix (128)));
}

TEST_F (PatchingByMouse, ADropOnAPlugggedSubJackReplacesItsCableAsAStep)
{
    auto* in = multiJack (gain, "In");
    auto* other = connect (multiJack (source, "Out")->GetJack (0), in->GetJack (0));
    ASSERT_NE (other, nullptr);
    // Taken before the gesture, as the cable itself is gone after the drop.
    const auto otherId = other->zephrinID;
    // With the platter open the sub-jacks lie apart, so the drop can aim at the occupied one and
    // not at the multi-jack as a whole.
    in->AnimateToPlatter (false);
    ASSERT_TRUE (in->GetJack (0)->isVisible());

    dragBetween (multiJack (io, "Input 1L"), centreOf (in->GetJack (0)));

    EXPECT_EQ (cables->GetCable (otherId), nullptr) << "the cable there went";
    EXPECT_EQ (cablesBetween (multiJack (io, "Input 1L"), in), 1);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Connect Cable");

    // Removing the old cable and connecting the new one form a single step: one undo swaps them
    // back.
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (cablesBetween (multiJack (source, "Out"), in), 1) << "undo brings the replaced cable back";
    EXPECT_EQ (cablesBetween (multiJack (io, "Input 1L"), in), 0);
}

TEST_F (PatchingByMouse, ShiftCarriesEveryCableOfAMultiJack)
{
    auto* out = multiJack (source, "Out");
    auto* in = multiJack (gain, "In");
    ASSERT_NE (connect (out->GetJack (0), in->GetJack (0)), nullptr);
    ASSERT_NE (connect (out->GetJack (1), in->GetJack (1)), nullptr);
    // Another output, as the carried cables still hang on inputs. The fixture's cable on this
    // multi-jack goes to the panel, so it is not part of the count below.
    auto* target = multiJack (gain, "Out");

    dragBetween (out, centreOf (target), juce::ModifierKeys::shiftModifier);

    EXPECT_EQ (cablesBetween (target, in), 2) << "both cables moved to the drop point";
    EXPECT_EQ (out->CountCabledJacks(), 0);
    EXPECT_FALSE (out->platterOpen) << "shift takes the cables instead of opening";
}

TEST_F (PatchingByMouse, AMultiJackWithoutAFreeSubJackAlertsAndOpens)
{
    auto* in = multiJack (gain, "In");
    // Off while the sub-jacks fill up, because the loop reads GetNumJacks on each turn and growth
    // would keep it from reaching a full multi-jack.
    cables->multiJacksAutoSizeOn = false;

    for (int i = 0; i < in->GetNumJacks(); ++i)
        ASSERT_NE (connect (multiJack (source, "Out")->GetJack (i), in->GetJack (i)), nullptr);

    cables->multiJacksAutoSizeOn = true;
    // Automatic growth is on again, but without this method no sub-jack can be added, so the drop
    // finds the multi-jack full.
    in->addJackMethod = nullptr;
    const auto before = cables->cables.size();

    dragBetween (multiJack (io, "Input 1L"), centreOf (in));

    EXPECT_EQ (presenter.alertSounds, 1);
    EXPECT_TRUE (in->platterOpen);
    EXPECT_EQ (cables->cables.size(), before) << "the new cable went";
}

//==============================================================================
TEST_F (PatchingByMouse, AMultiJackDragStartsAtThreePixels)
{
    // Two pixels are still a click and three are a drag, so the limit itself counts as dragging.
    // The press point stays the same for both distances.
    auto* out = multiJack (source, "Out");
    const auto start = centreOf (out);

    for (const auto distance : { 2.0f, 3.0f })
    {
        Gesture gesture (*rack, *out, start, {});
        gesture.dragTo (start + juce::Point<float> (distance, 0.0f));
        EXPECT_EQ (cables->draggedCable != nullptr, distance >= 3.0f) << distance;
        gesture.releaseAt (start + juce::Point<float> (distance, 0.0f));

        // A release without a drag is a click, which opens the platter.
        if (out->platterOpen)
            out->ClosePlatter();
    }
}

TEST_F (PatchingByMouse, JacksDimOnlyPastTenPixelsAndOthersStayDisabled)
{
    auto* out = multiJack (source, "Out");
    auto* incompatibleOut = multiJack (gain, "Out");
    auto* compatibleIn = multiJack (gain, "In");
    auto* disabledElsewhere = multiJack (io, "Output 1L");
    // Switched off by the test and not by the drag. The drag must leave disabledForDrag clear
    // here, or the release would wrongly enable the multi-jack again.
    disabledElsewhere->setEnabled (false);
    const auto start = centreOf (out);

    Gesture gesture (*rack, *out, start, {});
    // The distance is rounded before it is compared with 10: 10.4 becomes 10 and dims nothing,
    // 10.6 becomes 11 and dims the jacks that do not fit.
    gesture.dragTo (start + juce::Point<float> (5.0f, 0.0f));
    gesture.dragTo (start + juce::Point<float> (10.4f, 0.0f));
    EXPECT_TRUE (incompatibleOut->isEnabled()) << "10.4 rounds to 10";

    gesture.dragTo (start + juce::Point<float> (10.6f, 0.0f));
    EXPECT_FALSE (incompatibleOut->isEnabled()) << "10.6 rounds to 11";
    EXPECT_TRUE (compatibleIn->isEnabled());
    EXPECT_FALSE (disabledElsewhere->disabledForDrag);

    gesture.releaseAt (emptySpace());
    EXPECT_TRUE (incompatibleOut->isEnabled());
    EXPECT_FALSE (disabledElsewhere->isEnabled()) << "disabled by something else, it stays so";
}

TEST_F (PatchingByMouse, ADraggedEndWithinTenPixelsSnapsToTheCentre)
{
    auto* out = multiJack (source, "Out");
    auto* in = multiJack (gain, "In");
    // In the cable manager's coordinates, the space in which end2Point is compared below.
    const auto centre = cables->getLocalPoint (in, juce::Point<float> (in->getWidth() * 0.5f, in->getHeight() * 0.5f));

    struct Case
    {
        float dx;
        bool snaps;
    };

    // The snapping range includes its lower edge and leaves out its upper one: -10 snaps, 10 does
    // not.
    for (const auto c : { Case { 9.5f, true }, Case { -10.0f, true }, Case { 10.0f, false } })
    {
        Gesture gesture (*rack, *out, centreOf (out), {});
        gesture.dragTo (centreOf (out) + juce::Point<float> (20.0f, 0.0f));
        const auto at = centre + juce::Point<float> (c.dx, 0.0f);
        // Gesture works in rack coordinates, so the point is converted back.
        gesture.dragTo (rack->getLocalPoint (cables, at));

        auto* cable = cables->draggedCable.get();
        ASSERT_NE (cable, nullptr);
        // A snapped end lands half a pixel beyond the centre: on a jack whose centre is at 15, the
        // end is at 15.5. An end that does not snap stays exactly at the mouse.
        const auto expected = c.snaps ? centre + juce::Point<float> (0.5f, 0.5f) : at;
        EXPECT_EQ (cable->end2Point, expected) << c.dx;
        // Let go in empty space, so the dragged cable is dropped and the next case starts without
        // it.
        gesture.releaseAt (emptySpace());
    }
}

//==============================================================================
TEST_F (PatchingByMouse, QuickConnectJoinsMidiJacksInOneStepUntilCtrlIsReleased)
{
    // Named for their role inside the rack: the panel's MIDI In delivers signal to the modules and
    // so acts as an output, and its MIDI Out takes signal in.
    auto* midiOut = multiJack (io, "MIDI In");
    auto* midiIn = multiJack (io, "MIDI Out");
    // JUCE's commandModifier is the Ctrl key on Windows and Linux and the Command key on macOS.
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::commandModifier);

    // A press and a release on the spot with the key held starts the mode from this jack and
    // disables the jacks that cannot be its partner.
    Gesture (*rack, *midiOut, centreOf (midiOut), ctrl).releaseAt (centreOf (midiOut));
    EXPECT_TRUE (cables->IsQuickConnectMode());
    EXPECT_FALSE (multiJack (gain, "In")->isEnabled()) << "only partners stay lit";

    // Clicking the same partner twice gives two parallel cables, as the mode goes on after a
    // connection.
    Gesture (*rack, *midiIn, centreOf (midiIn), ctrl).releaseAt (centreOf (midiIn));
    Gesture (*rack, *midiIn, centreOf (midiIn), ctrl).releaseAt (centreOf (midiIn));
    EXPECT_EQ (cablesBetween (midiOut, midiIn), 2);

    // An incompatible click is ignored without a sound.
    auto* audioIn = multiJack (gain, "In");
    Gesture (*rack, *audioIn, centreOf (audioIn), ctrl).releaseAt (centreOf (audioIn));
    EXPECT_EQ (cablesBetween (midiOut, midiIn), 2);
    EXPECT_EQ (presenter.alertSounds, 0);

    // Stands for letting go of the key: empty modifiers end the mode, and the jacks it had
    // disabled must be enabled again.
    midiIn->modifierKeysChanged ({});
    EXPECT_FALSE (cables->IsQuickConnectMode());

    for (auto* jack : cables->jacks)
        if (auto* holder = jack->GetMultiJack())
            EXPECT_TRUE (holder->isEnabled()) << holder->name;

    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Connect Cable");
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (cablesBetween (midiOut, midiIn), 0) << "both cables were one step";
}

//==============================================================================
struct PlatterCase
{
    const char* name;
    int subJacks;
    // Top left corner of the closed multi-jack, in rack coordinates, as is the expected area of
    // the open platter.
    juce::Point<int> at;
    juce::Rectangle<int> expected;
};

// The platter is centred on the closed multi-jack and then pushed inside the rack. At 100 with a
// size of 30 the centre is 115, so a width of 114 starts at 58 and one of 70 at 80. At 5 the
// centre is 20 and the start would be -15, which becomes 0. At w - 40 it would be w - 60, ten
// pixels over the edge, which becomes w - 70.
TEST_F (PatchingByMouse, PlatterTargetsFollowTheRingSizeAndTheRackEdges)
{
    auto* holder = multiJack (gain, "In");
    // Keeps the number of sub-jacks in the test's hands, since the platter's size follows from it.
    cables->multiJacksAutoSizeOn = false;

    while (holder->GetNumJacks() < 12)
        ASSERT_NE (holder->AddNewJack (false), nullptr);

    const auto w = rack->getWidth();
    const auto h = rack->getHeight();
    const PlatterCase cases[] = {
        { "twelve", 12, { 100, 100 }, { 58, 58, 114, 114 } },
        { "seven", 7, { 100, 100 }, { 80, 80, 70, 70 } },
        { "left and top edges", 7, { 5, 5 }, { 0, 0, 70, 70 } },
        { "right and bottom edges", 7, { w - 40, h - 40 }, { w - 70, h - 70, 70, 70 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Sub-jacks are only taken away here, so the cases must be listed from the largest number
        // to the smallest.
        while (holder->GetNumJacks() > c.subJacks)
            holder->RemoveJack (holder->GetJack (holder->GetNumJacks() - 1)->zephrinID, false);

        // The multi-jack is a child of the module while closed, so the rack position is converted
        // to the module's coordinates.
        holder->setBounds (juce::Rectangle<int> (30, 30) + gain->getLocalPoint (rack.get(), c.at));

        // The expected areas hold for sub-jacks of 20 pixels, so the size is fixed before the
        // platter opens.
        for (int i = 0; i < holder->GetNumJacks(); ++i)
            holder->GetJack (i)->setSize (20, 20);

        holder->AnimateToPlatter (false);
        EXPECT_EQ (holder->animTo, c.expected);
        EXPECT_EQ (holder->getBounds(), c.expected) << "final bounds in the first frame";
        // Opening moves the component from the module to the rack, and closing moves it back. Code
        // that reads its bounds has to know which parent they refer to.
        EXPECT_EQ (holder->getParentComponent(), rack.get());

        holder->ClosePlatter();
        EXPECT_EQ (holder->getParentComponent(), gain) << "back in the module at once";
        EXPECT_EQ (rack->getLocalArea (gain, holder->getBounds()).getPosition(), c.at);
    }
}

TEST_F (PatchingByMouse, ASubJackWhosePartnerIsLeftTakesTheLeftSlot)
{
    auto* holder = multiJack (gain, "In");
    auto* partner = multiJack (source, "Out");
    cables->multiJacksAutoSizeOn = false;

    // Leaves at most four sub-jacks, so that slots are few and the one to the left is unambiguous.
    while (holder->GetNumJacks() > 4)
        holder->RemoveJack (holder->GetJack (holder->GetNumJacks() - 1)->zephrinID, false);

    // The partner straight to the left, at the same height.
    const auto holderAt = rack->getLocalPoint (gain, holder->getPosition());
    const auto partnerAt = rack->getLocalPoint (source, partner->getPosition());
    ASSERT_LT (partnerAt.x, holderAt.x);
    // Moves the partner to the holder's height, keeping its x, so that the direction between them
    // is exactly to the left.
    partner->setTopLeftPosition (source->getLocalPoint (rack.get(), juce::Point<int> (partnerAt.x, holderAt.y)));
    // Uses the last sub-jack, index 3, so that ending up in slot 2 shows that the partner's
    // direction decides and not the index.
    ASSERT_NE (connect (partner->GetJack (0), holder->GetJack (3)), nullptr);

    holder->AnimateToPlatter (false);

    // Positions on the ring are top left corners. With a platter of 70 and sub-jacks of 20, cx and
    // the radius are both 25, so the left slot is at x 0 and y 25.
    const auto jw = holder->GetJack (0)->getWidth();
    const auto cx = holder->getWidth() / 2 - jw / 2;
    const auto radius = juce::jmax (1, holder->getWidth() / 2 - jw / 2);
    EXPECT_EQ (holder->GetJack (3)->getPosition(), juce::Point<int> (cx - radius, holder->getHeight() / 2 - jw / 2)) << "slot 2";
}

//==============================================================================
TEST_F (PatchingByMouse, JackMenusOfferColourAndDisconnectionByCables)
{
    auto* in = multiJack (gain, "In");
    auto* sub = in->GetJack (0);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    // The event goes straight to the sub-jack, although the platter is closed and the point is the
    // multi-jack's centre. That gives the menu for a single cable.
    Gesture (*rack, *sub, centreOf (in), right).releaseAt (centreOf (in));
    EXPECT_EQ (describeMenu (presenter.shown), "Set Global Cable Color-{}, Disconnect Cable-");

    // A multi-jack's menu goes on with its bus items.
    const juce::String busItems (", ---, Assign To Mono Bus{Off*, ---, Add New Bus...}, Convert Bus To Cables-");
    Gesture (*rack, *in, centreOf (in), right).releaseAt (centreOf (in));
    EXPECT_EQ (describeMenu (presenter.shown), "Set Global Cable Color-{}, Disconnect Cables-" + busItems);

    // With a cable in place the same menus change: the colour item now concerns that cable and not
    // the global colour, and the mark after the disconnect item is gone.
    ASSERT_NE (connect (multiJack (source, "Out")->GetJack (0), sub), nullptr);
    Gesture (*rack, *sub, centreOf (in), right).releaseAt (centreOf (in));
    EXPECT_EQ (describeMenu (presenter.shown), "Set Cable Color{}, Disconnect Cable");

    Gesture (*rack, *in, centreOf (in), right).releaseAt (centreOf (in));
    EXPECT_EQ (describeMenu (presenter.shown), "Set Cable Color{}, Disconnect Cables" + busItems);
}

TEST_F (PatchingByMouse, AMultiJackMenuJoinsABusAsOneStep)
{
    BusManager::_TBusInfo lead;
    lead.channel = 3;
    lead.name = "Lead";
    lead.busType = 0;
    // The bus must exist before the menu opens, as the menu lists it by channel and name.
    ASSERT_TRUE (rack->busManager->EditBus (0, 3, lead, false));

    auto* in = multiJack (gain, "In");
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // The item's id is the base plus the channel, so base + 3 picks channel 3.
    presenter.choice = ZephrinMultiJack::busMenuBase + 3;

    Gesture (*rack, *in, centreOf (in), right).releaseAt (centreOf (in));
    EXPECT_TRUE (describeMenu (presenter.shown).contains ("3 (Lead)")) << describeMenu (presenter.shown);
    EXPECT_EQ (in->busChannel, 3);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Set Bus");

    // Undo leads back to channel 0, which stands for no bus.
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (in->busChannel, 0);
}

TEST_F (PatchingByMouse, ARecolourIsOneStepAndTheGlobalColourOnlyReachesNewCables)
{
    auto* in = multiJack (gain, "In");
    auto* cable = connect (multiJack (source, "Out")->GetJack (0), in->GetJack (0));
    ASSERT_NE (cable, nullptr);
    const auto before = cable->GetColor();
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // Item 1 is the colour entry. The colour itself comes from the picker, which the hook fills in
    // while the menu is open.
    presenter.choice = 1;
    pickColour (juce::Colours::red);

    Gesture (*rack, *in, centreOf (in), right).releaseAt (centreOf (in));
    EXPECT_EQ (cable->GetColor(), juce::Colours::red);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Set Cable Color");
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (cable->GetColor(), before);
    EXPECT_FALSE (rack->undoManager.canUndo());

    pickColour (juce::Colours::blue);
    // Has no cable, so its colour entry sets the global colour.
    auto* free = multiJack (io, "Output 1L");
    Gesture (*rack, *free, centreOf (free), right).releaseAt (centreOf (free));
    EXPECT_EQ (cable->GetColor(), before) << "an existing cable keeps its colour";
    EXPECT_FALSE (cables->randomCableColor);
    // CableColor is what a new cable would get, so the choice is checked without connecting one.
    EXPECT_EQ (cables->CableColor(), juce::Colours::blue) << "new cables take it";
}

TEST_F (PatchingByMouse, DisconnectingEightSubJacksIsOneStepThatUndoRestores)
{
    auto* in = multiJack (gain, "In");
    auto* out = multiJack (source, "Out");

    // The outputs fill up from index 0, so the number of cabled ones is also the index of the next
    // free one: 0 on the first turn, 7 on the last.
    for (int i = 0; i < 8; ++i)
        ASSERT_NE (connect (out->GetJack (out->CountCabledJacks()), in->GetNextEmptyJack()), nullptr);

    ASSERT_EQ (in->CountCabledJacks(), 8);
    rack->undoManager.clearUndoHistory();
    // Item 2 is the disconnect entry; on a multi-jack it covers all cabled sub-jacks.
    presenter.choice = 2;

    Gesture (*rack, *in, centreOf (in), juce::ModifierKeys::rightButtonModifier).releaseAt (centreOf (in));
    EXPECT_EQ (in->CountCabledJacks(), 0);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Disconnect Cables");

    // A single undo has to restore all eight cables and leave the history empty.
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (cablesBetween (out, in), 8);
    EXPECT_FALSE (rack->undoManager.canUndo()) << "one step";
}

//==============================================================================
TEST_F (PatchingByMouse, TheHoveredJacksCablesAndTheModuleUnderTheMouseAreTracked)
{
    auto* in = multiJack (gain, "In");
    auto* sub = in->GetJack (0);
    ASSERT_NE (connect (multiJack (source, "Out")->GetJack (0), sub), nullptr);

    // The move is over the multi-jack as a whole, which passes the hover on to a sub-jack that has
    // a cable.
    in->mouseMove (moveOn (*in, in->getLocalBounds().getCentre().toFloat()));
    EXPECT_EQ (cables->hoverJackId, sub->zephrinID) << "the first cabled sub-jack";
    EXPECT_EQ (cables->moduleUnderMouseId, gain->zephrinID);

    // Outside the component's bounds, as for a pointer that has left. An id of 0 means that no
    // jack is hovered.
    in->mouseExit (moveOn (*in, { -50.0f, -50.0f }));
    EXPECT_EQ (cables->hoverJackId, 0u);
}
//==============================================================================
TEST_F (PatchingByMouse, APressOnTwoCablesOpensThePlatterAndShiftTakesTheFirstInstead)
{
    // The cables sit on sub-jacks 1 and 4 and leave 0 free, so that the first cabled sub-jack is
    // not simply the first one.
    auto* in = multiJack (gain, "In");
    auto* out = multiJack (source, "Out");
    ASSERT_NE (connect (out->GetJack (0), in->GetJack (1)), nullptr);
    ASSERT_NE (connect (out->GetJack (1), in->GetJack (4)), nullptr);

    Gesture press (*rack, *in, centreOf (in), {});
    EXPECT_TRUE (in->platterOpen) << "open at the press";
    // The platter was opened by this same press, so the release must not count as the click that
    // closes it.
    press.releaseAt (centreOf (in));
    EXPECT_TRUE (in->platterOpen) << "the release leaves it open";
    in->ClosePlatter();

    // Shift skips the opening and goes straight to a sub-jack, ready to be dragged.
    Gesture shifted (*rack, *in, centreOf (in), juce::ModifierKeys::shiftModifier);
    EXPECT_FALSE (in->platterOpen);
    EXPECT_EQ (in->pressedJack.get(), in->GetJack (1)) << "the first cabled sub-jack";
    shifted.releaseAt (centreOf (in));
}

TEST_F (PatchingByMouse, ClicksAndDoubleClicksToggleThePlatterExceptWhileItMoves)
{
    auto* in = multiJack (gain, "In");
    // Computes the centre anew on each click, because the multi-jack changes its bounds and its
    // parent when it opens or closes.
    const auto click = [&]
    {
        Gesture gesture (*rack, *in, centreOf (in), {});
        gesture.releaseAt (centreOf (in));
    };

    click();
    EXPECT_TRUE (in->platterOpen) << "a click opens";
    click();
    EXPECT_FALSE (in->platterOpen) << "a click on the platter closes";

    // Pressed but not released, so it does not open the platter by itself; it serves to make the
    // events for the double clicks.
    Gesture twice (*rack, *in, centreOf (in), {});
    in->mouseDoubleClick (twice.event (in->getLocalBounds().getCentre().toFloat(), {}, false));
    EXPECT_TRUE (in->platterOpen) << "a double click opens";
    in->mouseDoubleClick (twice.event (in->getLocalBounds().getCentre().toFloat(), {}, false));
    EXPECT_FALSE (in->platterOpen) << "and closes";

    // With animations on, the platter stays in its moving state after the call, and in that state
    // clicks and double clicks must leave it alone.
    cables->localCableSettings.bDoJackPlatterAnimations = true;
    in->AnimateToPlatter (false);
    ASSERT_TRUE (in->animating);
    click();
    EXPECT_TRUE (in->platterOpen) << "no toggle while it opens";
    in->mouseDoubleClick (twice.event (in->getLocalBounds().getCentre().toFloat(), {}, false));
    EXPECT_TRUE (in->platterOpen);
}

TEST_F (PatchingByMouse, ALongTouchCountsAsTheMenuGesture)
{
    struct Case
    {
        const char* name;
        int flags;
        bool touch;
        int moved;
        juce::int64 heldMs;
        bool menu;
    };

    // A touch counts from exactly 1000 ms, so 999 is too short, and a move of 1 already rules it
    // out however long it is held. A mouse gets no such time rule: there the right button decides,
    // and neither Ctrl nor a long press replaces it.
    const Case cases[] = {
        { "right button", KeyPredicates::rightButtonFlag, false, 0, 0, true },
        { "ctrl-click", KeyPredicates::ctrlFlag | KeyPredicates::leftButtonFlag, false, 0, 2000, false },
        { "touch held a second", 0, true, 0, 1000, true },
        { "touch held less", 0, true, 0, 999, false },
        { "touch that moved", 0, true, 1, 2000, false },
        { "mouse held long", KeyPredicates::leftButtonFlag, false, 0, 2000, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KeyPredicates::isRightPress (c.flags, c.touch, c.moved, c.heldMs), c.menu) << c.name;
}

TEST_F (PatchingByMouse, AnOpenPlatterWithCablesIsDrawnAboveTheModules)
{
    auto* in = multiJack (gain, "In");
    auto* out = multiJack (source, "Out");

    for (int i = 0; i < 3; ++i)
        ASSERT_NE (connect (out->GetJack (i), in->GetJack (i)), nullptr);

    in->AnimateToPlatter (false);
    ASSERT_TRUE (in->platterOpen);

    // The open platter is a child of the rack, so its bounds are already in rack coordinates;
    // those of the source's jack are converted first. The margin of 40 is cut off at the rack's
    // edges, so the area may be smaller than the sum suggests.
    const auto area = in->getBounds().getUnion (out->getBounds().withPosition (rack->getLocalPoint (source, out->getPosition())))
                          .expanded (40)
                          .getIntersection (rack->getLocalBounds());
    const auto image = rack->createComponentSnapshot (area, true, 1.0f);
    const auto file = juce::File (ZEPHRIN_TEST_ARTEFACTS).getChildFile ("open-platter-with-cables.png");
    file.getParentDirectory().createDirectory();
    // A FileOutputStream on an existing file appends to it, so an image from an earlier run has to
    // go first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));

    // The platter's rim is drawn where the platter lies.
    const auto rim = image.getPixelAt (in->getX() - area.getX() + in->getWidth() / 2, in->getY() - area.getY() + 1);
    // The pixel lies in the middle of the platter's width, one below its top edge. At scale 1 the
    // area's origin is all that separates rack and image coordinates.
    EXPECT_GT (rim.getBrightness(), 0.3f) << rim.toDisplayString (true);
}

/** The opacity the main cable layer draws at the middle of a cable's path. */
float alphaAtMiddle (CableMgr& manager, Cable& cable)
{
    // Buffering is switched off so that the snapshot paints the present state and not a cached
    // image. One pixel at half the path's length is enough, and with the layer drawn alone its
    // alpha is the cable's opacity.
    auto& layer = *manager.cableDrawer;
    layer.setBufferedToImage (false);
    const auto middle = Cable::pointAlongPath (cable.drawnPath, cable.pathLength * 0.5f).toInt();
    const auto image = layer.createComponentSnapshot ({ middle.x, middle.y, 1, 1 }, false, 1.0f);
    return image.getPixelAt (0, 0).getFloatAlpha();
}

TEST_F (PatchingByMouse, TheHoveredJacksCablesAndTheModuleUnderTheMouseAreDrawnOverTheOthers)
{
    auto* in = multiJack (gain, "In");
    auto* cable = connect (multiJack (source, "Out")->GetJack (0), in->GetJack (0));
    ASSERT_NE (cable, nullptr);
    // The fixture's cable from gain to output. It touches neither the hovered jack nor the source
    // module, so it stays faint in both parts of the test.
    auto* other = cables->cables[0];
    ASSERT_NE (other, cable);
    // Measured before the mouse enters, so that the emphasis and the return to rest are judged
    // against this cable's own level.
    const auto resting = alphaAtMiddle (*cables, *cable);

    // Jack emphasis, the default: the hovered jack's cable at full opacity.
    in->GetJack (0)->mouseEnter (moveOn (*in->GetJack (0), { 5.0f, 5.0f }));
    EXPECT_GT (alphaAtMiddle (*cables, *cable), resting + 0.3f);
    EXPECT_LT (alphaAtMiddle (*cables, *other), 0.5f) << "the others stay faint";

    in->GetJack (0)->mouseExit (moveOn (*in->GetJack (0), { -50.0f, -50.0f }));
    EXPECT_NEAR (alphaAtMiddle (*cables, *cable), resting, 0.02f);

    // Module emphasis: the cables of the module under the mouse.
    cables->localCableSettings.TransButCurJack = false;
    // With the emphasis on modules the jack under the mouse no longer matters: the cable counts
    // because one of its ends belongs to the source.
    cables->localCableSettings.TransButCurModule = true;
    auto* sourceOut = multiJack (source, "Out");
    sourceOut->mouseMove (moveOn (*sourceOut, sourceOut->getLocalBounds().getCentre().toFloat()));
    EXPECT_EQ (cables->moduleUnderMouseId, source->zephrinID);
    EXPECT_GT (alphaAtMiddle (*cables, *cable), 0.9f);
    EXPECT_LT (alphaAtMiddle (*cables, *other), 0.5f);
}

/** Cases that read or move the desktop pointer; they hold the desktop alone. */
class PatchingPointer : public PatchingByMouse
{
protected:
    // Moves the real pointer, which JUCE places in global screen coordinates. Simulated events do
    // not do that, and some code asks the desktop where the pointer is.
    void pointerTo (juce::Point<float> rackPoint)
    {
        juce::Desktop::setMousePosition (rack->localPointToGlobal (rackPoint.toInt()));
    }
};

TEST_F (PatchingPointer, AHeldCableOpensAPlatterAfterTwoSecondsOnlyWhenItHasACable)
{
    auto* in = multiJack (gain, "In");
    auto* from = multiJack (io, "Input 1L");

    // The case without a cable comes first, because the cable made in the second one stays
    // connected.
    for (const auto cabled : { false, true })
    {
        SCOPED_TRACE (cabled ? "with a cable" : "without");

        if (cabled)
            ASSERT_NE (connect (multiJack (source, "Out")->GetJack (0), in->GetJack (0)), nullptr);

        Gesture gesture (*rack, *from, centreOf (from), {});
        gesture.dragTo (centreOf (from) + juce::Point<float> (20.0f, 0.0f));
        gesture.dragTo (centreOf (in));
        gesture.dragTo (centreOf (in) + juce::Point<float> (1.0f, 0.0f));
        pointerTo (centreOf (in));

        // The waits add up: 1500 ms is before the limit of 2000, and 800 more makes 2300, past it
        // with some room for slow timers.
        pumpMessages (1500);
        EXPECT_FALSE (in->platterOpen) << "not before two seconds";
        pumpMessages (800);
        EXPECT_EQ (in->platterOpen, cabled);

        gesture.releaseAt (emptySpace());

        if (in->platterOpen)
            in->ClosePlatter();
    }
}

TEST_F (PatchingPointer, ThePointerLeavingClosesThePlatterWithin200MsOr2200AfterTouch)
{
    auto* in = multiJack (gain, "In");
    // The corner of the rack, away from the platter, so the pointer counts as outside from the
    // start.
    pointerTo ({ 1.0f, 1.0f });

    in->AnimateToPlatter (false);
    ASSERT_TRUE (in->platterOpen);
    // Allows 60 ms beyond the 200 for the timer and the message loop.
    EXPECT_TRUE (pumpMessagesUntil ([in] { return ! in->platterOpen; }, 260));

    // Opened as if by touch: still open after 1800 ms, and closed by 2300 at the latest, which
    // brackets the limit of 2200.
    in->AnimateToPlatter (true);
    pumpMessages (1800);
    EXPECT_TRUE (in->platterOpen) << "a touch keeps it open longer";
    EXPECT_TRUE (pumpMessagesUntil ([in] { return ! in->platterOpen; }, 500));

    // With the pointer inside it stays.
    in->AnimateToPlatter (false);
    pointerTo (centreOf (in));
    // Twice the time after which a platter without the pointer closes.
    pumpMessages (400);
    EXPECT_TRUE (in->platterOpen);
    in->ClosePlatter();
}

TEST_F (PatchingPointer, ACableStepsAsideAtNineteenPixelsButNotAtTwenty)
{
    auto* cable = connect (multiJack (source, "Out")->GetJack (0), multiJack (gain, "In")->GetJack (0));
    ASSERT_NE (cable, nullptr);
    cables->localCableSettings.CablesMoveAway = true;

    // Lets the cable's movement settle, so that the path measured below is no longer changing.
    for (int i = 0; i < 200; ++i)
        cable->UpdateAnimation (true);

    const auto middle = Cable::pointAlongPath (cable->drawnPath, cable->pathLength * 0.5f).toInt();

    // The distance as the mouse logic measures it, to the path's nearest point.
    const auto measured = [cable] (juce::Point<int> p)
    {
        juce::Point<float> nearest;
        cable->drawnPath.getNearestPoint (p.toFloat(), nearest);
        const auto dx = (float) (p.x - (int) nearest.x);
        const auto dy = (float) (p.y - (int) nearest.y);
        // Cuts off fractions: offsets of 6 and 19 give 19.92 and count as 19, so nineteen covers
        // all distances just short of twenty.
        return (int) std::sqrt (dx * dx + dy * dy);
    };

    for (const auto wanted : { 19, 20 })
    {
        juce::Point<int> at;

        // Looks for a point at the wanted distance by stepping down from the middle of the cable,
        // and then to the right if that found none, as along a steep cable. The assertion below
        // catches the case where both fail.
        for (int d = 0; d < 60 && measured (at) != wanted; ++d)
            at = middle + juce::Point<int> (0, d);

        for (int d = 0; d < 60 && measured (at) != wanted; ++d)
            at = middle + juce::Point<int> (d, 0);

        ASSERT_EQ (measured (at), wanted);
        // Cleared so that the state from nineteen pixels cannot carry over into the case at
        // twenty.
        cable->avoiding = false;
        // The pointer and the event are put at the same spot, so the logic gets the same distance
        // whichever of the two it reads.
        pointerTo (rack->getLocalPoint (cables, at).toFloat());

        cables->HandleMouseMoveCableLogic (moveOn (*cables, at.toFloat()));
        EXPECT_EQ (cable->avoiding, wanted == 19) << wanted;
    }
}
} // namespace

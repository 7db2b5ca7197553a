/*
 * Drives a mapping manager with MIDI events and computer keys, then checks how two knob-like
 * controls and two toggles respond. MIDI is sent from a short-lived thread that plays the audio
 * thread. It changes a knob's heard value at once and leaves the widget's shown value, toggle
 * flips and newly learned mappings to DeliverAudioThreadWork, which the test calls on its own
 * thread. A check on shown, on a toggle or on a MIDI-learned mapping therefore has to come after
 * that call. Keys are handled directly on the test's thread and need no delivery. The later tests
 * cover undo, malformed bytes, floods, allocations, locks and a control deleted while events flow.
 */
#include "MappedControlsFixture.h"

#include "core/ZephrinConstants.h"
#include "performance/AutoParameter.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapshotManager.h"
#include "routing/IOModule.h"
#include "routing/PerformPanel.h"
#include "support/AllocationCounter.h"
#include "support/CaseName.h"
#include "support/LockCounter.h"
#include "widgets/ZephrinToggle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

// MIDI events and computer keys turned into control values through the mappings, learning them,
// and undoing what learning and unlearning did.

namespace
{
/** Runs the call on a thread of its own, as the host's audio thread calls the I/O panel. */
template <typename Call>
auto onAudioThread (Call&& call)
{
    // get() blocks until the call has finished and passes on its result or exception, so a
    // callable may capture the caller's locals by reference. It also means that whatever the call
    // wrote can be read on the next line without a race.
    return std::async (std::launch::async, std::forward<Call> (call)).get();
}

// Builds the six-byte form F0 7F device 06 command F7. The tests vary the device to show that it
// plays no part in matching, and the command to show that it does.
juce::MidiMessage mmc (int device, int command)
{
    const juce::uint8 bytes[] = { 0xf0, 0x7f, (juce::uint8) device, 0x06, (juce::uint8) command, 0xf7 };
    return juce::MidiMessage (bytes, 6);
}

/** A rack with its built-in panels and a user module holding two knob-like controls, a plain
    toggle and a toggle of a radio group. */
class MappingInput : public MappedControlsTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first because control() and attach() come from it and build
        // on its state.
        MappedControlsTest::SetUp();
        level = control ("level");
        other = control ("other");
        // The second constructor argument separates the two toggles: 0 gives the plain one, 7 puts
        // the other in a radio group.
        power = attach (std::make_unique<ZephrinToggle> (&objects, 0), "power");
        radio = attach (std::make_unique<ZephrinToggle> (&objects, 7), "radio");
    }

    /** The event as the host's audio thread hands it in; true when a mapping used it. */
    bool send (const juce::MidiMessage& message)
    {
        // The message is captured by value, so the other thread works on its own copy. Once this
        // returns, heard is up to date but shown is not.
        return onAudioThread ([this, message] { return mappings().OnMIDIMessage (message); });
    }

    /** Starts learning for the control as its context menu's "MIDI Learn" does. */
    void learnOnce (ZephrinComponent& control)
    {
        // The name is set before learning starts so that the undo step made later, when the event
        // is delivered, can carry it.
        rack->SetUndoStepName (juce::translate (UNDO_MIDI_LEARN));
        mappings().SetLearnMode (true, 0);
        // The second argument asks for a single learn: after one mapping, learn mode ends and the
        // learned event is applied to the control. ASSERT_TRUE needs a void function, and a
        // failure here leaves only this helper, not the calling test.
        ASSERT_TRUE (mappings().SetLearnControl (&control, true));
    }

    // These pointers do not own their controls. On a QuietControl, heard is the value given to the
    // module's code and starts at -1, outside the 0 to 1 range, so an untouched control can be
    // told from one set to 0. The widget's value, shown, starts at 0.
    QuietControl* level = nullptr;
    QuietControl* other = nullptr;
    ZephrinToggle* power = nullptr;
    ZephrinToggle* radio = nullptr;
};
}

//==============================================================================
TEST_F (MappingInput, AControllerMovesItsControlThroughCurveAndRange)
{
    struct Case { const char* name; double min, max, curve; int value; double expected; };
    // The expected value is min + (max - min) * shaped, where shaped is v / 127 raised to a power.
    // Curve 0 leaves it linear, curve 1 uses the power 1/2, curve 0.5 the power 1/1.5 and curve -1
    // the power 2. With value 32 and curve 1, 32 / 127 is about 0.252, its root about 0.502, and
    // the result about 0.2 + 0.6 * 0.502 = 0.501. A min above max turns the direction round
    // without special handling.
    const Case cases[] = {
        { "linear top",        0.2, 0.8,  0.0, 127, 0.8 },
        { "linear bottom",     0.2, 0.8,  0.0,   0, 0.2 },
        { "linear middle",     0.2, 0.8,  0.0,  64, 0.2 + 0.6 * 64.0 / 127.0 },
        { "curve 1 is sqrt",   0.2, 0.8,  1.0,  32, 0.2 + 0.6 * std::sqrt (32.0 / 127.0) },
        { "curve -1 squares",  0.2, 0.8, -1.0,  32, 0.2 + 0.6 * std::pow (32.0 / 127.0, 2.0) },
        { "half curve",        0.0, 1.0,  0.5,  32, std::pow (32.0 / 127.0, 1.0 / 1.5) },
        { "inverted top",      1.0, 0.0,  0.0, 127, 0.0 },
        { "inverted bottom",   1.0, 0.0,  0.0,   0, 1.0 },
    };

    for (const auto& c : cases)
    {
        // Earlier rows' mappings would otherwise still answer controller 7 and overwrite heard
        // with their own ranges.
        mappings().UnlearnAll (false);
        // The mapping is made from channel 1 and value 10 while the events arrive on channel 5, so
        // neither the channel nor the learned value may affect the result.
        map (*level, juce::MidiMessage::controllerEvent (1, 7, 10), c.min, c.max, c.curve);

        EXPECT_TRUE (send (juce::MidiMessage::controllerEvent (5, 7, c.value))) << c.name;
        EXPECT_NEAR (level->heard, c.expected, 1e-9) << c.name << ": the module's code hears it at once";
        EXPECT_NE (level->shown.load(), c.expected) << c.name << ": the widget waits for the message thread";

        mappings().DeliverAudioThreadWork();
        EXPECT_NEAR (level->shown, c.expected, 1e-9) << c.name;
        // No row expects 0.123, so the inequality check of the next row does not depend on what
        // this row left in the widget.
        level->shown = 0.123;
    }
}

TEST_F (MappingInput, EventsMatchByNoteControllerMmcCommandOrRealTimeStatusOnAnyChannel)
{
    // A row passes when the return value of OnMIDIMessage equals used. That value tells the caller
    // whether a mapping consumed the event, so a wrong match shows up here even if the control's
    // value happens to be right.
    struct Case { const char* name; juce::MidiMessage learned, incoming; bool used; };
    const Case cases[] = {
        { "note off matches a learned note on",     juce::MidiMessage::noteOn (1, 60, 0.5f),        juce::MidiMessage::noteOff (9, 60),                true },
        { "another note does not",                  juce::MidiMessage::noteOn (1, 60, 0.5f),        juce::MidiMessage::noteOn (1, 61, 0.5f),           false },
        { "a controller of that number",            juce::MidiMessage::controllerEvent (1, 7, 1),   juce::MidiMessage::controllerEvent (16, 7, 99),    true },
        { "another controller",                     juce::MidiMessage::controllerEvent (1, 7, 1),   juce::MidiMessage::controllerEvent (1, 8, 99),     false },
        { "a note of the controller's number",      juce::MidiMessage::controllerEvent (1, 60, 1),  juce::MidiMessage::noteOn (1, 60, 0.5f),           false },
        { "MMC stop from another device",           mmc (0x7f, 1),                                  mmc (0x01, 1),                                     true },
        { "MMC play for a learned stop",            mmc (0x7f, 1),                                  mmc (0x7f, 2),                                     false },
        { "start",                                  juce::MidiMessage::midiStart(),                 juce::MidiMessage::midiStart(),                    true },
        { "stop for a learned start",               juce::MidiMessage::midiStart(),                 juce::MidiMessage::midiStop(),                     false },
        { "continue",                               juce::MidiMessage::midiContinue(),              juce::MidiMessage::midiContinue(),                 true },
        { "program change is never mapped",         juce::MidiMessage::controllerEvent (1, 7, 1),   juce::MidiMessage::programChange (1, 7),           false },
    };

    for (const auto& c : cases)
    {
        mappings().UnlearnAll (false);
        map (*level, c.learned);
        EXPECT_EQ (send (c.incoming), c.used) << c.name;
    }
}

TEST_F (MappingInput, NotesAndTransportCommandsSetKnobsToMaxOrMin)
{
    map (*level, juce::MidiMessage::noteOn (1, 60, 0.5f), 0.1, 0.9);
    map (*other, mmc (0x7f, 1), 0.3, 0.7);
    // The second mapping of the same control has its own range, so the result tells which one
    // acted: the MMC stop must give 0.3 and the real-time stop 0.4. Both are the min of their
    // range, because a stop counts as off.
    map (*other, juce::MidiMessage::midiStop(), 0.4, 0.6);

    struct Step { const char* name; juce::MidiMessage message; QuietControl* control; double expected; };
    // The third row builds its message from raw bytes to get status 0x90 with velocity 0, which
    // MIDI defines as a note off, so it has to give min and not max.
    const Step steps[] = {
        { "note on",              juce::MidiMessage::noteOn (2, 60, 0.5f),                 level, 0.9 },
        { "note off",             juce::MidiMessage::noteOff (2, 60),                      level, 0.1 },
        { "note on, velocity 0",  juce::MidiMessage (0x90, 60, 0),                          level, 0.1 },
        { "MMC stop",             mmc (0x10, 1),                                           other, 0.3 },
        { "stop",                 juce::MidiMessage::midiStop(),                           other, 0.4 },
    };

    for (const auto& step : steps)
    {
        // Two steps in a row expect 0.1, so without this reset the second could pass on the value
        // left by the first.
        step.control->heard = -1.0;
        EXPECT_TRUE (send (step.message)) << step.name;
        EXPECT_DOUBLE_EQ (step.control->heard, step.expected) << step.name;
    }
}

TEST_F (MappingInput, APlainToggleFlipsOnRisingEdgesAndARadioToggleFollows)
{
    // One controller drives both toggles, and power also listens to a note. The same stream of
    // events thus shows both behaviours, and shows that two sources can flip one toggle.
    map (*power, juce::MidiMessage::controllerEvent (1, 20, 0));
    map (*radio, juce::MidiMessage::controllerEvent (1, 20, 0));
    map (*power, juce::MidiMessage::noteOn (1, 40, 1.0f));

    struct Step { const char* name; juce::MidiMessage message; bool powerOn; };
    // A controller counts as high from 64 upwards, and only a change from low to high flips. The
    // sequence 127, 127, 64 flips once, 63 arms it again, and the next 64 flips back. The
    // controller is still high when the note arrives, yet the note flips the toggle, so the flip
    // does not depend on the controller's position.
    const Step steps[] = {
        { "controller to 127 flips",            juce::MidiMessage::controllerEvent (1, 20, 127), true },
        { "staying high does not",              juce::MidiMessage::controllerEvent (1, 20, 127), true },
        { "down to 64 does not",                juce::MidiMessage::controllerEvent (1, 20, 64),  true },
        { "down to 63, then",                   juce::MidiMessage::controllerEvent (1, 20, 63),  true },
        { "up to 64 flips again",               juce::MidiMessage::controllerEvent (1, 20, 64),  false },
        { "a note on flips",                    juce::MidiMessage::noteOn (1, 40, 0.5f),         true },
        { "its note off does not",              juce::MidiMessage::noteOff (1, 40),              true },
        { "the next note on flips",             juce::MidiMessage::noteOn (1, 40, 0.5f),         false },
    };

    for (const auto& step : steps)
    {
        EXPECT_TRUE (send (step.message)) << step.name;
        // Delivery follows each step because the widget's toggle state is what gets checked, and
        // it changes on this side of the hand-over.
        mappings().DeliverAudioThreadWork();
        EXPECT_EQ (power->getToggleState(), step.powerOn) << step.name;
    }

    // The steps above also moved radio, so it is put into a known state without notifying anyone.
    // Value 30 is about 0.24 of the range and must leave it off; value 100 is about 0.79 and must
    // switch it on.
    radio->setToggleState (false, juce::dontSendNotification);
    send (juce::MidiMessage::controllerEvent (1, 20, 30));
    mappings().DeliverAudioThreadWork();
    EXPECT_FALSE (radio->getToggleState()) << "a toggle of a radio group follows v / 127, not the edges";
    send (juce::MidiMessage::controllerEvent (1, 20, 100));
    mappings().DeliverAudioThreadWork();
    EXPECT_TRUE (radio->getToggleState());
}

//==============================================================================
TEST_F (MappingInput, MidiLearnOnceMapsTheTargetOnTheMessageThreadAndOneUndoRemovesIt)
{
    learnOnce (*level);

    EXPECT_TRUE (send (juce::MidiMessage::controllerEvent (1, 7, 100))) << "the event is used while learning";
    EXPECT_EQ (mappings().GetNumMappings(), 0) << "the audio thread learns nothing itself";
    EXPECT_EQ (level->heard, -1.0);

    // Here the queued event becomes a mapping. The order matters to the checks: before this call
    // the count is 0 although the event was already reported as used.
    mappings().DeliverAudioThreadWork();
    ASSERT_EQ (mappings().GetNumMappings(), 1);
    const auto data = mappings().GetMappingData (0);
    EXPECT_EQ (data.kind, ZephrinMapping::midiKind);
    EXPECT_EQ (data.controlName, "level");
    EXPECT_EQ (data.moduleUuid, module->uuid.toString());
    EXPECT_FALSE (mappings().learnMode) << "learned once";
    EXPECT_NEAR (level->shown, 100.0 / 127.0, 1e-9) << "the learned event also moved its control";

    // This goes through the new mapping rather than through learning: a different channel matches,
    // and 127 reaches 1.0, the top of the range a learned mapping gets.
    EXPECT_TRUE (send (juce::MidiMessage::controllerEvent (3, 7, 127)));
    EXPECT_DOUBLE_EQ (level->heard, 1.0);

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (mappings().GetNumMappings(), 0);
    // With the mapping undone and learn mode off, nothing claims the event, so it is passed on as
    // unused.
    EXPECT_FALSE (send (juce::MidiMessage::controllerEvent (3, 7, 0)));

    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (mappings().GetNumMappings(), 1);
}

TEST_F (MappingInput, LearningWithoutOnceMapsButDoesNotMoveAndLearnModeStays)
{
    mappings().SetLearnMode (true, 0);
    // With false, learn mode stays on after the mapping is made and the event is only learned, not
    // applied. That is why heard and shown keep their starting values of -1 and 0 below.
    ASSERT_TRUE (mappings().SetLearnControl (level, false));

    send (juce::MidiMessage::controllerEvent (1, 7, 100));
    mappings().DeliverAudioThreadWork();

    EXPECT_EQ (mappings().GetNumMappings(), 1);
    EXPECT_TRUE (mappings().learnMode);
    EXPECT_EQ (level->shown, 0.0);
    EXPECT_EQ (level->heard, -1.0);
}

TEST_F (MappingInput, LearnModeWithoutATargetPassesEventsOnAndMovesNothing)
{
    map (*level, juce::MidiMessage::controllerEvent (1, 7, 0));
    mappings().SetLearnMode (true, 0);

    // The existing mapping would take this event and set 1.0 if learn mode were off. With learn
    // mode on and no target chosen, it is neither learned nor applied.
    EXPECT_FALSE (send (juce::MidiMessage::controllerEvent (1, 7, 127)));
    EXPECT_EQ (level->heard, -1.0);
}

TEST_F (MappingInput, LearningReplacesTheTargetsFirstMappingUnlessItIsTheSameSource)
{
    mapKey (*level, 'A');

    learnOnce (*level);
    send (juce::MidiMessage::controllerEvent (1, 7, 10));
    mappings().DeliverAudioThreadWork();
    ASSERT_EQ (mappings().GetNumMappings(), 1);
    EXPECT_EQ (mappings().GetMappingData (0).kind, ZephrinMapping::midiKind) << "the key mapping was replaced";

    // The first learn switched learn mode off, so it has to be started again. The next event
    // differs only in channel and value, which makes it the same source as the mapping already
    // there.
    learnOnce (*level);
    send (juce::MidiMessage::controllerEvent (2, 7, 20));
    mappings().DeliverAudioThreadWork();
    EXPECT_EQ (mappings().GetNumMappings(), 1) << "the same controller is not learned twice";
    EXPECT_NEAR (level->shown, 20.0 / 127.0, 1e-9) << "with learn once it is applied instead";

    // A single undo is enough to get back to the key mapping, so the second learn, which changed
    // no mapping, must not have left a step of its own on top.
    ASSERT_TRUE (rack->undoManager.undo());
    ASSERT_EQ (mappings().GetNumMappings(), 1);
    EXPECT_EQ (mappings().GetMappingData (0).kind, ZephrinMapping::keyKind) << "undo gives the key mapping back";
    EXPECT_EQ (mappings().GetMappingData (0).keyCode, 'A');
}

TEST_F (MappingInput, UndoChangesTheMappingItWasMadeFromAfterASortOrWithTwoOnOneSource)
{
    learnOnce (*level);
    send (juce::MidiMessage::controllerEvent (1, 7, 10));
    mappings().DeliverAudioThreadWork();
    learnOnce (*other);
    send (juce::MidiMessage::controllerEvent (1, 7, 10));
    mappings().DeliverAudioThreadWork();
    ASSERT_EQ (mappings().GetNumMappings(), 2);

    // A second mapping of level to the same controller, appended last, that no undo step made.
    map (*level, juce::MidiMessage::controllerEvent (1, 7, 0), 0.5, 0.5);

    // The list holds level, other, level, all on controller 7, and the last undo step is the learn
    // of other at index 1. Removing the last entry, or the first one with the same source, would
    // leave other behind. The min of 0.5 at index 1 afterwards shows that the appended mapping
    // moved up intact.
    ASSERT_TRUE (rack->undoManager.undo());
    ASSERT_EQ (mappings().GetNumMappings(), 2);
    EXPECT_EQ (mappings().GetMappingData (0).controlName, "level");
    EXPECT_EQ (mappings().GetMappingData (1).controlName, "level") << "the learn of other is what went";
    EXPECT_EQ (mappings().GetMappingData (1).min, 0.5);
}

TEST_F (MappingInput, UnlearnRemovesTheControlsFirstMappingAsOneUndoStep)
{
    map (*level, juce::MidiMessage::controllerEvent (1, 7, 0));
    mapKey (*level, 'Q');

    rack->SetUndoStepName (juce::translate (UNDO_UNLEARN_MIDI));
    // Only the first of the control's two mappings goes, so the key mapping survives and
    // controller 7 is no longer used. Passing true records the removal as an undo step.
    mappings().UnlearnControl (level, true);
    ASSERT_EQ (mappings().GetNumMappings(), 1);
    EXPECT_EQ (mappings().GetMappingData (0).kind, ZephrinMapping::keyKind);
    EXPECT_FALSE (send (juce::MidiMessage::controllerEvent (1, 7, 0)));

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (mappings().GetNumMappings(), 2);
    EXPECT_TRUE (send (juce::MidiMessage::controllerEvent (1, 7, 0)));
}

TEST_F (MappingInput, UnlearningAllIsOneUndoStep)
{
    map (*level, juce::MidiMessage::controllerEvent (1, 7, 0));
    // The note has the same number as the controller, so the two mappings differ only in the kind
    // of message. One undo must bring both back in their former order.
    map (*other, juce::MidiMessage::noteOn (1, 7, 1.0f));

    mappings().UnlearnAll (true);
    EXPECT_EQ (mappings().GetNumMappings(), 0);

    ASSERT_TRUE (rack->undoManager.undo());
    ASSERT_EQ (mappings().GetNumMappings(), 2);
    EXPECT_EQ (mappings().GetMappingData (0).controlName, "level");
    EXPECT_EQ (mappings().GetMappingData (1).controlName, "other");
}

//==============================================================================
TEST_F (MappingInput, AHeldKeyHoldsItsKnobAtMaxAndAToggleFlipsOnEachPress)
{
    // The data is filled in by hand to get a range other than 0 to 1: a press must then give 0.75
    // and the release 0.25, and neither can be mistaken for a default.
    auto key = dataOf (*level);
    key.kind = ZephrinMapping::keyKind;
    key.keyCode = 'A';
    key.min = 0.25;
    key.max = 0.75;
    mappings().AddMapping (key);
    mapKey (*power, 'B');

    EXPECT_TRUE (mappings().OnKeyboardMessage ('A', true));
    EXPECT_EQ (level->shown, 0.75);
    EXPECT_TRUE (mappings().heldKeys.contains ('A'));
    EXPECT_TRUE (mappings().OnKeyboardMessage ('A', false));
    EXPECT_EQ (level->shown, 0.25);
    EXPECT_FALSE (mappings().heldKeys.contains ('A'));
    // Moving the widget off both ends of the range makes a wrongly handled key-up visible, since
    // it would pull the value back to 0.25.
    level->shown = 0.5;
    EXPECT_FALSE (mappings().OnKeyboardMessage ('C', false)) << "another key";
    EXPECT_EQ (level->shown, 0.5);

    mappings().OnKeyboardMessage ('B', true);
    EXPECT_TRUE (power->getToggleState());
    mappings().OnKeyboardMessage ('B', false);
    EXPECT_TRUE (power->getToggleState()) << "key up leaves a toggle alone";
    // A toggle's key leaves heldKeys on release even though the release changes nothing else, and
    // the next press flips the toggle again.
    EXPECT_FALSE (mappings().heldKeys.contains ('B'));
    mappings().OnKeyboardMessage ('B', true);
    EXPECT_FALSE (power->getToggleState());
}

TEST_F (MappingInput, AKeyHeldWhenFocusLeavesIsReleased)
{
    mapKey (*level, 'A');

    // This enters through the key listener callback instead of OnKeyboardMessage. The release that
    // normally follows never comes, as when the focus moves elsewhere while the key is down.
    EXPECT_TRUE (mappings().keyPressed (juce::KeyPress ('A'), module));
    EXPECT_EQ (level->shown, 1.0);

    // Each held key gets what its release would have done: the knob returns to its min of 0 and
    // the key leaves heldKeys. Without this the knob would stay at max.
    mappings().ReleaseHeldKeys();
    EXPECT_EQ (level->shown, 0.0);
    EXPECT_TRUE (mappings().heldKeys.isEmpty());
}

TEST_F (MappingInput, AKeyLearnedOnceGoesToMaxAndBackAndUndoes)
{
    learnOnce (*level);

    // Keys already arrive on the message thread, so the mapping exists as soon as this returns and
    // no delivery is needed.
    EXPECT_TRUE (mappings().OnKeyboardMessage ('K', true));
    ASSERT_EQ (mappings().GetNumMappings(), 1);
    EXPECT_EQ (mappings().GetMappingData (0).kind, ZephrinMapping::keyKind);
    EXPECT_EQ (mappings().GetMappingData (0).keyCode, 'K');
    EXPECT_FALSE (mappings().learnMode);
    EXPECT_EQ (level->shown, 0.0) << "pressed and released at once";

    mappings().OnKeyboardMessage ('K', true);
    EXPECT_EQ (level->shown, 1.0);
    // Releasing the key before the undo keeps it from still being held when its mapping is
    // removed.
    mappings().OnKeyboardMessage ('K', false);

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (mappings().GetNumMappings(), 0);
}

//==============================================================================
TEST_F (MappingInput, HostileEventsChangeNothingElse)
{
    map (*level, juce::MidiMessage::controllerEvent (1, 7, 0), 0.0, 1.0);
    // The block is zero-filled, so only the four bytes set below differ from 0. It begins like an
    // MMC message but is far longer than the six-byte form.
    juce::HeapBlock<juce::uint8> sysex (65536, true);
    sysex[0] = 0xf0;
    sysex[1] = 0x7f;
    sysex[3] = 0x06;
    sysex[65535] = 0xf7;
    const juce::uint8 lone[] = { 0xf7 };
    const juce::uint8 noteByte[] = { 0x90 };
    const juce::uint8 controllerByte[] = { 0xb0 };
    // The end byte F7 stands where the six-byte form has its command, so it must not be read as
    // one.
    const juce::uint8 shortMmc[] = { 0xf0, 0x7f, 0x7f, 0x06, 0xf7 };
    // Controller 7 is mapped, so this is the one row that is used; the missing value byte has to
    // count as 0 and must not be read past the end.
    const juce::uint8 twoByteController[] = { 0xb0, 0x07 };

    struct Case { const char* name; const juce::uint8* bytes; int size; bool used; };
    const Case cases[] = {
        { "64 KB system exclusive",      sysex.get(),       65536, false },
        { "a lone end of exclusive",     lone,              1,     false },
        { "a one-byte note",             noteByte,          1,     false },
        { "a one-byte controller",       controllerByte,    1,     false },
        { "a five-byte MMC",             shortMmc,          5,     false },
        { "a controller without value",  twoByteController, 2,     true },
        { "nothing",                     nullptr,           0,     false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (onAudioThread ([&] { return mappings().OnMIDIMessage (c.bytes, c.size); }), c.used) << c.name;

    // The control started at -1, so 0.0 can only come from the two-byte controller, the one event
    // that was accepted.
    EXPECT_EQ (level->heard, 0.0) << "the short controller reads as value 0";
    EXPECT_EQ (mappings().GetNumMappings(), 1);
}

TEST_F (MappingInput, AFloodWhileLearningLearnsOnceAndAppliesOrDropsTheRest)
{
    learnOnce (*level);

    onAudioThread ([this]
    {
        // The whole flood is sent before the first delivery, so learn mode is still on throughout.
        // The hand-over has a fixed capacity, and what does not fit must be dropped and counted
        // instead of making the audio thread wait or allocate.
        for (int i = 0; i < 10000; ++i)
            mappings().OnMIDIMessage (juce::MidiMessage::controllerEvent (1, 7, i % 128));
    });

    mappings().DeliverAudioThreadWork();
    EXPECT_EQ (mappings().GetNumMappings(), 1);
    EXPECT_FALSE (mappings().learnMode);
    EXPECT_GT (mappings().GetNumDroppedLearnMessages(), 0) << "the hand-over holds a few events only";
}

//==============================================================================
TEST_F (MappingInput, TheAudioPathAllocatesNothingAndTakesNoLock)
{
    if (AllocationCounter::countsMalloc())
        GTEST_SKIP() << "this build counts every malloc of the thread, the sanitizer's own among them";

    // Controllers 0 to 63 are spread over the two knobs, the even ones to level and the odd ones
    // to other.
    for (int i = 0; i < 64; ++i)
        map (i % 2 == 0 ? static_cast<ZephrinComponent&> (*level) : *other, juce::MidiMessage::controllerEvent (1, i, 0));

    // A variation's control, driven to its full value: the recall waits for the message thread.
    juce::String name ("Verse");
    ASSERT_TRUE (rack->snapshotManager->SaveCurrentSetUpAsSnapShot (name));
    auto* variation = rack->snapshotManager->GetSnapShotComponent (0);
    ASSERT_NE (variation, nullptr);
    auto data = dataOf (*variation, *rack->ioModule.get());
    data.kind = ZephrinMapping::midiKind;
    // Controller 100 lies outside the 64 mapped above, so this event reaches only the variation.
    data.midiMessage = juce::MidiMessage::controllerEvent (1, 100, 0);
    mappings().AddMapping (data);

    // The buffer is filled before counting starts because adding events may allocate.
    juce::MidiBuffer block;

    for (int i = 0; i < 64; ++i)
        block.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, i, i), i);

    block.addEvent (juce::MidiMessage::controllerEvent (1, 100, 127), 64);

    // Starting at -1 keeps a callback that never reached the counters from passing as one that
    // counted zero.
    int allocations = -1, locks = -1;
    bool allUsed = true;

    onAudioThread ([&]
    {
        // Both counters are created and read on the audio thread itself, so the cost of starting
        // the thread and the test's own work stay out of the counts.
        AllocationCounter allocationCounter;
        LockCounter lockCounter;

        // This makes 10000 * 65 = 650000 calls with no delivery in between, so work for the
        // message thread piles up and still must not allocate or lock. The raw bytes are passed on
        // without building a juce::MidiMessage, and the call stands to the left of && so that one
        // refused event does not stop the rest from being sent.
        for (int b = 0; b < 10000; ++b)
            for (const auto event : block)
                allUsed = mappings().OnMIDIMessage (event.data, event.numBytes) && allUsed;

        allocations = allocationCounter.count();
        locks = lockCounter.count();
    });

    // Ignored events would cost nothing either, so the two zeros mean something only if each event
    // was used.
    EXPECT_TRUE (allUsed);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

TEST_F (MappingInput, ABlockCompletesWhileAnotherThreadHoldsTheManagersLock)
{
    map (*level, juce::MidiMessage::controllerEvent (1, 7, 0));
    // Declared outside the locked scope on purpose. The destructor of a future from std::async
    // waits for its task, so if the assertion below fails, the lock is released first and the task
    // can finish; the other way round the test would hang.
    std::future<bool> block;

    {
        const juce::ScopedLock held (mappings());
        block = std::async (std::launch::async, [this] { return mappings().OnMIDIMessage (juce::MidiMessage::controllerEvent (1, 7, 127)); });
        // The timeout only limits how long a failing run takes; a passing one returns as soon as
        // the event is handled.
        ASSERT_EQ (block.wait_for (std::chrono::seconds (30)), std::future_status::ready) << "the audio thread never waits for the lock";
    }

    EXPECT_TRUE (block.get());
    EXPECT_EQ (level->heard, 1.0);
}

TEST_F (MappingInput, AMappedControlDeletedWhileControllersFlowIsNeverTouchedAfterwards)
{
    // Made and deleted as the module's code makes and destroys its widgets.
    auto* raw = new QuietControl (&objects, "doomed");
    module->addAndMakeVisible (raw);
    module->AdoptZephrinComponent (raw);
    map (*raw, juce::MidiMessage::controllerEvent (1, 7, 0));
    // Sharing the controller means each event reaches both controls, so level shows whether the
    // stream keeps working once its neighbour is gone.
    map (*level, juce::MidiMessage::controllerEvent (1, 7, 0));

    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };
    auto audio = std::async (std::launch::async, [&]
    {
        while (! stop)
        {
            mappings().OnMIDIMessage (juce::MidiMessage::controllerEvent (1, 7, sent % 128));
            ++sent;
        }
    });

    // Waiting for 1000 events makes sure the audio loop is really running before the control is
    // removed.
    while (sent < 1000)
        std::this_thread::yield();

    // The control is taken out of the module before it is destroyed; from Destroy onwards raw must
    // not be used.
    module->RemoveZephrinComponent (raw);
    raw->Destroy();
    const int after = sent;

    // Another 1000 events carry the audio thread past the deleted control's mapping many times,
    // giving a stale pointer the chance to be used.
    while (sent < after + 1000)
        std::this_thread::yield();

    // The flag has to be set before get(), which would otherwise wait for a loop that never ends.
    stop = true;
    audio.get();
    // Work queued before the deletion is delivered only now, so entries left by the deleted
    // control must be skipped here as well.
    mappings().DeliverAudioThreadWork();
    EXPECT_GE (level->heard, 0.0) << "the other mapped control still moves";
}

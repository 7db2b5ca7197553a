#include "jvm/support/InterfacePatchTest.h"

#include "jvm/support/HostedEditorScreen.h"
#include "jvm/support/HostedPluginTest.h"
#include "jvm/support/HostStateWriter.h"
#include "interface/CustomToolbarButton.h"
#include "interface/ZephrinInterface.h"
#include "performance/ControlMappingManager.h"
#include "routing/IOModule.h"
#include "routing/PerformPanel.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"
#include "widgets/ZephrinComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

// The built instrument in JUCE's VST3 hosting, its editor on the virtual screen: a person
// right-clicks a module's knob, chooses "MIDI Learn" and sends a controller, or presses a key, and
// the knob follows. The plug-in's objects are out of reach: the person's pointer and keys, the
// host's blocks and the host's state block are all there is.

namespace
{
constexpr int blockLength = 512;

/** Where the writer leaves the Gain knob's and the toolbar's Undo button's areas in the
    interface's coordinates. */
const char* const knobFileName = "knob.txt";
const char* const undoFileName = "undo.txt";
const char* const performKnobFileName = "perform-knob.txt";

/** The note the second writer learns on the Gain knob. */
constexpr int learnedNote = 60;

/** The host parameter and the controller that the third writer gives the gain module's Mute toggle. */
constexpr int muteParameter = 3;
constexpr int muteController = 20;

/** Whether a block of output is all zeros. */
bool silent (const std::vector<float>& block)
{
    for (auto sample : block)
        if (sample != 0.0f)
            return false;

    return ! block.empty();
}

class HostedLearnPatchWriter : public InterfacePatchTest
{
protected:
    /** A MIDI mapping of the module's control to the message, as a learn would make it. */
    static ZephrinMapping::MapData midiMappingOf (JavaModule& module, ZephrinComponent& control, const juce::MidiMessage& message)
    {
        ZephrinMapping::MapData data;
        data.moduleID = module.zephrinID;
        data.moduleUuid = module.uuid.toString();
        data.controlName = control.name;
        data.componentID = control.zephrinID;
        data.kind = ZephrinMapping::midiKind;
        data.midiMessage = message;
        return data;
    }

    /** A source into the gain module into output 2 left, with the mappings that `map` gives the
        gain module: its block, the catalog that finds the test modules, and where the Gain knob
        and the Undo button show, left in the folder the parent names. */
    void writeGainPatch (std::function<void (JavaModule& gain)> map = {})
    {
        const auto folder = hostStateFolder();
        ASSERT_TRUE (folder.isDirectory());

        JavaModule* source = nullptr;
        JavaModule* gain = nullptr;
        ASSERT_NO_FATAL_FAILURE (loadHalfRampPatch (source, gain));
        auto* knob = gain->GetZephrinComponentByName ("Gain");
        ASSERT_NE (knob, nullptr);

        if (map != nullptr)
            ASSERT_NO_FATAL_FAILURE (map (*gain));

        // Laid out at the size the hosted editor takes.
        ui->setSize (ui->windowWidth, ui->windowHeight);
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
        pumpMessages (50);
        auto* widget = knob->wrappedComponent;
        ASSERT_NE (widget, nullptr);
        const auto area = ui->getLocalArea (widget, widget->getLocalBounds());
        ASSERT_TRUE (ui->getLocalBounds().contains (area.getCentre())) << area.toString();
        ASSERT_TRUE (folder.getChildFile (knobFileName).replaceWithText (area.toString()));
        auto* undo = ui->undoButton.getComponent();
        ASSERT_NE (undo, nullptr);
        ASSERT_TRUE (folder.getChildFile (undoFileName).replaceWithText (ui->getLocalArea (undo, undo->getLocalBounds()).toString()));
        auto* performKnob = rack->performModule->GetZephrinComponentByName ("Knob 1");
        ASSERT_TRUE (performKnob != nullptr && performKnob->wrappedComponent != nullptr);
        const auto performArea = ui->getLocalArea (performKnob->wrappedComponent, performKnob->wrappedComponent->getLocalBounds());
        ASSERT_TRUE (folder.getChildFile (performKnobFileName).replaceWithText (performArea.toString()));

        juce::MemoryOutputStream out;
        ASSERT_TRUE (ui->SavePluginState (&out, "CurrentState"));

        const auto first = mix (blockLength);
        ASSERT_FALSE (isSilent (first));
        ASSERT_TRUE (leaveHostState (folder, out.getMemoryBlock(), first));
    }
};

// Run only as the children of the hosted tests.
TEST_F (HostedLearnPatchWriter, DISABLED_WritesAGainPatch)
{
    writeGainPatch();
}

TEST_F (HostedLearnPatchWriter, DISABLED_WritesAGainPatchWithALearnedNote)
{
    writeGainPatch ([this] (JavaModule& gain)
    {
        auto* knob = gain.GetZephrinComponentByName ("Gain");
        ASSERT_NE (knob, nullptr);
        rack->controlMappingManager->AddMapping (midiMappingOf (gain, *knob, juce::MidiMessage::noteOn (1, learnedNote, (juce::uint8) 100)));
        ASSERT_EQ (rack->controlMappingManager->GetNumMappings(), 1);
    });
}

TEST_F (HostedLearnPatchWriter, DISABLED_WritesAGainPatchWhoseMuteIsAHostParameterAndMappedToAController)
{
    writeGainPatch ([this] (JavaModule& gain)
    {
        auto* mute = gain.GetZephrinComponentByName ("Mute");
        ASSERT_NE (mute, nullptr);
        auto& mappings = *rack->controlMappingManager;
        mappings.AddParam (muteParameter, mute, "Mute");
        mappings.AddMapping (midiMappingOf (gain, *mute, juce::MidiMessage::controllerEvent (1, muteController, 127)));
        ASSERT_EQ (mappings.GetNumMappings(), 2);
    });
}

// A controller mapped to a toggle that a host parameter drives, played by the host's audio
// thread: the host hears the toggle's new value as its parameter's, as automation would record it.
class HostedMappedToggle : public HostedPluginTest
{
protected:
    /** One block of the host with the events, on a thread of the host's own as its audio is. */
    std::vector<float> playOnAnAudioThread (const juce::MidiBuffer& events)
    {
        std::vector<float> played;
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (8, blockLength);
            buffer.clear();
            juce::MidiBuffer midi (events);
            instance->processBlock (buffer, midi);
            played.assign (buffer.getReadPointer (2), buffer.getReadPointer (2) + blockLength);
        });
        audio.join();
        return played;
    }

    static juce::MidiBuffer controller (int value)
    {
        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::controllerEvent (1, muteController, value), 0);
        return events;
    }

};

TEST_F (HostedMappedToggle, TheHostHearsTheValueThatAControllerGivesAToggleBoundToItsParameter)
{
    WrittenHostState written;
    juce::String error;
    const auto folder = commonRoot().getChildFile ("mute-patch");
    ASSERT_TRUE (runHostStateWriter (folder, written, error,
                                     "HostedLearnPatchWriter.DISABLED_WritesAGainPatchWhoseMuteIsAHostParameterAndMappedToAController"))
        << error;

    ASSERT_NO_FATAL_FAILURE (load (ZEPHRIN_INSTRUMENT_VST3, 48000.0, blockLength));
    const auto block = hosted_editor::vst3Block (written.state);
    instance->setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! silent (playOnAnAudioThread ({})); }, 60000)) << "the patch never played";

    auto* parameter = instance->getParameters()[muteParameter];
    ASSERT_NE (parameter, nullptr);
    ASSERT_EQ (parameter->getValue(), 0.0f);

    // Up through the middle the controller flips the toggle on, muting the gain; down and up
    // again it flips it off.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return silent (playOnAnAudioThread (controller (127))); }, 20000)) << "the toggle did not mute";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return parameter->getValue() == 1.0f; }, 20000))
        << "the host still reads " << parameter->getValue();

    playOnAnAudioThread (controller (0));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! silent (playOnAnAudioThread (controller (127))); }, 20000)) << "the toggle did not unmute";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return parameter->getValue() == 0.0f; }, 20000))
        << "the host still reads " << parameter->getValue();
}

class HostedMidiLearn : public HostedPluginTest
{
protected:
    void SetUp() override
    {
        HostedPluginTest::SetUp();

        if (! pointer.usable())
            GTEST_SKIP() << "no screen that takes faked input";

        pointer.quietErrors();
        WrittenHostState written;
        juce::String error;
        const auto folder = commonRoot().getChildFile ("learn-patch");
        ASSERT_TRUE (runHostStateWriter (folder, written, error, "HostedLearnPatchWriter.DISABLED_WritesAGainPatch")) << error;
        knobInEditor = juce::Rectangle<int>::fromString (folder.getChildFile (knobFileName).loadFileAsString());
        ASSERT_FALSE (knobInEditor.isEmpty());
        undoInEditor = juce::Rectangle<int>::fromString (folder.getChildFile (undoFileName).loadFileAsString());
        ASSERT_FALSE (undoInEditor.isEmpty());
        performKnobInEditor = juce::Rectangle<int>::fromString (folder.getChildFile (performKnobFileName).loadFileAsString());
        ASSERT_FALSE (performKnobInEditor.isEmpty());

        ASSERT_NO_FATAL_FAILURE (load (ZEPHRIN_INSTRUMENT_VST3, 48000.0, blockLength));
        const auto block = hosted_editor::vst3Block (written.state);
        instance->setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_TRUE (playsUntil ([this] { return carriesRampTimes (output, 0.5); }, 60000)) << "the patch never played";

        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        pointer.quietErrors();
        hosted_editor::showInWindow (window, *editor);
        pointer.quietErrors();

        // A test module draws no panel: the editor is up once the cables to the knob's module
        // have been drawn above the knob.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return hosted_editor::drawn (pointer.grab (knob().withTop (knob().getY() - 150))); }, 60000))
            << "knob at " << knobInEditor.toString();
    }

    void TearDown() override
    {
        if (editor != nullptr && pointer.usable())
            hosted_editor::keepPicture (pointer.grab (window.getScreenBounds()), "hosted-midi-learn.png");

        editor.reset();
        window.removeFromDesktop();
        HostedPluginTest::TearDown();
    }

    /** The mappings the host's state block holds. */
    juce::ValueTree storedMappings()
    {
        juce::MemoryBlock block;
        instance->getStateInformation (block);
        const auto bytes = hosted_editor::pluginBytes (block);
        const auto state = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
        return state.getChildWithName ("presetInfo").getChildWithName ("controllerMappings");
    }

    /** One block of the host with the events in it; output 2 left is kept. */
    void play (const juce::MidiBuffer& events = {})
    {
        juce::AudioBuffer<float> buffer (8, blockLength);
        buffer.clear();
        juce::MidiBuffer midi (events);
        instance->processBlock (buffer, midi);
        output.assign (buffer.getReadPointer (2), buffer.getReadPointer (2) + blockLength);
    }

    /** Plays blocks, running the messages between them, until the condition holds. */
    bool playsUntil (std::function<bool()> condition, int timeoutMs = 20000)
    {
        return pumpMessagesUntil ([&] { play(); return condition(); }, timeoutMs);
    }

    /** Whether every sample is the source's ramp, (s % 100 + 1) / 100, times the gain. */
    static bool carriesRampTimes (const std::vector<float>& block, double gain)
    {
        if (block.empty())
            return false;

        for (auto sample : block)
        {
            const double ramp = sample / gain * 100.0;

            if (std::abs (ramp - std::round (ramp)) > 1e-3 || ramp < 0.5 || ramp > 100.5)
                return false;
        }

        return true;
    }


    juce::Rectangle<int> knob() const
    {
        return knobInEditor.translated (window.getScreenX(), window.getScreenY());
    }

    juce::Rectangle<int> undoButton() const
    {
        return undoInEditor.translated (window.getScreenX(), window.getScreenY());
    }

    juce::Rectangle<int> performKnob() const
    {
        return performKnobInEditor.translated (window.getScreenX(), window.getScreenY());
    }

    /** Right-clicks the knob and chooses "MIDI Learn" in its menu, from the keyboard. Upwards from
        the bottom: "Unlearn All", "Automation Assign", "Perform Assign", "Unlearn", then "MIDI Learn". */
    void chooseMidiLearn() { chooseFromMenuOf (knob(), 5); }

    /** The perform knob's menu has no "Perform Assign" but "Unlearn Performance Assignments". While
        learning the unlearn rows are greyed and the keys pass over them: "Automation Assign", then
        "Stop Learning". */
    void chooseMidiLearnOnThePerformKnob()    { chooseFromMenuOf (performKnob(), 5); }
    void chooseStopLearningOnThePerformKnob() { chooseFromMenuOf (performKnob(), 2); }

    void chooseFromMenuOf (juce::Rectangle<int> control, int upsFromTheBottom)
    {
        bool menuShown = false;

        const bool done = hosted_editor::perform (pointer, [&]
        {
            menuShown = hosted_editor::rightClickOpensMenu (pointer, control.getCentre());

            if (! menuShown)
                return;

            const auto area = control.expanded (300);
            const auto opened = pointer.grab (area);

            for (int i = 0; i < upsFromTheBottom; ++i)
                pointer.tap ("Up");

            // Return is pressed once the highlight has settled, with the pointer away from the
            // control, and the steps end once the screen has settled after the menu: ended at
            // once, a knob whose menu chose "Stop Learning" opened its value editor.
            auto last = opened;
            hosted_editor::waitFor ([&]
            {
                auto now = pointer.grab (area);
                const bool settled = ! hosted_editor::samePixels (now, opened) && hosted_editor::samePixels (now, last);
                last = now;
                return settled;
            });

            pointer.moveTo (window.getScreenPosition());
            pointer.tap ("Return");
            hosted_editor::waitFor ([&] { return ! hosted_editor::samePixels (pointer.grab (area), last); });
            int same = 0;
            hosted_editor::waitFor ([&]
            {
                auto now = pointer.grab (area);
                same = hosted_editor::samePixels (now, last) ? same + 1 : 0;
                last = now;
                return same >= 10;
            });
        });

        ASSERT_TRUE (done);
        ASSERT_TRUE (menuShown) << "no menu on a right click on " << control.toString();
    }

    /** The knob and its surroundings once they have stopped changing, the pointer away from them. */
    juce::Image settledKnob()
    {
        pointer.moveTo (window.getScreenPosition());
        auto last = pointer.grab (knob().expanded (24));
        int same = 0;

        pumpMessagesUntil ([&]
        {
            auto now = pointer.grab (knob().expanded (24));
            same = hosted_editor::samePixels (now, last) ? same + 1 : 0;
            last = now;
            return same >= 5;
        }, 20000);

        return last;
    }

    ScreenPointer pointer;
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Rectangle<int> knobInEditor, undoInEditor, performKnobInEditor;
    std::vector<float> output;
};

TEST_F (HostedMidiLearn, ALearnedControllerMovesTheKnobAndScalesTheOutput)
{
    ASSERT_NO_FATAL_FAILURE (chooseMidiLearn());
    EXPECT_EQ (storedMappings().getNumChildren(), 0);

    // Controller 7 at 100 in the next block: learned, and as it was learned once, applied.
    juce::MidiBuffer controller;
    controller.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    play (controller);

    ASSERT_TRUE (playsUntil ([this] { return carriesRampTimes (output, 100.0 / 127.0); }))
        << "the output is not scaled by 100/127";
    const auto mappings = storedMappings();
    ASSERT_EQ (mappings.getNumChildren(), 1);
    const auto mapping = mappings.getChild (0);
    EXPECT_EQ ((int) mapping["controlType"], 1);
    EXPECT_EQ (mapping["controlName"].toString(), "Gain");
    const auto* data = mapping["data"].getBinaryData();
    ASSERT_NE (data, nullptr);
    ASSERT_EQ (data->getSize(), 3u);
    EXPECT_EQ (((const juce::uint8*) data->getData())[0], 0xb0);
    EXPECT_EQ (((const juce::uint8*) data->getData())[1], 7);

    // Mapped, the controller drives the knob in the block it comes in.
    controller.clear();
    controller.addEvent (juce::MidiMessage::controllerEvent (3, 7, 127), 0);
    play (controller);
    EXPECT_TRUE (carriesRampTimes (output, 1.0));
}

TEST_F (HostedMidiLearn, ALearnedKeyHoldsTheKnobAtMaxAndReleasesItToMin)
{
    ASSERT_NO_FATAL_FAILURE (chooseMidiLearn());

    pointer.key ("g", true);
    pointer.key ("g", false);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return storedMappings().getNumChildren() == 1; }, 20000)) << "no key was learned";
    const auto mapping = storedMappings().getChild (0);
    EXPECT_EQ ((int) mapping["controlType"], 2);
    EXPECT_EQ (mapping["controlName"].toString(), "Gain");

    pointer.key ("g", true);
    EXPECT_TRUE (playsUntil ([this] { return carriesRampTimes (output, 1.0); })) << "held, the knob is at its max";

    pointer.key ("g", false);
    EXPECT_TRUE (playsUntil ([this] { return silent (output); })) << "released, the knob is at its min";
}
TEST_F (HostedMidiLearn, TheToolbarsUndoRemovesALearnedController)
{
    // The Undo button is drawn disabled while there is nothing to undo.
    const auto disabledUndo = pointer.grab (undoButton());

    ASSERT_NO_FATAL_FAILURE (chooseMidiLearn());
    juce::MidiBuffer controller;
    controller.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    play (controller);
    ASSERT_TRUE (playsUntil ([this] { return storedMappings().getNumChildren() == 1 && carriesRampTimes (output, 100.0 / 127.0); }))
        << "nothing was learned";

    // A person clicks Undo once it shows it can act.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! hosted_editor::samePixels (pointer.grab (undoButton()), disabledUndo); }, 20000))
        << "the Undo button never looked enabled";
    pointer.moveTo (undoButton().getCentre());
    pointer.button (1, true);
    pointer.button (1, false);
    ASSERT_TRUE (playsUntil ([this] { return storedMappings().getNumChildren() == 0; })) << "one Undo leaves the mapping";

    // Unmapped, the controller no longer moves the knob, which keeps the value it was given.
    controller.clear();
    controller.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    play (controller);
    play();
    EXPECT_TRUE (carriesRampTimes (output, 100.0 / 127.0));
    pointer.moveTo (window.getScreenPosition());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return hosted_editor::samePixels (pointer.grab (undoButton()), disabledUndo); }, 20000))
        << "with its one step undone, Undo is disabled again";
}

TEST_F (HostedMidiLearn, LearnModeMarksTheMappedKnobWithoutHoveringAndStopLearningClearsIt)
{
    // The test module draws no knob, so its place looks the same at any value once the value
    // bubble that a controller's move shows has gone.
    const auto plain = settledKnob();
    const auto showsPlain = [&] { return pumpMessagesUntil ([&] { return hosted_editor::samePixels (pointer.grab (knob().expanded (24)), plain); }, 30000); };

    // Learned once from the knob's menu: learn mode ends with the controller that came.
    ASSERT_NO_FATAL_FAILURE (chooseMidiLearn());
    juce::MidiBuffer controller;
    controller.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    play (controller);
    ASSERT_TRUE (playsUntil ([this] { return storedMappings().getNumChildren() == 1; })) << "nothing was learned";
    pointer.moveTo (window.getScreenPosition());
    ASSERT_TRUE (showsPlain()) << "the knob's place never looked as before";

    // Learning from the perform panel's knob, far from the Gain knob, whose menu then covers
    // nothing of it: the mapped Gain knob is marked with the pointer nowhere near it.
    ASSERT_NO_FATAL_FAILURE (chooseMidiLearnOnThePerformKnob());
    const bool marked = pumpMessagesUntil ([&] { return hosted_editor::differingPixels (pointer.grab (knob().expanded (24)), plain) > 20; },
                                           20000);
    const auto learning = settledKnob();
    hosted_editor::keepPicture (plain, "hosted-learn-knob-before.png");
    hosted_editor::keepPicture (learning, "hosted-learn-knob-learning.png");
    ASSERT_TRUE (marked) << "learn mode shows no mark on the mapped knob until it is hovered";

    ASSERT_NO_FATAL_FAILURE (chooseStopLearningOnThePerformKnob());
    pointer.moveTo (window.getScreenPosition());
    const bool cleared = showsPlain();
    hosted_editor::keepPicture (pointer.grab (knob().expanded (24)), "hosted-learn-knob-after.png");
    EXPECT_TRUE (cleared) << "the marks stay after Stop Learning";
    EXPECT_EQ (storedMappings().getNumChildren(), 1);
}
} // namespace

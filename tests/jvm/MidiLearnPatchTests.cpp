/*
 * Drives MIDI and key learning through a loaded patch in which a source ramp passes a gain module,
 * so each mapping can be checked by the knob's value and by the sound. The tests pick the learn
 * entry from a scripted menu, then send controller events inside audio blocks or keys straight to
 * the mapping manager. Audio reacts within the block that carries the event, while the knob and
 * the mapping list catch up through the message loop, so tests pump messages before they look at
 * those.
 */
#include "jvm/support/InterfacePatchTest.h"

#include "core/ZephrinConstants.h"
#include "jvm/support/MenuText.h"
#include "performance/ControllerMapTab.h"
#include "performance/TabbedPanel.h"
#include "support/DisplayWidgetTestSupport.h"
#include "performance/AutoParameter.h"
#include "performance/ControlMappingManager.h"
#include "routing/IOModule.h"
#include "support/MessageLoop.h"
#include "support/ScriptedMenu.h"
#include "ui/foundation/MenuPresenter.h"

#include <cmath>

// A user learns a controller or a key for a module's knob from the knob's menu, and the patch
// follows: the host's events go through the I/O panel into the mappings before the patch.

namespace
{
class MidiLearnPatch : public InterfacePatchTest
{
protected:
    void SetUp() override
    {
        // A failed assert inside a helper only leaves that helper; the wrapper makes SetUp stop
        // too, so the pointers used below are not followed after a failed load.
        ASSERT_NO_FATAL_FAILURE (InterfacePatchTest::SetUp());
        ASSERT_NO_FATAL_FAILURE (loadHalfRampPatch (source, gain));
        knob = gain->GetZephrinComponentByName ("Gain");
        ASSERT_NE (knob, nullptr);
        ASSERT_NE (gain->GetZephrinComponentByName ("Mute"), nullptr);
    }

    ControlMappingManager& mappings()  { return *rack->controlMappingManager; }

    /** Chooses the entry of the control's context menu, as a right-click and a click would. */
    void choose (ZephrinComponent& control, int entry)
    {
        // Answers the menu with the given entry instead of showing one. The scope ends with this
        // method, so later menus are not answered by it.
        ScriptedMenu presenter (entry);
        ScopedMenuPresenter scoped (presenter);
        control.DoContextPopupMenu ({ 10, 10 }, false, false);
    }

    /** One block of n samples with the events in it; output 2 left. */
    std::vector<float> mixWith (int n, juce::MidiBuffer midi)
    {
        // MixSamples wants eight separate output buffers, even though only one is examined. The
        // events are passed by value, so the caller's buffer stays as it was.
        std::vector<std::vector<float>> channels (8, std::vector<float> ((size_t) n, 0.0f));
        io->MixSamples (n, channels[0].data(), channels[1].data(), channels[2].data(), channels[3].data(),
                        channels[4].data(), channels[5].data(), channels[6].data(), channels[7].data(), midi);
        return channels[2];
    }

    /** Whether every sample is the source's ramp, (s % 100 + 1) / 100, times the gain. */
    static bool carriesRampTimes (const std::vector<float>& block, double gainValue)
    {
        for (auto sample : block)
        {
            // Undoes the gain and asks for a whole number from 1 to 100. With gain 0.5, ramp step
            // 25 arrives as 0.125 and 0.125 / 0.5 * 100 = 25 fits; tested against gain 1.0 it
            // gives 12.5 and fails. Silence gives 0 and fails the lower bound.
            const double ramp = sample / gainValue * 100.0;

            if (std::abs (ramp - std::round (ramp)) > 1e-3 || ramp < 0.5 || ramp > 100.5)
                return false;
        }

        // An empty block proves nothing and so counts as a failure.
        return ! block.empty();
    }

    static constexpr int midiLearnEntry = 4;
    JavaModule* source = nullptr;
    JavaModule* gain = nullptr;
    ZephrinComponent* knob = nullptr;
};
}

TEST_F (MidiLearnPatch, ALearnedControllerMovesTheKnobScalesTheOutputAndOneUndoRemovesIt)
{
    // The starting gain, which makes the later change to 100 / 127 attributable to the learned
    // controller.
    ASSERT_TRUE (carriesRampTimes (mix (64), 0.5));

    choose (*knob, midiLearnEntry);
    ASSERT_TRUE (mappings().learnMode);

    juce::MidiBuffer controller;
    controller.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    mixWith (64, controller);

    // The event was seen in the audio block, but the mapping is added from the message loop.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return mappings().GetNumMappings() == 1; }, 20000));
    EXPECT_FALSE (mappings().learnMode);
    EXPECT_NEAR (knob->GetComponentNormalizedValue(), 100.0 / 127.0, 1e-6);
    EXPECT_TRUE (carriesRampTimes (mix (64), 100.0 / 127.0)) << "the module heard the learned value";

    controller.clear();
    // Another channel and a position inside the block: the controller still matches, and all 64
    // samples must already carry the new gain, not just those from sample 3 on.
    controller.addEvent (juce::MidiMessage::controllerEvent (9, 7, 127), 3);
    EXPECT_TRUE (carriesRampTimes (mixWith (64, controller), 1.0)) << "a mapped controller reaches the module in its own block";
    EXPECT_TRUE (pumpMessagesUntil ([this] { return knob->GetComponentNormalizedValue() == 1.0; }, 20000)) << "and the knob shows it";

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (mappings().GetNumMappings(), 0);
    controller.clear();
    // Value 0 would silence the output if the mapping were still there. The gain stays at 1.0,
    // which also shows that the undo removed the mapping without moving the knob back.
    controller.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 0);
    EXPECT_TRUE (carriesRampTimes (mixWith (64, controller), 1.0)) << "unmapped, the controller goes on to the patch";
}

TEST_F (MidiLearnPatch, ALearnedKeyHoldsTheKnobAtMaxAndReleasesItToMin)
{
    choose (*knob, midiLearnEntry);
    // The first press is used up by learning and creates the mapping; only the second press,
    // further down, moves the knob.
    EXPECT_TRUE (mappings().keyPressed (juce::KeyPress ('g'), ui.get()));
    ASSERT_EQ (mappings().GetNumMappings(), 1);
    EXPECT_EQ (mappings().GetMappingData (0).kind, ZephrinMapping::keyKind);

    EXPECT_TRUE (mappings().keyPressed (juce::KeyPress ('g'), ui.get()));
    EXPECT_EQ (knob->GetComponentNormalizedValue(), 1.0);
    EXPECT_TRUE (carriesRampTimes (mix (64), 1.0));

    EXPECT_TRUE (mappings().OnKeyboardMessage ('g', false));
    EXPECT_EQ (knob->GetComponentNormalizedValue(), 0.0);
    EXPECT_TRUE (isSilent (mix (64)));
}

TEST_F (MidiLearnPatch, RemovingAMappedModuleIsOneStepThatUndoBindsAndMapsAgain)
{
    auto& list = mappings();
    // The menu numbers start at 1, so 1 + 4 binds the knob to autoParameters[4].
    list.HandleMenuSelection (knob, 1 + 4);
    choose (*knob, midiLearnEntry);
    juce::MidiBuffer controller;
    controller.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 0);
    mixWith (64, controller);
    // Waits for the kind and not for the count, since the count is 1 both before and after the
    // learn replaces the parameter mapping.
    ASSERT_TRUE (pumpMessagesUntil ([&list] { return list.GetMappingData (0).kind == ZephrinMapping::midiKind; }, 20000));
    ASSERT_EQ (list.GetNumMappings(), 1) << "the learn replaced the parameter mapping";
    EXPECT_EQ (list.autoParameters[4]->boundControl.get(), nullptr);

    // In this order the two coexist: a parameter added after the MIDI mapping makes two, whereas
    // the learn above replaced the parameter.
    list.HandleMenuSelection (knob, 1 + 4);
    ASSERT_EQ (list.GetNumMappings(), 2);
    // Kept as text because the module is about to be removed; after the undo it is looked up by
    // uuid and not through the old pointer.
    const auto uuid = gain->uuid.toString();
    // Separates the removal from the mapping steps before it, so a single undo brings back the
    // module with both mappings and goes no further.
    rack->undoManager.beginNewTransaction();
    cabinet->Remove (gain, true, true);
    EXPECT_EQ (list.GetNumMappings(), 0);
    EXPECT_EQ (list.autoParameters[4]->boundControl.get(), nullptr);

    ASSERT_TRUE (rack->undoManager.undo());

    ASSERT_EQ (list.GetNumMappings(), 2);
    auto* restored = dynamic_cast<Module*> (rack->findModuleByUuid (uuid));
    ASSERT_NE (restored, nullptr);
    auto* restoredKnob = restored->GetZephrinComponentByName ("Gain");
    EXPECT_EQ (list.autoParameters[4]->boundControl.get(), restoredKnob) << "the binding came back with the module";

    controller.clear();
    controller.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    mixWith (64, controller);
    EXPECT_TRUE (pumpMessagesUntil ([restoredKnob] { return restoredKnob->GetComponentNormalizedValue() == 1.0; }, 20000));
}

TEST_F (MidiLearnPatch, TheMidiTabFollowsALearnedControllerAndOffersTheKnobsTableMenu)
{
    choose (*knob, midiLearnEntry);
    juce::MidiBuffer controller;
    // Learned at value 0, so the later 127 is a visible change.
    controller.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 0);
    mixWith (64, controller);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return mappings().GetNumMappings() == 1; }, 20000));

    ASSERT_NE (ui->tabbedPanel, nullptr);
    auto* page = dynamic_cast<ControllerMapTab*> (ui->tabbedPanel->tabs->getTabContentComponent (2));
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (mappings().controllerTable, page->controllerTable.get());
    ui->ShowLibraryPanel (true);
    ui->tabbedPanel->setCurrentTabIndex (2);
    EXPECT_TRUE (mappings().isTimerRunning());
    EXPECT_EQ (mappings().getTimerInterval(), 20);

    // The value bars are read only while the page shows: another page lets the message thread idle.
    ui->tabbedPanel->setCurrentTabIndex (0);
    EXPECT_FALSE (mappings().isTimerRunning());
    ui->tabbedPanel->setCurrentTabIndex (2);
    EXPECT_TRUE (mappings().isTimerRunning());
    ASSERT_TRUE (pumpMessagesUntil ([page] { return page->controllerTable->getNumRows() == 1; }, 20000));

    // The host's controller moves the knob, and the 20 ms pass the row's value bar.
    controller.clear();
    controller.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    mixWith (64, controller);
    // The bar has 35 steps: 127 fills all of them, and 64 gives 64 / 127 * 35 = 17.6, cut to 17.
    // The size is tested first so that entry 0 is not read from an empty list.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return mappings().GetValueSteps().size() == 1 && mappings().GetValueSteps()[0] == 35; }, 20000));
    controller.clear();
    controller.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 0);
    mixWith (64, controller);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return mappings().GetValueSteps()[0] == (int) (64.0 / 127.0 * 35.0); }, 20000));

    EXPECT_EQ (mappings().getCellTooltip (0, 1), gain->ModuleClassName (true) + " [Cabinet 3 Module 2]");
    EXPECT_FALSE (gain->ModuleClassName (true).containsChar ('/'));

    // A right click on the row opens the knob's menu in its table form.
    ScriptedMenu menu;
    ScopedMenuPresenter presenter (menu);
    auto& table = *page->controllerTable;
    const juce::Point<float> at (20, 10);
    mappings().cellClicked (0, 1, display_test::mouseEvent (table, at, juce::ModifierKeys::rightButtonModifier, at));
    ASSERT_EQ (menu.menusShown, 1);
    EXPECT_EQ (describeMenu (menu.shown), juce::String ("MIDI Learn, Unlearn, ---, Unlearn All"));

    // The same row must offer a different menu while learning, so the mode is switched on around
    // this one click and off again after it.
    mappings().SetLearnMode (true, 0);
    mappings().cellClicked (0, 2, display_test::mouseEvent (table, at, juce::ModifierKeys::rightButtonModifier, at));
    EXPECT_TRUE (describeMenu (menu.shown).startsWith ("Stop Learning")) << describeMenu (menu.shown);
    mappings().SetLearnMode (false, 0);

    // Hiding the whole library panel has to stop the timer just as changing the page does,
    // although the MIDI page is still the selected one.
    ui->ShowLibraryPanel (false);
    EXPECT_FALSE (mappings().isTimerRunning());
}

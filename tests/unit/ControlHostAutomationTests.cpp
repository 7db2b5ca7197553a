/*
 * Follows host parameters from binding to unbinding on a real plug-in processor: the gestures and
 * values the host hears, host values that move widgets, and the dialog that names a parameter.
 * Tests call the widgets' mouse handlers directly, or set a parameter and run
 * UpdateAutoParameters, then look at the recorder, the mapping list and the pointers that control
 * and parameter hold to each other. A widget moved from the audio thread changes later, on the
 * message thread, so those tests pump messages. Menu entry 0 is "None", so parameter index n is
 * entry n + 1 and goes by the number n + 1.
 */
#include "RackFixture.h"
#include "core/PluginProcessor.h"
#include "core/ZephrinConstants.h"
#include "performance/AutoParameter.h"
#include "performance/ControlMappingManager.h"
#include "support/AllocationCounter.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/LockCounter.h"
#include "support/MessageLoop.h"
#include "ui/foundation/SafeMsgDialog.h"
#include "widgets/ZephrinButton.h"
#include "widgets/ZephrinCurveControl.h"
#include "widgets/ZephrinKnob.h"
#include "widgets/ZephrinToggle.h"

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

using namespace display_test;

namespace
{
/** Records what the host hears of its parameters, one line per call. */
struct HostRecorder : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // A float of 1 prints as "1" and one half as "0.5", so a drag reads "begin 5; value 5 0.5;
        // value 5 1; end 5".
        lines.add ("value " + juce::String (index) + " " + juce::String (value));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override  { lines.add ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override    { lines.add ("end " + juce::String (index)); }

    // Empties the log too, so a check sees what came since the last take().
    juce::String take()
    {
        auto text = lines.joinIntoString ("; ");
        lines.clear();
        return text;
    }

    juce::StringArray lines;
};

/** A plug-in instance with its interface and rack, one module, and a recorder on the processor. */
class HostAutomation : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        processor = std::make_unique<ZephrinPluginAudioProcessor> (ZephrinPluginAudioProcessor::Bundle::instrument);
        context = processor->getZephrinObjects();
        rack = context->cabinetMgr;
        // A fatal failure here keeps GoogleTest from running the test body, so the tests use rack
        // without checking it. TearDown still runs.
        ASSERT_NE (rack, nullptr);
        cabinet = rack->Add (-1, false);
        module = cabinet->Add (std::make_unique<TestModule> (context, 300), juce::Point<int> { 0, 0 }, true);
    }

    void TearDown() override
    {
        processor->removeListener (&host);

        // The fixture owns the widgets and the modules just point at them, so they leave their
        // owners' panels before they are deleted. The processor goes after them, since the rack
        // and its modules were reached through it.
        for (size_t i = 0; i < widgets.size(); ++i)
        {
            // The vector holds plain juce::Component pointers, so the cast crosses over to the
            // widget's ZephrinComponent side.
            owners[i]->RemoveZephrinComponent (dynamic_cast<ZephrinComponent*> (widgets[i].get()));
            owners[i]->removeChildComponent (widgets[i].get());
        }

        widgets.clear();
        processor.reset();
        TempFoldersTest::TearDown();
    }

    // The arguments follow context into the widget's constructor. Widgets made here are named
    // "control" on the one module, so a test that must tell two apart by name renames one or uses
    // attach().
    template <typename W, typename... Args>
    W* add (Args... args)
    {
        return attach (*module, std::make_unique<W> (context, args...), "control");
    }

    /** Puts the widget on the owner's panel under that name; the fixture keeps it. */
    template <typename W>
    W* attach (Module& owner, std::unique_ptr<W> widget, const juce::String& name)
    {
        auto* raw = widget.get();
        raw->name = name;
        raw->displayName = name;
        raw->setBounds (10, 10, 48, 48);
        owner.addAndMakeVisible (raw);
        owner.AddZephrinComponent (raw);
        // owners and widgets run in parallel: entry i of one belongs with entry i of the other,
        // and TearDown relies on it. A test that deletes a widget must drop its entry from both.
        owners.push_back (&owner);
        widgets.push_back (std::move (widget));
        return raw;
    }

    /** Binds the control to host parameter index through its "Automation Assign" entry, then listens. */
    void bind (ZephrinComponent& control, int index)
    {
        // The recorder joins after the binding, so what the binding itself tells the host isn't in
        // the log. The choice also leaves the naming dialog open.
        rack->controlMappingManager->HandleMenuSelection (&control, index + 1);
        processor->addListener (&host);
    }

    // Declared first among these members, so JUCE is initialised before the others are made and
    // shut down after they are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<ZephrinPluginAudioProcessor> processor;
    ZephrinObjects* context = nullptr;
    CabinetMgr* rack = nullptr;
    Cabinet* cabinet = nullptr;
    Module* module = nullptr;
    std::vector<std::unique_ptr<juce::Component>> widgets;
    std::vector<Module*> owners;
    HostRecorder host;
};
}

TEST_F (HostAutomation, AKnobDragIsOneGestureCarryingItsNormalisedValues)
{
    auto* knob = add<ZephrinKnob>();
    knob->SetKnobRangeValues (0.0, 10.0, 0.0, false, 0);
    // 100 pixels cover the whole range. The drags end 50 and 100 pixels above the press (24 to
    // -26, then to -76), so a knob of 0 to 10 reaches 5 and then 10, which the host hears as 0.5
    // and 1.
    knob->setMouseDragSensitivity (100);
    bind (*knob, 5);
    const juce::Point<float> start (24, 24);
    const auto left = juce::ModifierKeys::leftButtonModifier;

    knob->mouseDown (mouseEvent (*knob, start, left, start));
    knob->mouseDrag (mouseEvent (*knob, { 24, -26 }, left, start, 1, true));
    knob->mouseDrag (mouseEvent (*knob, { 24, -76 }, left, start, 1, true));
    knob->mouseUp (mouseEvent (*knob, { 24, -76 }, left, start, 1, true));

    EXPECT_EQ (knob->getValue(), 10.0) << knob->getSliderStyle();
    EXPECT_EQ (host.take(), "begin 5; value 5 0.5; value 5 1; end 5");

    knob->NotifyHostOfParameterChange (true);
    EXPECT_EQ (host.take(), "") << "an equal value sends nothing";

    // The undo sends the value with no gesture around it.
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (knob->getValue(), 0.0);
    EXPECT_EQ (host.take(), "value 5 0") << "undo moves the parameter back";
}

// A module that replaces another (a placeholder's real module, an updated module) takes over the
// mappings of every control it has a namesake of.
TEST_F (HostAutomation, MovedMappingsFollowTheNamesakeControlAndLeaveTheOldOne)
{
    auto* old = add<ZephrinKnob>();
    auto* oldOnly = attach (*module, std::make_unique<ZephrinKnob> (context), "old only");
    // Both modules have a knob named "control", while "old only" has no namesake on the second.
    // The move so has one control's mappings to carry over and another's to leave, for host
    // parameters and performance controls alike.
    auto* other = cabinet->Add (std::make_unique<TestModule> (context, 300), juce::Point<int> { 300, 0 }, true);
    ASSERT_NE (other, nullptr);
    auto* replacement = attach (*other, std::make_unique<ZephrinKnob> (context), "control");

    for (auto* knob : { old, oldOnly, replacement })
    {
        knob->SetKnobRangeValues (0.0, 10.0, 0.0, false, 0);
        knob->setMouseDragSensitivity (100);
    }

    auto& mappings = *rack->controlMappingManager;
    bind (*old, 5);
    rack->controlMappingManager->HandleMenuSelection (oldOnly, 7 + 1);
    mappings.MapToPerformanceControl (old, "Knob 2");
    mappings.MapToPerformanceControl (oldOnly, "Knob 3");

    mappings.MoveMappings (module, other);

    // Builds the control's real menu and joins the ticked texts, so it checks what a user would
    // see and not the bookkeeping behind it.
    auto ticked = [&mappings] (ZephrinKnob* knob)
    {
        juce::PopupMenu menu;
        mappings.CreateMenu (knob, menu, 1);
        juce::StringArray names;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().isTicked)
                names.add (it.getItem().text);

        return names.joinIntoString (",");
    };

    EXPECT_EQ (ticked (replacement), mappings.autoParameters[5]->getName (128)) << "the menu ticks the moved parameter";
    EXPECT_EQ (ticked (old), juce::translate (CONTROL_MENU_NONE));
    EXPECT_EQ (ticked (oldOnly), mappings.autoParameters[7]->getName (128)) << "no namesake: left as it was";

    ASSERT_NE (mappings.GetMappingForPerformanceControl ("Knob 2"), nullptr);
    EXPECT_EQ (mappings.GetMappingForPerformanceControl ("Knob 2")->GetZephrinComponent(), replacement);
    ASSERT_NE (mappings.GetMappingForPerformanceControl ("Knob 3"), nullptr);
    EXPECT_EQ (mappings.GetMappingForPerformanceControl ("Knob 3")->GetZephrinComponent(), oldOnly);

    const juce::Point<float> start (24, 24);
    const auto left = juce::ModifierKeys::leftButtonModifier;
    // Drops what came before, so the log below holds just the two drags.
    host.take();

    // Both knobs get the same drag of 100 pixels. A binding left on the old one would add a second
    // gesture to the log.
    for (auto* knob : { old, replacement })
    {
        knob->mouseDown (mouseEvent (*knob, start, left, start));
        knob->mouseDrag (mouseEvent (*knob, { 24, -76 }, left, start, 1, true));
        knob->mouseUp (mouseEvent (*knob, { 24, -76 }, left, start, 1, true));
    }

    EXPECT_EQ (host.take(), "begin 5; value 5 1; end 5") << "only the new control moves the parameter";
}

TEST_F (HostAutomation, ACurveGestureRunsFromPressToRelease)
{
    auto* curve = add<ZephrinCurveControl>();
    curve->setBounds (10, 10, 108, 68);
    curve->canBeAutomated = true;
    bind (*curve, 3);
    host.take();
    // The press lands 4 pixels right of and below HandlePosition (1), to take hold of that handle.
    // The drag then adds no value line: the host hears just the begin and the end.
    const auto at = (curve->HandlePosition (1) + juce::Point<int> (4, 4)).toFloat();
    const auto left = juce::ModifierKeys::leftButtonModifier;

    curve->mouseDown (mouseEvent (*curve, at, left, at));
    EXPECT_EQ (host.take(), "begin 3");
    EXPECT_TRUE (curve->gestureActive);
    curve->mouseDrag (mouseEvent (*curve, at + juce::Point<float> (20, 0), left, at, 1, true));
    curve->mouseUp (mouseEvent (*curve, at + juce::Point<float> (20, 0), left, at, 1, true));
    EXPECT_EQ (host.take(), "end 3");
    EXPECT_FALSE (curve->gestureActive);
}

TEST_F (HostAutomation, AButtonPressIsAGestureFromOneToZero)
{
    auto* button = add<ZephrinButton>();
    bind (*button, 9);
    const juce::Point<float> at (5, 5);

    button->mouseDown (mouseEvent (*button, at, juce::ModifierKeys::leftButtonModifier, at));
    button->mouseUp (mouseEvent (*button, at, juce::ModifierKeys::leftButtonModifier, at));

    EXPECT_EQ (host.take(), "begin 9; value 9 1; value 9 0; end 9");
}

TEST_F (HostAutomation, AToggleOutsideAGroupReportsItsStateAtTheRelease)
{
    auto* toggle = add<ZephrinToggle> (0);
    // With no setValueMethod the click still flips the toggle, but the log stays empty, without
    // even a gesture.
    toggle->setValueMethod = nullptr;
    bind (*toggle, 2);
    const juce::Point<float> at (5, 5);

    toggle->mouseDown (mouseEvent (*toggle, at, juce::ModifierKeys::leftButtonModifier, at));
    toggle->mouseUp (mouseEvent (*toggle, at, juce::ModifierKeys::leftButtonModifier, at));
    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_EQ (host.take(), "") << "without a twin a toggle tells neither Java nor the host";

    toggle->SetComponentValue (0.0, true, false);
    EXPECT_FALSE (toggle->getToggleState());
}

//==============================================================================
namespace
{
/** Runs the call on a thread of its own, as the host's audio thread runs the processor's block. */
void onAudioThread (const std::function<void()>& call)
{
    // The join makes the call finish before this returns. The calling thread is blocked meanwhile,
    // so when that is the message thread, updates posted to it are still waiting when the test
    // goes on.
    std::thread audio (call);
    audio.join();
}

/** Hears whether the host was told that parameter information changed. */
struct HostDisplayRecorder : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override  { ++values; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override  { ++changes; }

    int values = 0;
    int changes = 0;
};
}

TEST_F (HostAutomation, BindingThroughTheMenuIsAHostParameterMappingOfTheList)
{
    auto* knob = add<ZephrinKnob>();
    auto& mappings = *rack->controlMappingManager;
    bind (*knob, 5);

    ASSERT_EQ (mappings.GetNumMappings(), 1);
    // A new binding maps the full range, 0 to 1. The mapping records its control by the module's
    // id and uuid and the control's name.
    const auto data = mappings.GetMappingData (0);
    EXPECT_EQ (data.kind, ZephrinMapping::parameterKind);
    EXPECT_EQ (data.parameterIndex, 5);
    EXPECT_EQ (data.controlName, "control");
    EXPECT_EQ (data.moduleID, module->zephrinID);
    EXPECT_EQ (data.moduleUuid, module->uuid.toString());
    EXPECT_EQ (data.min, 0.0);
    EXPECT_EQ (data.max, 1.0);

    mappings.HandleMenuSelection (knob, 7 + 1);
    ASSERT_EQ (mappings.GetNumMappings(), 1) << "a control hears one parameter";
    EXPECT_EQ (mappings.GetMappingData (0).parameterIndex, 7);
    EXPECT_FALSE (mappings.activeParameters.contains (5));

    mappings.HandleMenuSelection (knob, 0);
    EXPECT_EQ (mappings.GetNumMappings(), 0);
    EXPECT_EQ (knob->hostParameter.get(), nullptr);
}

// What the processor's block does every 20 ms: the host's value reaches the control through its
// mapping's range, the module's code at once and the widget from the message thread.
TEST_F (HostAutomation, AHostValueMovesTheBoundKnobThroughItsMappingsRange)
{
    auto* knob = add<ZephrinKnob>();
    knob->SetKnobRangeValues (0.0, 10.0, 0.0, false, 0);
    auto& mappings = *rack->controlMappingManager;
    bind (*knob, 5);
    auto range = mappings.GetMappingData (0);
    // The range scales the host's 0 to 1: 0.5 gives 0.2 + 0.5 * 0.2 = 0.3, which is 3 on the
    // knob's 0 to 10, and 1.0 gives 0.4, which is 4.
    range.min = 0.2;
    range.max = 0.4;
    mappings.UpdateMapping (range);
    auto* parameter = mappings.autoParameters[5].get();
    ASSERT_NE (parameter, nullptr);

    parameter->setValue (0.5f);
    onAudioThread ([&mappings] { mappings.UpdateAutoParameters(); });
    EXPECT_EQ (knob->getValue(), 0.0) << "the widget waits for the message thread";
    EXPECT_TRUE (pumpMessagesUntil ([knob] { return std::abs (knob->getValue() - 3.0) < 1e-9; })) << knob->getValue();

    // Moves the knob away from 3. A round that applied the host's value every time, and not just
    // on a change, would pull it back.
    knob->SetComponentValue (5.0, true, false);
    mappings.UpdateAutoParameters();
    EXPECT_EQ (knob->getValue(), 5.0) << "the same host value again moves nothing";

    parameter->setValue (1.0f);
    mappings.UpdateAutoParameters();
    EXPECT_NEAR (knob->getValue(), 4.0, 1e-9) << "on the message thread the widget moves at once";
}

TEST_F (HostAutomation, TheAudioThreadsUpdateAllocatesNothingAndTakesNoLockWhileNoValueChanged)
{
    if (AllocationCounter::countsMalloc())
        GTEST_SKIP() << "this build counts every malloc of the thread, the sanitizer's own among them";

    auto* knob = add<ZephrinKnob>();
    auto& mappings = *rack->controlMappingManager;
    bind (*knob, 5);
    mappings.autoParameters[5]->setValue (0.75f);
    // Starting at -1 makes the checks fail if the thread never reached the counts.
    int allocations = -1, locks = -1;

    onAudioThread ([&]
    {
        {
            // The first round has a new value to pass on and is measured for allocations; the
            // second has none and is measured for locks. The inner scope ends the first counter
            // before the second starts.
            AllocationCounter counter;
            mappings.UpdateAutoParameters();
            allocations = counter.count();
        }

        LockCounter counter;
        mappings.UpdateAutoParameters();
        locks = counter.count();
    });

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0) << "nothing changed since";
    EXPECT_TRUE (pumpMessagesUntil ([knob] { return knob->GetComponentNormalizedValue() == 0.75; }));
}

TEST_F (HostAutomation, WhileTheMessageThreadHoldsTheMappingsTheAudioThreadSkipsAndTheNextRoundMoves)
{
    auto* knob = add<ZephrinKnob>();
    auto& mappings = *rack->controlMappingManager;
    bind (*knob, 5);
    mappings.autoParameters[5]->setValue (0.75f);

    {
        // The mappings object is its own lock. A CriticalSection lets the thread that holds it
        // enter again, so the round has to run on another thread to find it taken.
        const juce::ScopedLock held (mappings);
        auto round = std::async (std::launch::async, [&mappings] { mappings.UpdateAutoParameters(); });
        ASSERT_EQ (round.wait_for (std::chrono::seconds (30)), std::future_status::ready) << "the audio thread never waits for the lock";
    }

    // The skipped round mustn't have marked 0.75 as seen, or this one would find no change and the
    // knob would stay where it was.
    mappings.UpdateAutoParameters();
    EXPECT_EQ (knob->GetComponentNormalizedValue(), 0.75);
}

TEST_F (HostAutomation, ClearParamsUnbindsEveryParameterWithoutTellingTheHost)
{
    auto* knob = add<ZephrinKnob>();
    auto* button = add<ZephrinButton>();
    auto& mappings = *rack->controlMappingManager;
    bind (*knob, 5);
    mappings.HandleMenuSelection (button, 9 + 1);
    ASSERT_TRUE (mappings.autoParameters[9]->isSwitch) << "a button makes a switch";
    // Listens from after both bindings, so it counts what ClearParams sends. It is a local, so it
    // has to leave the processor before the test ends.
    HostDisplayRecorder told;
    processor->addListener (&told);

    mappings.ClearParams();
    processor->removeListener (&told);

    // Names fall back to the number, index + 1, for the 128 parameters, whether they were bound
    // before or not.
    for (int i = 0; i < 128; ++i)
    {
        auto* parameter = mappings.autoParameters[(size_t) i].get();
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getName (512), juce::String (i + 1));
        EXPECT_EQ (parameter->boundControl.get(), nullptr);
        EXPECT_FALSE (parameter->isSwitch);
    }

    EXPECT_EQ (knob->hostParameter.get(), nullptr);
    EXPECT_EQ (button->hostParameter.get(), nullptr);
    EXPECT_TRUE (mappings.activeParameters.isEmpty());
    EXPECT_EQ (told.changes + told.values, 0);
    EXPECT_EQ (mappings.GetNumMappings(), 2) << "the mappings stay for the preset that comes";
}

namespace
{
/** The naming question's answer by its button, as a person clicks it; Cancel closes the box. */
void answer (SafeMsgDialog& dialog, int button, const juce::String& typed = {})
{
    if (typed.isNotEmpty())
        dialog.getTextEditor()->setText (typed, false);

    if (button == SafeMsgDialog::CancelButton)
        dialog.getFrame()->buttonClicked (dialog.getFrame()->getCloseButton());
    else
        dialog.buttonClicked (dialog.getButton (button));
}
}

// Choosing a parameter binds it under its number and asks for a name; the answer renames the
// binding within the same undo step, or keeps the number when cancelled.
TEST_F (HostAutomation, ChoosingAParameterAsksForItsNameAndTheAnswerRenamesItInTheSameUndoStep)
{
    auto* knob = add<ZephrinKnob>();
    auto& mappings = *rack->controlMappingManager;
    // Starts a new undo step after the fixture's own changes, so the undo below takes back the
    // binding and its name alone.
    rack->undoManager.beginNewTransaction();
    bind (*knob, 6);

    auto* dialog = mappings.GetNameDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (dialog->isOpen());
    EXPECT_EQ (dialog->getMessage(), "Choose a name for automation parameter 7");
    EXPECT_EQ (dialog->getFrame()->getTitle(), "Assign Name For Automated Parameter");
    EXPECT_EQ (dialog->getTextEditor()->getText(), ":control") << "the module's class, then the control's name";
    auto* parameter = mappings.autoParameters[6].get();
    EXPECT_EQ (parameter->getName (512), "7") << "bound under its number while the question is open";

    answer (*dialog, SafeMsgDialog::OKButton, "Cutoff");
    EXPECT_FALSE (dialog->isOpen());
    EXPECT_EQ (parameter->getName (512), "7 (Cutoff)");
    // getName cuts to the length asked for: the first 4 characters of "7 (Cutoff)" are "7 (C".
    EXPECT_EQ (parameter->getName (4), "7 (C");
    ASSERT_EQ (mappings.GetNumMappings(), 1);
    EXPECT_EQ (mappings.GetMappingData (0).parameterName, "Cutoff");
    EXPECT_EQ (knob->hostParameter.get(), parameter);

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (mappings.GetNumMappings(), 0) << "one step took the binding and its name";
    EXPECT_EQ (knob->hostParameter.get(), nullptr);
    EXPECT_EQ (parameter->getName (512), "7");

    ASSERT_TRUE (rack->undoManager.redo());
    ASSERT_EQ (mappings.GetNumMappings(), 1);
    EXPECT_EQ (parameter->getName (512), "7 (Cutoff)");
    EXPECT_EQ (knob->hostParameter.get(), parameter);

    // "None" is one undo step of its own.
    mappings.HandleMenuSelection (knob, 0);
    // The undo below brings back the name "Cutoff" along with the binding, so the removal has to
    // keep the name for its undo.
    EXPECT_EQ (knob->hostParameter.get(), nullptr);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Remove Assigned Parameter");
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (knob->hostParameter.get(), parameter);
    EXPECT_EQ (parameter->getName (512), "7 (Cutoff)");
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Set Assigned Parameter");

    // Cancelled, the binding keeps the parameter's number as its name.
    mappings.HandleMenuSelection (knob, 0);
    // Parameter index 2 hasn't been named, so the proposal is ":control" again and not the
    // "Cutoff" given to index 6.
    mappings.HandleMenuSelection (knob, 2 + 1);
    EXPECT_EQ (dialog->getTextEditor()->getText(), ":control");
    answer (*dialog, SafeMsgDialog::CancelButton);
    EXPECT_FALSE (dialog->isOpen());
    ASSERT_EQ (mappings.GetNumMappings(), 1);
    EXPECT_EQ (mappings.autoParameters[2]->getName (512), "3") << "cancelled, the number names it";
    EXPECT_EQ (knob->hostParameter.get(), mappings.autoParameters[2].get());
}

TEST_F (HostAutomation, NamingAParameterAnotherControlHeldLeavesItsOldParameterAndTheOtherControlUnbound)
{
    auto* first = add<ZephrinKnob>();
    auto* second = add<ZephrinKnob>();
    second->name = "second";
    auto& mappings = *rack->controlMappingManager;
    // The first two answers leave first on index 6 as "Old" and second on index 2 as "Three".
    bind (*first, 6);
    answer (*mappings.GetNameDialog(), SafeMsgDialog::OKButton, "Old");
    mappings.HandleMenuSelection (second, 2 + 1);
    answer (*mappings.GetNameDialog(), SafeMsgDialog::OKButton, "Three");

    // The second knob takes over the parameter the first one holds, which ends two bindings: first
    // loses index 6, and index 2 goes back to the plain name "3".
    mappings.HandleMenuSelection (second, 6 + 1);
    EXPECT_EQ (mappings.GetNameDialog()->getTextEditor()->getText(), "Old") << "the question proposes the name the parameter has";
    answer (*mappings.GetNameDialog(), SafeMsgDialog::OKButton, "New");

    EXPECT_EQ (mappings.autoParameters[2]->boundControl.get(), nullptr);
    EXPECT_EQ (mappings.autoParameters[2]->getName (512), "3");
    EXPECT_EQ (first->hostParameter.get(), nullptr);
    EXPECT_EQ (second->hostParameter.get(), mappings.autoParameters[6].get());
    EXPECT_EQ (mappings.autoParameters[6]->getName (512), "7 (New)");
    ASSERT_EQ (mappings.GetNumMappings(), 1) << "no mapping is left of the parameters' former controls";
    EXPECT_EQ (mappings.GetMappingData (0).controlName, "second");
}

TEST_F (HostAutomation, TheNamingAnswerAfterTheControlWasDeletedChangesNothing)
{
    auto* knob = add<ZephrinKnob>();
    auto& mappings = *rack->controlMappingManager;
    bind (*knob, 6);
    auto* dialog = mappings.GetNameDialog();
    ASSERT_TRUE (dialog->isOpen());

    // The same steps as in TearDown: off the panel, then deleted by the pop. The knob was added
    // last, so dropping the last entry of both vectors keeps them paired.
    module->RemoveZephrinComponent (knob);
    module->removeChildComponent (knob);
    owners.pop_back();
    widgets.pop_back();
    // Taken after the deletion, so the comparison shows what the answer changed and not what the
    // deletion did.
    const auto before = mappings.GetMappingData (0);

    answer (*dialog, SafeMsgDialog::OKButton, "Gone");
    EXPECT_EQ (mappings.autoParameters[6]->getName (512), "7");
    ASSERT_EQ (mappings.GetNumMappings(), 1);
    const auto after = mappings.GetMappingData (0);
    EXPECT_EQ (after.parameterName, before.parameterName);
    EXPECT_EQ (after.componentID, before.componentID);
}

#include "RackFixture.h"
#include "core/PluginProcessor.h"
#include "performance/AutoParameter.h"
#include "performance/ControlMappingManager.h"
#include "support/DisplayWidgetTestSupport.h"
#include "widgets/ZephrinButton.h"
#include "widgets/ZephrinCurveControl.h"
#include "widgets/ZephrinKnob.h"
#include "widgets/ZephrinToggle.h"

using namespace display_test;

namespace
{
/** Records what the host hears of its parameters, one line per call. */
struct HostRecorder : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        lines.add ("value " + juce::String (index) + " " + juce::String (value));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override  { lines.add ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override    { lines.add ("end " + juce::String (index)); }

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
        ASSERT_NE (rack, nullptr);
        module = rack->Add (-1, false)->Add (std::make_unique<TestModule> (context, 300), juce::Point<int> { 0, 0 }, true);
    }

    void TearDown() override
    {
        processor->removeListener (&host);

        for (auto& w : widgets)
        {
            module->RemoveZephrinComponent (dynamic_cast<ZephrinComponent*> (w.get()));
            module->removeChildComponent (w.get());
        }

        widgets.clear();
        processor.reset();
        TempFoldersTest::TearDown();
    }

    template <typename W, typename... Args>
    W* add (Args... args)
    {
        auto widget = std::make_unique<W> (context, args...);
        auto* raw = widget.get();
        raw->name = "control";
        raw->displayName = "Control";
        raw->setBounds (10, 10, 48, 48);
        module->addAndMakeVisible (raw);
        module->AddZephrinComponent (raw);
        widgets.push_back (std::move (widget));
        return raw;
    }

    /** Binds the control to host parameter index through its "Automation Assign" entry, then listens. */
    void bind (ZephrinComponent& control, int index)
    {
        rack->controlMappingManager->HandleMenuSelection (&control, index + 1);
        processor->addListener (&host);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<ZephrinPluginAudioProcessor> processor;
    ZephrinObjects* context = nullptr;
    CabinetMgr* rack = nullptr;
    Module* module = nullptr;
    std::vector<std::unique_ptr<juce::Component>> widgets;
    HostRecorder host;
};
}

TEST_F (HostAutomation, AKnobDragIsOneGestureCarryingItsNormalisedValues)
{
    auto* knob = add<ZephrinKnob>();
    knob->SetKnobRangeValues (0.0, 10.0, 0.0, false, 0);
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

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (knob->getValue(), 0.0);
    EXPECT_EQ (host.take(), "value 5 0") << "undo moves the parameter back";
}

TEST_F (HostAutomation, ACurveGestureRunsFromPressToRelease)
{
    auto* curve = add<ZephrinCurveControl>();
    curve->setBounds (10, 10, 108, 68);
    curve->canBeAutomated = true;
    bind (*curve, 3);
    host.take();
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

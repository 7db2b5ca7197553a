/*
 * Checks what a press leaves behind, using events sent through the window's peer with stamped
 * times. InterruptedPress ties a control to a host parameter, starts a drag, cuts it short and
 * compares the recorded gesture words. A control that survives is then enabled again and pressed
 * once more. SwitchClick looks at whole presses instead, and at the position they leave a
 * three-position switch in.
 */
#include "performance/AutoParameter.h"
#include "support/CaseName.h"

#include "ControlWindowFixture.h"

// A press on a control ends however it ends: by its release, by a disable in its middle or by
// the control's deletion; the host's gesture ends with it, and values from outside are taken
// again afterwards.

namespace
{
using Kind = ControlKind;

/** Hears the gestures of one host parameter, as "begin" and "end" words. */
struct GestureRecorder : public juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override  { heard.add (starting ? "begin" : "end"); }

    juce::StringArray heard;
};

// How the press is cut short. Disabling the module reaches the control only through its parent,
// while its own enabled flag stays set.
enum class Interruption
{
    disableControl,
    disableModule,
    deletion
};

struct InterruptedCase
{
    const char* name;
    Kind kind;
    Interruption interruption;
};

void PrintTo (const InterruptedCase& c, std::ostream* os)  { *os << c.name; }

// The parameter and the recorder belong to this class and the control to its base, so by default
// the control would be destroyed after the parameter it points to. TearDown therefore deletes the
// control first, then takes the recorder off the parameter. The base's own deleteControl() then
// finds nothing and returns.
class InterruptedPress : public ControlInWindow, public ::testing::WithParamInterface<InterruptedCase>
{
protected:
    void TearDown() override
    {
        deleteControl();
        parameter.removeListener (&recorder);
        ControlInWindow::TearDown();
    }

    AutoParameter parameter { 3 };
    GestureRecorder recorder;
};
}

TEST_P (InterruptedPress, EndsItsHostGestureAndLeavesTheControlTakingValues)
{
    const auto& c = GetParam();
    make (c.kind);
    widget->canBeAutomated = true;
    widget->hostParameter = &parameter;
    parameter.addListener (&recorder);

    if (auto* knob = dynamic_cast<ZephrinKnob*> (widget))
        knob->SetKnobRangeValues (0.0, 10.0, 0.0, false, 0);

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto start = juce::Time::currentTimeMillis();
    send (centre(), left, start);
    send (centre().translated (0.0f, -20.0f), left, start + 50);
    // The drag must not add a second "begin". The test stops here if no gesture is open, since
    // there would be nothing to interrupt.
    ASSERT_EQ (recorder.heard.joinIntoString (","), "begin") << "the press began a gesture";

    if (c.interruption == Interruption::disableControl)
        control->setEnabled (false);
    else if (c.interruption == Interruption::disableModule)
        module->setEnabled (false);
    else
        deleteControl();

    // The release still arrives after the interruption, as the user's finger knows nothing of it.
    // The exact text "begin,end" catches a gesture left open as well as one ended twice.
    send (centre().translated (0.0f, -20.0f), {}, start + 100);
    pumpMessages (20);
    EXPECT_EQ (recorder.heard.joinIntoString (","), "begin,end");

    if (control == nullptr)
        return;

    // Both are enabled whichever was disabled; for the other one this changes nothing.
    control->setEnabled (true);
    module->setEnabled (true);

    if (auto* slider = dynamic_cast<SliderControl*> (widget))
    {
        EXPECT_FALSE (slider->mouseIsDown);
        const auto next = slider->getMaximum();
        widget->SetComponentValue (next, true, false);
        EXPECT_EQ (slider->getValue(), next) << "a value from outside is taken after the press";
    }

    // Stamped 1000 ms after the first press, so that it counts as a new click and not as part of
    // the old one.
    const auto later = start + 1000;
    send (centre(), left, later);
    send (centre(), {}, later + 50);
    EXPECT_EQ (recorder.heard.joinIntoString (","), "begin,end,begin,end") << "the next press is a gesture of its own";
}

INSTANTIATE_TEST_SUITE_P (Cases, InterruptedPress, ::testing::Values (
    InterruptedCase { "KnobDisabled", Kind::knob, Interruption::disableControl },
    InterruptedCase { "KnobsModuleDisabled", Kind::knob, Interruption::disableModule },
    InterruptedCase { "KnobDeleted", Kind::knob, Interruption::deletion },
    InterruptedCase { "SliderDisabled", Kind::slider, Interruption::disableControl },
    InterruptedCase { "SlidersModuleDisabled", Kind::slider, Interruption::disableModule },
    InterruptedCase { "SwitchDisabled", Kind::positionSwitch, Interruption::disableControl },
    InterruptedCase { "SwitchDeleted", Kind::positionSwitch, Interruption::deletion },
    InterruptedCase { "ButtonDisabled", Kind::button, Interruption::disableControl },
    InterruptedCase { "ButtonsModuleDisabled", Kind::button, Interruption::disableModule },
    InterruptedCase { "ButtonDeleted", Kind::button, Interruption::deletion }), CaseName());

//==============================================================================
namespace
{
// position is the value expected after the last of the clicks, not after the first.
struct SlowClickCase
{
    const char* name;
    int heldMs;
    int clicks;
    double position;
};

void PrintTo (const SlowClickCase& c, std::ostream* os)  { *os << c.name; }

class SwitchClick : public ControlInWindow, public ::testing::WithParamInterface<SlowClickCase>
{
};
}

TEST_P (SwitchClick, AStillPressStepsHoweverLongItIsHeld)
{
    const auto& c = GetParam();
    make (Kind::positionSwitch);
    auto& position = dynamic_cast<ZephrinSwitch&> (*control);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    auto time = juce::Time::currentTimeMillis();

    // Each click starts well after the last, so none joins another as a double click.
    for (int i = 0; i < c.clicks; ++i)
    {
        send (centre(), left, time);
        send (centre(), {}, time + c.heldMs);
        // With heldMs at 10000 the presses are stamped 0, 12000 and 24000 ms from the first,
        // though the loop itself runs without waiting.
        time += c.heldMs + 2000;
    }

    // No messages are pumped before this, so the step has to happen while the release is being
    // handled.
    EXPECT_EQ (position.getValue(), c.position);
}

// One click and three clicks both end on 1. A switch that wrapped round its three positions would
// be back where it began after three, so the expected path turns back at an end, as in 1, 2, 1.
INSTANTIATE_TEST_SUITE_P (Cases, SwitchClick, ::testing::Values (
    SlowClickCase { "Quick", 50, 1, 1.0 },
    SlowClickCase { "JustOverTheDragTime", 301, 1, 1.0 },
    SlowClickCase { "HeldASecond", 1000, 1, 1.0 },
    SlowClickCase { "HeldTenSecondsThreeTimes", 10000, 3, 1.0 }), CaseName());

/*
 * Drives the knob, slider, switch, button and toggle widgets with constructed mouse events and
 * direct value calls, then reads their state and the rack's undo history. The fixture puts a
 * module into a rack, and add() makes a control, registers it with that module and keeps it alive
 * for the test. The press, drag and release helpers build the events of one gesture, so they are
 * called in that order and with the same start point. Two tests place a module that refuses undo
 * and take their own controls off it before they end.
 */
#include "RackFixture.h"
#include "performance/ControlMappingManager.h"
#include "support/CaseName.h"
#include "support/DisplayWidgetTestSupport.h"
#include "widgets/ZephrinButton.h"
#include "widgets/ZephrinKnob.h"
#include "widgets/ZephrinSlider.h"
#include "widgets/ZephrinSwitch.h"
#include "widgets/ZephrinToggle.h"

#include <cmath>
#include <limits>

using namespace display_test;

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

/** A module that keeps control changes out of the undo history, as the built-in panels do. */
class NoUndoModule : public TestModule
{
public:
    using TestModule::TestModule;
    bool ShouldDoUndoRedoForControls() override  { return false; }
};

/** Controls on a module in a rack without a window; no Java runs, so the controls' own state and
    the rack's undo history are what the tests read. */
class ControlWidgets : public RackTest
{
protected:
    // The base class supplies the rack that the next line reads, so it goes first. Tests that
    // expect canUndo() to be false rely on this set-up and add() leaving no undo step.
    void SetUp() override
    {
        RackTest::SetUp();
        objects.cabinetMgr = rack.get();
        module = put (addCabinet(), 0, 300);
    }

    // objects.cabinetMgr is a borrowed pointer to the rack, so it is cleared before the base class
    // takes over. The controls in owned live on until the fixture object itself is destroyed.
    void TearDown() override
    {
        objects.cabinetMgr = nullptr;
        RackTest::TearDown();
    }

    // Returns a pointer that the fixture owns, so a test must not delete it. The display name gets
    // a prefix ("cutoff" is shown as "Shown cutoff"), which lets a test see which name a text was
    // made from. Bounds of 60 by 60 put the centre at (30, 30), where the knob gestures start.
    template <typename W, typename... Args>
    W* add (const juce::String& internalName, Args... args)
    {
        auto widget = std::make_unique<W> (&objects, args...);
        auto* raw = widget.get();
        raw->name = internalName;
        raw->displayName = "Shown " + internalName;
        raw->setBounds (10, 10, 60, 60);
        module->addAndMakeVisible (raw);
        module->AddZephrinComponent (raw);
        owned.add (widget.release());
        return raw;
    }

    static void press (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        c.mouseDown (mouseEvent (c, at, mods, at));
    }

    // The from point has to be the one given to press(), and dragged tells the control whether the
    // mouse moved in between, which separates a click from the end of a drag.
    static void release (juce::Component& c, juce::Point<float> at, juce::Point<float> from, bool dragged,
                         juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        c.mouseUp (mouseEvent (c, at, mods, from, 1, dragged));
    }

    static void drag (juce::Component& c, juce::Point<float> to, juce::Point<float> from)
    {
        c.mouseDrag (mouseEvent (c, to, juce::ModifierKeys::leftButtonModifier, from, 1, true));
    }

    // The module is handed plain pointers and addAndMakeVisible() does not take ownership of them,
    // so the controls are kept here.
    juce::OwnedArray<juce::Component> owned;
    Module* module = nullptr;
};
}

//==============================================================================
TEST (ControlConversions, DragDistancesStayInTheirBoundsForAnySensitivity)
{
    struct Case
    {
        const char* name;
        double sensitivity;
        int knobPixels;
        int switchPixels;
    };

    // The expected distance is the base divided by the sensitivity, kept between the given minimum
    // and 1000. Sensitivity 2 gives 250 / 2 = 125 and 40 / 2 = 20; 0.1 gives 2500, cut to 1000,
    // and 400; 20 gives 12.5 and 2, raised to 25 and 5. Zero, negative, NaN and infinite
    // sensitivities give the minimum. With 1e-300 the quotient is far beyond an int, so the limit
    // must apply before the conversion.
    const Case cases[] = {
        { "One", 1.0, 250, 40 },
        { "Two", 2.0, 125, 20 },
        { "Tenth", 0.1, 1000, 400 },
        { "Twenty", 20.0, 25, 5 },
        { "Hundredth", 0.01, 1000, 1000 },
        { "Ten", 10.0, 25, 5 },
        { "Zero", 0.0, 25, 5 },
        { "Negative", -3.0, 25, 5 },
        { "NotANumber", notANumber, 25, 5 },
        { "Infinite", infinite, 25, 5 },
        { "Tiny", 1e-300, 1000, 1000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SliderControl::DragPixels (c.sensitivity, 250.0, 25), c.knobPixels);
        EXPECT_EQ (SliderControl::DragPixels (c.sensitivity, 40.0, 5), c.switchPixels);
    }
}

TEST (ControlConversions, StepsGiveTheirIntervals)
{
    // The steps include both ends, so the interval is the span over one less: 10 / (11 - 1) = 1.
    // One step would divide by zero and gives the whole span instead; zero or fewer give 0, which
    // a JUCE slider takes as no snapping.
    EXPECT_EQ (SliderControl::IntervalForSteps (0, 10, 11), 1.0);
    EXPECT_EQ (SliderControl::IntervalForSteps (0, 10, 2), 10.0);
    EXPECT_EQ (SliderControl::IntervalForSteps (0, 10, 1), 10.0);
    EXPECT_EQ (SliderControl::IntervalForSteps (0, 10, 0), 0.0);
    EXPECT_EQ (SliderControl::IntervalForSteps (0, 10, -4), 0.0);
    EXPECT_EQ (SliderControl::IntervalForSteps (10, 5, 3), 0.0) << "an empty range has no steps";
}

//==============================================================================
TEST_F (ControlWidgets, AKnobRangeWithoutSpanHoldsItsMinimumAndANormalisedZero)
{
    auto* knob = add<ZephrinKnob> ("k");

    // Equal ends and reversed ends both count as a range without span, and the knob then holds the
    // first number whatever it is given. The reversed pair comes last, which leaves the minimum of
    // 7 that the check after the loop expects.
    for (const auto& range : { std::pair<double, double> { 5.0, 5.0 }, { 7.0, 2.0 } })
    {
        knob->SetKnobRangeValues (range.first, range.second, 6.0, false, 0);
        EXPECT_EQ (knob->getValue(), range.first);
        EXPECT_EQ (knob->GetComponentNormalizedValue(), 0.0);
        knob->SetComponentValue (9.0, true, false);
        EXPECT_EQ (knob->getValue(), range.first);
        knob->SetComponentNormalized (0.7, true, false, true);
        EXPECT_EQ (knob->getValue(), range.first);
        EXPECT_TRUE (std::isfinite (knob->GetComponentNormalizedValue()));
    }

    knob->SetKnobRangeValues (notANumber, 1.0, 0.5, false, 0);
    EXPECT_EQ (knob->getMinimum(), 7.0) << "a range that is not finite is refused";
}

TEST_F (ControlWidgets, SkewsThatAreNotPositiveAndFiniteAreRefusedAndMidpointsMustLieInside)
{
    auto* knob = add<ZephrinKnob> ("k");
    knob->SetKnobRangeValues (0.0, 1.0, 0.5, false, 0);

    for (double skew : { 0.0, -1.0, notANumber, infinite })
    {
        knob->SetSkew (skew, false);
        EXPECT_EQ (knob->getSkewFactor(), 1.0) << skew;
    }

    // JUCE derives the skew as log 0.5 / log p, where p is the midpoint's place in the range: 0.25
    // gives 0.5, and 0.5 gives 1, an even scale.
    EXPECT_TRUE (knob->SetMidpoint (0.25));
    EXPECT_NEAR (knob->getSkewFactor(), 0.5, 1e-12);

    // The two ends are refused like points outside, because the formula has no use for them: log 0
    // is infinite, and log 1 is 0, which would be the divisor.
    for (double m : { 0.0, 1.0, -1.0, 2.0, notANumber })
        EXPECT_FALSE (knob->SetMidpoint (m)) << m;

    EXPECT_TRUE (knob->SetMidpoint (0.5));
    EXPECT_NEAR (knob->getSkewFactor(), 1.0, 1e-12);
}

TEST_F (ControlWidgets, ValuesThatAreNotFiniteChangeNoControl)
{
    auto* knob = add<ZephrinKnob> ("k");
    auto* slider = add<ZephrinSlider> ("s", true);
    auto* position = add<ZephrinSwitch> ("w");
    auto* button = add<ZephrinButton> ("b");
    auto* toggle = add<ZephrinToggle> ("t", 0);
    knob->SetKnobRangeValues (0.0, 1.0, 0.3, false, 0);
    slider->SetSliderRangeValues (0.0, 1.0, 0.3, 0);
    position->setValue (1.0, juce::dontSendNotification);
    toggle->setToggleState (true, juce::dontSendNotification);

    // The button and the toggle get NaN in each round, so the infinities are tried on the knob,
    // the slider and the switch alone.
    for (double v : { notANumber, infinite, -infinite })
    {
        knob->SetComponentValue (v, true, false);
        slider->SetComponentValue (v, true, false);
        position->SetComponentValue (v, true, false);
        button->SetComponentValue (notANumber, true, false);
        toggle->SetComponentValue (notANumber, true, false);
        knob->SetComponentNormalized (v, true, false, true);
    }

    EXPECT_EQ (knob->getValue(), 0.3);
    EXPECT_EQ (slider->getValue(), 0.3);
    EXPECT_EQ (position->getValue(), 1.0);
    EXPECT_EQ (button->value, 0.0);
    EXPECT_TRUE (toggle->getToggleState());
}

TEST_F (ControlWidgets, TheJavaEchoGuardEndsWithTheSetThatRaisedIt)
{
    auto* knob = add<ZephrinKnob> ("k");
    // The knob starts at its maximum so that 5.0, limited to 1.0, is no change and no callback
    // runs that could lower the flag. The later 0.25 is a real change and covers the path with a
    // notification.
    knob->SetKnobRangeValues (0.0, 1.0, 1.0, false, 0);

    knob->SetComponentValue (5.0, true, false);  // limited to the value it has: no notification
    EXPECT_FALSE (knob->suppressJavaEcho);
    knob->SetComponentValue (0.25, true, false);
    EXPECT_FALSE (knob->suppressJavaEcho);
    EXPECT_EQ (knob->getValue(), 0.25);
}

//==============================================================================
TEST_F (ControlWidgets, AKnobDragIsOneUndoStepNamedAfterItsDisplayName)
{
    auto* knob = add<ZephrinKnob> ("cutoff");
    knob->SetKnobRangeValues (0.0, 1.0, 0.0, false, 0);
    // One hundred pixels now cover the whole range. The moves go 50 pixels up and then 110, past
    // the end, where the value is held at 1.0. Undo has to return to 0.0 and not to the stop in
    // between, since both moves belong to one step.
    knob->setMouseDragSensitivity (100);
    const juce::Point<float> start (30, 30);

    press (*knob, start);
    drag (*knob, { 30, -20 }, start);
    drag (*knob, { 30, -80 }, start);
    release (*knob, { 30, -80 }, start, true);

    EXPECT_EQ (knob->getValue(), 1.0) << "a drag over the full-range pixels reaches the end";
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Set Shown cutoff");
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (knob->getValue(), 0.0);
    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (knob->getValue(), 1.0);
    EXPECT_FALSE (knob->mouseIsDown);
}

TEST_F (ControlWidgets, AKnobDragBackToItsStartRecordsNothing)
{
    auto* knob = add<ZephrinKnob> ("k");
    knob->SetKnobRangeValues (0.0, 1.0, 0.5, false, 0);
    const juce::Point<float> start (30, 30);

    // What counts is the value at release against the value at press. The first move takes the
    // knob away and the second brings it back, so a step recorded for mere movement would show in
    // canUndo().
    press (*knob, start);
    drag (*knob, { 30, 0 }, start);
    drag (*knob, start, start);
    release (*knob, start, start, true);

    EXPECT_EQ (knob->getValue(), 0.5);
    EXPECT_FALSE (rack->undoManager.canUndo());
}

TEST_F (ControlWidgets, ARightPressDragsAKnobButNotASlider)
{
    auto* knob = add<ZephrinKnob> ("k");
    auto* slider = add<ZephrinSlider> ("s", true);
    knob->SetKnobRangeValues (0.0, 1.0, 0.5, false, 0);
    slider->SetSliderRangeValues (0.0, 1.0, 0.5, 0);
    const juce::Point<float> start (30, 30);
    const auto right = juce::ModifierKeys::rightButtonModifier;

    // Both controls start at 0.5, which leaves an upward drag room to raise them. The events are
    // built here because drag() holds the left button.
    for (juce::Slider* control : { (juce::Slider*) knob, (juce::Slider*) slider })
    {
        control->mouseDown (mouseEvent (*control, start, right, start));
        control->mouseDrag (mouseEvent (*control, { 30, 0 }, right, start, 1, true));
        control->mouseUp (mouseEvent (*control, { 30, 0 }, right, start, 1, true));
    }

    EXPECT_GT (knob->getValue(), 0.5);
    EXPECT_EQ (slider->getValue(), 0.5);
}

TEST_F (ControlWidgets, ALearnModePressChangesNoValue)
{
    auto* knob = add<ZephrinKnob> ("k");
    knob->SetKnobRangeValues (0.0, 1.0, 0.5, false, 0);
    // In learn mode a press picks the control to be mapped, so a gesture that would otherwise
    // raise the knob leaves it at 0.5 and sets learnControl.
    rack->controlMappingManager->SetLearnMode (true, 0);
    const juce::Point<float> start (30, 30);

    press (*knob, start);
    drag (*knob, { 30, 0 }, start);
    release (*knob, { 30, 0 }, start, true);

    EXPECT_EQ (knob->getValue(), 0.5);
    EXPECT_EQ (rack->controlMappingManager->learnControl.get(), knob);
    rack->controlMappingManager->SetLearnMode (false, 0);
}

TEST_F (ControlWidgets, SwitchClicksBounceAndRecordOneStepEach)
{
    auto* position = add<ZephrinSwitch> ("mode");
    position->numStates = 3;
    position->SetSafeRange (0.0, 2.0, 1.0);
    position->setValue (0.0, juce::dontSendNotification);
    const juce::Point<float> at (30, 30);
    std::vector<int> seen;

    for (int i = 0; i < 7; ++i)
    {
        press (*position, at);
        release (*position, at, at, false);
        seen.push_back ((int) position->getValue());
    }

    EXPECT_EQ (seen, (std::vector<int> { 1, 2, 1, 0, 1, 2, 1 }));
    // A switch is recorded under its name, "mode", whereas the knob above is recorded under its
    // display name.
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Set mode");

    int steps = 0;

    // After k undos the switch stands where click 7 - k left it, which is seen[6 - k]: the first
    // undo gives seen[5] = 2. The seventh takes back the first click, so the start value 0 is due.
    while (rack->undoManager.canUndo())
    {
        rack->undoManager.undo();
        ++steps;
        EXPECT_EQ ((int) position->getValue(), steps < 7 ? seen[(size_t) (6 - steps)] : 0);
    }

    EXPECT_EQ (steps, 7) << "one undo step per click, each restoring the position before it";
}

TEST_F (ControlWidgets, SwitchClicksRecordNothingWhereControlsKeepNoUndo)
{
    auto* panel = addCabinet()->Add (std::make_unique<NoUndoModule> (&objects, 200), juce::Point<int> { 320, 0 }, true);
    auto position = std::make_unique<ZephrinSwitch> (&objects);
    position->name = "mode";
    position->setBounds (0, 0, 40, 40);
    panel->addAndMakeVisible (position.get());
    panel->AddZephrinComponent (position.get());
    position->numStates = 2;
    position->SetSafeRange (0.0, 1.0, 1.0);
    const juce::Point<float> at (20, 20);

    press (*position, at);
    release (*position, at, at, false);

    EXPECT_EQ (position->getValue(), 1.0);
    EXPECT_FALSE (rack->undoManager.canUndo());
    // The switch is local and destroyed when the test returns, while the panel stays in the rack,
    // so the panel has to let go of it first.
    panel->RemoveZephrinComponent (position.get());
    panel->removeChildComponent (position.get());
}

//==============================================================================
TEST_F (ControlWidgets, AButtonHeldThroughRepeatsStaysPressedUntilItsRelease)
{
    auto* button = add<ZephrinButton> ("b");
    button->setRepeatSpeed (ZephrinButton::firstRepeatMs, ZephrinButton::repeatMs);
    const juce::Point<float> at (10, 10);

    press (*button, at);
    EXPECT_EQ (button->value, 1.0);

    for (int tick = 0; tick < 3; ++tick)
    {
        // Calling clicked() directly plays the part of the auto-repeat without waiting for a
        // timer. A repeat must not be taken for a release, so pressed and value stay as the press
        // set them.
        button->clicked();
        EXPECT_TRUE (button->pressed) << tick;
        EXPECT_EQ (button->value, 1.0);
    }

    release (*button, at, at, false);
    EXPECT_FALSE (button->pressed);
    EXPECT_EQ (button->value, 0.0) << "the release ends the press";
}

TEST_F (ControlWidgets, AKeyboardClickCountsOnlyFromHalfASecondAfterThePress)
{
    auto* button = add<ZephrinButton> ("b");
    juce::int64 now = 100000;
    const auto original = ZephrinButton::clock;
    // The clock is static, so it is shared by all buttons, and this replacement refers to the
    // local variable now. The original must therefore be back in place before the test returns.
    ZephrinButton::clock = [&now] { return now; };
    const juce::Point<float> at (10, 10);

    // Press and release share one time and clicked() follows after the delay: at 499 ms it is
    // still ignored, at 500 ms it counts. The value is reset first because a round that counts
    // leaves it at 1.
    for (const auto& [after, expected] : { std::pair<int, double> { 400, 0.0 }, { 499, 0.0 }, { 500, 1.0 }, { 800, 1.0 } })
    {
        button->SetComponentValue (0.0, true, false);
        press (*button, at);
        release (*button, at, at, false);
        now += after;
        button->clicked();
        EXPECT_EQ (button->value, expected) << after;
    }

    ZephrinButton::clock = original;
}

TEST_F (ControlWidgets, ButtonValuesSplitAtOneHalf)
{
    auto* button = add<ZephrinButton> ("b");
    button->SetComponentValue (0.49, true, false);
    EXPECT_EQ (button->value, 0.0);
    EXPECT_EQ (button->CurrentImageState (false), StateImage::normal);
    button->SetComponentValue (0.5, true, false);
    EXPECT_EQ (button->value, 1.0);
    EXPECT_EQ (button->CurrentImageState (false), StateImage::pushed);
}

TEST_F (ControlWidgets, ARadioToggleSwitchedOffByItsGroupIsReportedEvenWithoutUndo)
{
    auto* panel = addCabinet()->Add (std::make_unique<NoUndoModule> (&objects, 200), juce::Point<int> { 320, 0 }, true);
    std::vector<std::unique_ptr<ZephrinToggle>> toggles;

    for (int i = 0; i < 2; ++i)
    {
        toggles.push_back (std::make_unique<ZephrinToggle> (&objects, 3));
        toggles.back()->setBounds (i * 40, 0, 40, 40);
        panel->addAndMakeVisible (toggles.back().get());
        panel->AddZephrinComponent (toggles.back().get());
    }

    const juce::Point<float> at (10, 10);
    press (*toggles[0], at);
    release (*toggles[0], at, at, false);
    // Set by hand so that the 0.0 expected below has to come from the second toggle's click,
    // whatever the first click left here.
    toggles[0]->value = 1.0;
    press (*toggles[1], at);
    release (*toggles[1], at, at, false);

    EXPECT_TRUE (toggles[1]->getToggleState());
    EXPECT_FALSE (toggles[0]->getToggleState());
    EXPECT_EQ (toggles[0]->value, 0.0) << "the switched-off member's value follows, undo or not";
    EXPECT_FALSE (rack->undoManager.canUndo());

    for (auto& t : toggles)
    {
        panel->RemoveZephrinComponent (t.get());
        panel->removeChildComponent (t.get());
    }
}

TEST_F (ControlWidgets, AToggleOutsideAGroupRecordsOnePushPerPress)
{
    auto* toggle = add<ZephrinToggle> ("power", 0);
    const juce::Point<float> at (10, 10);

    press (*toggle, at);
    release (*toggle, at, at, false);

    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Push power");
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_FALSE (toggle->getToggleState());
}

TEST_F (ControlWidgets, PresetsKeepEachControlsValue)
{
    auto* knob = add<ZephrinKnob> ("k");
    auto* slider = add<ZephrinSlider> ("s", false);
    auto* toggle = add<ZephrinToggle> ("t", 0);
    knob->SetKnobRangeValues (0.0, 10.0, 2.0, false, 0);
    slider->SetSliderRangeValues (0.0, 1.0, 0.25, 0);
    juce::ValueTree tree ("module");
    knob->SetComponentValue (7.5, true, false);
    slider->SetComponentValue (0.75, true, false);
    toggle->setToggleState (true, juce::dontSendNotification);

    for (auto* w : std::initializer_list<ZephrinComponent*> { knob, slider, toggle })
        w->SaveToPresetTree (tree);

    // The controls are moved off the saved values first; otherwise a load that did nothing would
    // pass.
    knob->SetComponentValue (1.0, true, false);
    slider->SetComponentValue (0.0, true, false);
    toggle->setToggleState (false, juce::dontSendNotification);

    for (auto* w : std::initializer_list<ZephrinComponent*> { knob, slider, toggle })
        w->LoadFromPresetTree (tree);

    EXPECT_EQ (knob->getValue(), 7.5);
    EXPECT_EQ (slider->getValue(), 0.75);
    EXPECT_TRUE (toggle->getToggleState());
}

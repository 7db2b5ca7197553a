/*
 * Drives the native methods of the Java controls from Java and checks the C++ widgets behind them,
 * then plays mouse gestures, undo steps and preset loads on those widgets and checks what Java is
 * told. The fixture puts one module with test artwork into a rack, and its make helpers return a
 * Java twin together with the widget that the twin's create call produced, so a test holds both
 * ends of one control. What the Java side hears collects in a text log that takeLog() hands over
 * and empties, which is why tests read it after each stage. An empty log is a result in its own
 * right: it shows that a value set from Java was not echoed back.
 */
#include "jvm/support/EntryLibraryContext.h"
#include "jvm/support/RunningEngineTest.h"

#include "core/ExitThread.h"
#include "core/ZephrinCommonImpl.h"
#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "store/ZephrinWeb.h"
#include "support/ControlArtwork.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/MessageLoop.h"
#include "widgets/ThreadSafeZephrinComponentManager.h"
#include "widgets/ZephrinButton.h"
#include "widgets/ZephrinKnob.h"
#include "widgets/ZephrinSlider.h"
#include "widgets/ZephrinSwitch.h"
#include "widgets/ZephrinToggle.h"

#include <cmath>
#include <functional>

using namespace display_test;

namespace
{
// The least a module needs to hold the controls. The undo answer is a plain field read at each
// call, so a test can switch it while the module is in the rack.
class ControlPanel : public Module
{
public:
    explicit ControlPanel (ZephrinObjects* objects) : Module (objects, 400, 360) {}
    juce::String GetTooltipText (ZephrinComponent*) override  { return {}; }
    bool ShouldDoUndoRedoForControls() override               { return undoForControls; }

    bool undoForControls = true;
};

/** An instance with the real natives object and a rack holding one module whose resources are the
    test artwork; the controls are made by the Java twins of widgettest.ControlTwins. */
class ControlNatives : public RunningEngineTest
{
public:
    void SetUp() override
    {
        // A fatal assertion leaves just the function it is in, so without this wrapper a failed
        // base SetUp() would be followed by the lines below working on a half-prepared engine.
        ASSERT_NO_FATAL_FAILURE (RunningEngineTest::SetUp());
        objects.exitThread = &exitThread;
        // Each object is entered in objects as soon as it exists, because the rack and the module
        // made next are given the same objects and can look it up there.
        common = std::make_unique<ZephrinCommonImpl> (&objects);
        objects.commonInterface = common.get();
        rack = std::make_unique<CabinetMgr> (&objects, false);
        objects.cabinetMgr = rack.get();
        artwork = std::make_unique<ControlArtwork>();
        // Add() takes the unique_ptr, so the module belongs to the rack's cabinet from here on;
        // the cast gets back the concrete type, which the radio test needs to reach
        // undoForControls.
        module = dynamic_cast<ControlPanel*> (rack->Add (-1, false)->Add (std::make_unique<ControlPanel> (&objects), juce::Point<int> { 0, 0 }, true));
        module->LoadResourceLookup (artwork->lookup());

        ASSERT_TRUE (EntryLibraryContext::enter (objects));
        // Drops whatever was logged during the setup, so that a test's first takeLog() shows its
        // own calls alone.
        takeLog();
    }

    void TearDown() override
    {
        // Undoes SetUp() from the outside in. Messages still queued run while the rack and its
        // widgets exist, then the rack goes while objects still points at the natives object, and
        // the artwork outlives the module that loaded its lookup. The base class, set up first,
        // comes last.
        EntryLibraryContext::leave (objects);
        pumpMessages (20);
        rack.reset();
        objects.cabinetMgr = nullptr;
        objects.commonInterface = nullptr;
        common.reset();
        artwork.reset();
        ZephrinWeb::deleteInstance();
        RunningEngineTest::TearDown();
    }

    // The object's address travels through Java as a plain long, and the create calls hand it back
    // to native code together with the module's id.
    jlong address() const     { return (jlong) reinterpret_cast<uintptr_t> (&objects); }
    jlong moduleID() const    { return (jlong) module->zephrinID; }

    jobject twin (const char* kind)
    {
        // The dollar sign is how the JVM names a nested class: kind "Knob" loads
        // widgettest.ControlTwins$Knob. If loading fails, the test is marked as failed and the
        // caller gets a null object.
        auto* type = loadTestClass ((juce::String ("widgettest.ControlTwins$") + kind).toRawUTF8());
        EXPECT_NE (type, nullptr) << kind;
        return type != nullptr ? newObject (type) : nullptr;
    }

    JniLocalRef<jstring> text (const char* value)  { return JniLocalRef<jstring> (e, value != nullptr ? e->NewStringUTF (value) : nullptr); }

    // Finds the C++ end of a control from the id that create returned. An id that no listed widget
    // carries gives nullptr, and so does a widget of another type, because of the dynamic_cast;
    // the tests' ASSERT_NE on the result covers both.
    template <typename W>
    W* widgetOf (jlong id)
    {
        for (auto* widget : module->ListedWidgets())
            if (widget->zephrinID == (unsigned int) id)
                return dynamic_cast<W*> (widget);

        return nullptr;
    }

    void skin (jobject object, const char* name)
    {
        auto n = text (name);
        call (object, "skin", "(Ljava/lang/String;)V", n.get());
    }

    std::pair<jobject, ZephrinKnob*> makeKnob (const char* name, double minimum, double maximum, double initial)
    {
        auto* object = twin ("Knob");
        auto n = text (name);
        // The signature stands for address, module id, name, minimum, maximum and initial value,
        // with the new widget's id as the result. JNI does not convert arguments to fit a
        // signature, so their types have to match it; the other helpers cast to jboolean and jint
        // for that reason.
        const auto id = call<jlong> (object, "create", "(JJLjava/lang/String;DDD)J", address(), moduleID(), n.get(), minimum, maximum, initial);
        return { object, widgetOf<ZephrinKnob> (id) };
    }

    std::pair<jobject, ZephrinSlider*> makeSlider (const char* name, bool vertical, double minimum, double maximum, double initial, int steps)
    {
        auto* object = twin ("Slider");
        auto n = text (name);
        const auto id = call<jlong> (object, "create", "(JJLjava/lang/String;ZDDDI)J", address(), moduleID(), n.get(),
                                     (jboolean) vertical, minimum, maximum, initial, (jint) steps);
        return { object, widgetOf<ZephrinSlider> (id) };
    }

    std::pair<jobject, ZephrinSwitch*> makeSwitch (const char* name, int initial)
    {
        auto* object = twin ("Switch");
        auto n = text (name);
        const auto id = call<jlong> (object, "create", "(JJLjava/lang/String;I)J", address(), moduleID(), n.get(), (jint) initial);
        return { object, widgetOf<ZephrinSwitch> (id) };
    }

    std::pair<jobject, ZephrinButton*> makeButton (const char* name)
    {
        auto* object = twin ("Button");
        auto n = text (name);
        const auto id = call<jlong> (object, "create", "(JJLjava/lang/String;)J", address(), moduleID(), n.get());
        return { object, widgetOf<ZephrinButton> (id) };
    }

    // A group of 0 makes a toggle that stands alone, as in JUCE's own radio group ids; toggles
    // sharing another number on the same parent switch one another off.
    std::pair<jobject, ZephrinToggle*> makeToggle (const char* name, bool on, jlong group)
    {
        auto* object = twin ("Toggle");
        auto n = text (name);
        const auto id = call<jlong> (object, "create", "(JJLjava/lang/String;ZJ)J", address(), moduleID(), n.get(), (jboolean) on, group);
        return { object, widgetOf<ZephrinToggle> (id) };
    }

    // Also fails the test if the Java call left an exception pending, so an exception is noticed
    // where the log is read and does not disturb later JNI calls.
    juce::String takeLog()
    {
        auto* type = loadTestClass ("widgettest.ControlTwins");
        auto* method = e->GetStaticMethodID (type, "takeLog", "()Ljava/lang/String;");
        JniLocalRef<jstring> log (e, (jstring) e->CallStaticObjectMethod (type, method));
        EXPECT_EQ (takeException(), "");
        return javaStringToText (e, log.get());
    }

    // Members are destroyed in reverse order, so these two, declared first, outlive the objects
    // that were built with their addresses.
    ExitThread exitThread;
    ZephrinObjects objects;
    std::unique_ptr<ZephrinCommonImpl> common;
    std::unique_ptr<CabinetMgr> rack;
    std::unique_ptr<ControlArtwork> artwork;
    // Not owned here: valid from SetUp() until TearDown() resets the rack.
    ControlPanel* module = nullptr;
};

// Comparisons with NaN come out false, so it can slip through a plain range check; one of the
// sensitivity cases passes it in.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}

//==============================================================================
TEST_F (ControlNatives, EveryControlIsCreatedSilentlyOnItsModuleAndNoneOnAnUnknownOne)
{
    auto [knobTwin, knob] = makeKnob ("k", 0, 10, 4);
    auto [sliderTwin, slider] = makeSlider ("s", true, 0, 100, 50, 0);
    auto [switchTwin, position] = makeSwitch ("w", 1);
    auto [buttonTwin, button] = makeButton ("b");
    auto [onTwin, on] = makeToggle ("on", true, 0);
    auto [offTwin, off] = makeToggle ("off", false, 3);

    ASSERT_NE (knob, nullptr);
    ASSERT_NE (slider, nullptr);
    ASSERT_NE (position, nullptr);
    ASSERT_NE (button, nullptr);
    ASSERT_NE (on, nullptr);
    ASSERT_NE (off, nullptr);

    // The initial value also becomes the default, and an interval of 0 is JUCE's way of saying the
    // knob moves without steps.
    EXPECT_EQ (knob->getValue(), 4.0);
    EXPECT_EQ (knob->defaultValue, 4.0);
    EXPECT_EQ (knob->getInterval(), 0.0);
    EXPECT_EQ (slider->getValue(), 50.0);
    EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (position->getValue(), 1.0);
    // The number of positions comes from the skin. Until one is set the switch has a provisional
    // top, which lets it hold the initial position 1.
    EXPECT_EQ (position->getMaximum(), ZephrinSwitch::unskinnedTop);
    EXPECT_TRUE (on->getToggleState());
    EXPECT_EQ (on->defaultValue, 1.0);
    EXPECT_EQ (on->getRadioGroupId(), 0);
    EXPECT_FALSE (off->getToggleState());
    EXPECT_EQ (off->getRadioGroupId(), 3);
    EXPECT_EQ (on->value, 0.0) << "a toggle's value waits for its first report";

    for (ZephrinComponent* w : std::initializer_list<ZephrinComponent*> { knob, slider, position, button, on })
    {
        EXPECT_TRUE (w->wrappedComponent->isVisible());
        EXPECT_TRUE (w->canBeAutomated);
        EXPECT_NE (w->javaTwin, nullptr);
    }

    // The Java callbacks are already resolved when create returns, ahead of the first gesture that
    // would call them.
    EXPECT_NE (knob->setValueMethod, nullptr);
    EXPECT_NE (button->onDragOnMethod, nullptr);
    EXPECT_EQ (takeLog(), "") << "no SetValue for initial values";

    auto n = text ("x");
    // An id that belongs to no module here. Each kind of control has to answer with id 0 in that
    // case, which its Java twin receives in place of a widget.
    const auto unknown = moduleID() + 1000;
    EXPECT_EQ (call<jlong> (twin ("Knob"), "create", "(JJLjava/lang/String;DDD)J", address(), unknown, n.get(), 0.0, 1.0, 0.5), 0);
    EXPECT_EQ (call<jlong> (twin ("Slider"), "create", "(JJLjava/lang/String;ZDDDI)J", address(), unknown, n.get(), (jboolean) true, 0.0, 1.0, 0.5, (jint) 0), 0);
    EXPECT_EQ (call<jlong> (twin ("Switch"), "create", "(JJLjava/lang/String;I)J", address(), unknown, n.get(), (jint) 0), 0);
    EXPECT_EQ (call<jlong> (twin ("Button"), "create", "(JJLjava/lang/String;)J", address(), unknown, n.get()), 0);
    EXPECT_EQ (call<jlong> (twin ("Toggle"), "create", "(JJLjava/lang/String;ZJ)J", address(), unknown, n.get(), (jboolean) false, (jlong) 0), 0);
}

// Steps count positions, not gaps: 11 steps over 0 to 10 leave 10 gaps, so the interval is 10 / 10
// = 1. One step would mean dividing by zero gaps and is expected to act like two, with an interval
// of 10; a negative count means no steps at all. For angles, an end at or below the start gains a
// full turn: 135 becomes 495 after a start of 225, and 30 becomes 390 after a start of 30.
TEST_F (ControlNatives, KnobNativesFollowTheirRulesWithoutReportingToJava)
{
    struct Case
    {
        const char* name;
        // Acts through the Java twin, while check reads the C++ widget, so each case crosses the
        // native boundary once in the direction under test.
        std::function<void (ControlNatives&, jobject)> drive;
        std::function<void (ZephrinKnob&)> check;
    };

    // The sensitivities fit 250 / s held between 25 and 1000: 1.0 gives 250, 0.1 would give 2500
    // and stops at 1000, 20 would give 12.5 and is raised to 25; 0 and NaN also end at 25. A
    // midpoint of 2.5 lies a quarter along 0 to 10, and log 0.5 / log 0.25 = 0.5 is the skew. A
    // midpoint at the end would divide by log 1 = 0, so the skew keeps its 1. With minimum 5 above
    // maximum 1, the value stays at 5 and its normalised value at 0.
    const Case cases[] = {
        { "ElevenStepsGiveIntervalOne", [] (auto& t, jobject o) { t.call (o, "SetKnobRange", "(DDDZI)V", 0.0, 10.0, 5.0, (jboolean) false, (jint) 11); },
          [] (ZephrinKnob& k) { EXPECT_EQ (k.getInterval(), 1.0); EXPECT_EQ (k.getValue(), 5.0); } },
        { "OneStepGivesTheEnds", [] (auto& t, jobject o) { t.call (o, "SetKnobRange", "(DDDZI)V", 0.0, 10.0, 5.0, (jboolean) false, (jint) 1); },
          [] (ZephrinKnob& k) { EXPECT_EQ (k.getInterval(), 10.0); } },
        { "TwoStepsGiveTheEnds", [] (auto& t, jobject o) { t.call (o, "SetKnobRange", "(DDDZI)V", 0.0, 10.0, 5.0, (jboolean) true, (jint) 2); },
          [] (ZephrinKnob& k) { EXPECT_EQ (k.getInterval(), 10.0); EXPECT_TRUE (k.panLike); } },
        { "NegativeStepsAreContinuous", [] (auto& t, jobject o) { t.call (o, "SetKnobRange", "(DDDZI)V", 0.0, 10.0, 3.3, (jboolean) false, (jint) -5); },
          [] (ZephrinKnob& k) { EXPECT_EQ (k.getInterval(), 0.0); EXPECT_EQ (k.getValue(), 3.3); EXPECT_EQ (k.defaultValue, 3.3); } },
        { "AnglesInOrder", [] (auto& t, jobject o) { t.call (o, "SetKnobParams", "(FF)V", 225.0f, 495.0f); },
          [] (ZephrinKnob& k) { EXPECT_NEAR (k.getRotaryParameters().startAngleRadians, juce::degreesToRadians (225.0f), 1e-5); EXPECT_NEAR (k.getRotaryParameters().endAngleRadians, juce::degreesToRadians (495.0f), 1e-5); } },
        { "AnEndBelowTheStartIsATurnLater", [] (auto& t, jobject o) { t.call (o, "SetKnobParams", "(FF)V", 225.0f, 135.0f); },
          [] (ZephrinKnob& k) { EXPECT_NEAR (k.getRotaryParameters().endAngleRadians, juce::degreesToRadians (495.0f), 1e-5); } },
        { "EqualAnglesAreAFullTurn", [] (auto& t, jobject o) { t.call (o, "SetKnobParams", "(FF)V", 30.0f, 30.0f); },
          [] (ZephrinKnob& k) { EXPECT_NEAR (k.getRotaryParameters().endAngleRadians, juce::degreesToRadians (390.0f), 1e-5); } },
        { "SensitivityOneIs250", [] (auto& t, jobject o) { t.call (o, "SetMouseSensitivity", "(D)V", 1.0); },
          [] (ZephrinKnob& k) { EXPECT_EQ (k.getMouseDragSensitivity(), 250); } },
        { "SensitivityTenthIs1000", [] (auto& t, jobject o) { t.call (o, "SetMouseSensitivity", "(D)V", 0.1); },
          [] (ZephrinKnob& k) { EXPECT_EQ (k.getMouseDragSensitivity(), 1000); } },
        { "SensitivityTwentyIs25", [] (auto& t, jobject o) { t.call (o, "SetMouseSensitivity", "(D)V", 20.0); },
          [] (ZephrinKnob& k) { EXPECT_EQ (k.getMouseDragSensitivity(), 25); } },
        { "SensitivityZeroIs25", [] (auto& t, jobject o) { t.call (o, "SetMouseSensitivity", "(D)V", 0.0); },
          [] (ZephrinKnob& k) { EXPECT_EQ (k.getMouseDragSensitivity(), 25); } },
        { "SensitivityNaNIs25", [] (auto& t, jobject o) { t.call (o, "SetMouseSensitivity", "(D)V", notANumber); },
          [] (ZephrinKnob& k) { EXPECT_EQ (k.getMouseDragSensitivity(), 25); } },
        { "MidpointQuarterGivesSkewHalf", [] (auto& t, jobject o) { t.call (o, "_SetMidpointValue", "(D)V", 2.5); },
          [] (ZephrinKnob& k) { EXPECT_NEAR (k.getSkewFactor(), 0.5, 1e-12); } },
        { "MidpointAtTheEndChangesNothing", [] (auto& t, jobject o) { t.call (o, "_SetMidpointValue", "(D)V", 10.0); },
          [] (ZephrinKnob& k) { EXPECT_EQ (k.getSkewFactor(), 1.0); } },
        { "SkewIsSetWithItsSymmetry", [] (auto& t, jobject o) { t.call (o, "_SetRangeSkewValue", "(DZ)V", 0.3, (jboolean) true); },
          [] (ZephrinKnob& k) { EXPECT_EQ (k.getSkewFactor(), 0.3); EXPECT_TRUE (k.isSymmetricSkew()); } },
        { "SkewZeroIsRefused", [] (auto& t, jobject o) { t.call (o, "_SetRangeSkewValue", "(DZ)V", 0.0, (jboolean) false); },
          [] (ZephrinKnob& k) { EXPECT_EQ (k.getSkewFactor(), 1.0); } },
        { "MinimumAboveMaximumHoldsTheMinimum", [] (auto& t, jobject o) { t.call (o, "SetKnobRange", "(DDDZI)V", 5.0, 1.0, 3.0, (jboolean) false, (jint) 0); },
          [] (ZephrinKnob& k) { EXPECT_EQ (k.getValue(), 5.0); EXPECT_EQ (k.GetComponentNormalizedValue(), 0.0); } },
        { "RingValueAndAdjustFlag", [] (auto& t, jobject o) { t.call (o, "_SetKnobAdjustsRing", "(Z)V", (jboolean) false); t.call (o, "_SetRingValue", "(D)V", 7.0); },
          [] (ZephrinKnob& k) { EXPECT_FALSE (k.knobAdjustsRing); EXPECT_EQ (k.ringValue, 7.0); } },
        { "DialRingLoadsItsSizeAndPanFlag", [] (auto& t, jobject o) { auto n = t.text ("pan"); t.call (o, "SetDialRingSkin", "(Ljava/lang/String;)V", n.get()); },
          [] (ZephrinKnob& k) { EXPECT_TRUE (k.dialOnImage.hasMain); EXPECT_EQ (k.dialSize, 8.0f); EXPECT_TRUE (k.panLike); } },
        { "AnUnknownRingKeepsTheRings", [] (auto& t, jobject o)
          {
              // A ring is loaded first so that there is something to lose; the unknown name and
              // the null after it must leave both the image and the pan flag as they were.
              auto n = t.text ("arc");
              t.call (o, "_SetRingSkin", "(Ljava/lang/String;)V", n.get());
              auto missing = t.text ("nothing");
              t.call (o, "SetDialRingSkin", "(Ljava/lang/String;)V", missing.get());
              t.call (o, "SetDialRingSkin", "(Ljava/lang/String;)V", (jstring) nullptr);
          },
          [] (ZephrinKnob& k) { EXPECT_TRUE (k.dialOffImage.hasMain); EXPECT_FALSE (k.panLike); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new knob for each case, with range 0 to 10 and value 5, so that no setting carries
        // over. The expectations that something stayed the same rely on these starting values.
        auto [object, knob] = makeKnob (c.name, 0.0, 10.0, 5.0);
        ASSERT_NE (knob, nullptr);
        c.drive (*this, object);
        c.check (*knob);
        EXPECT_EQ (takeLog(), "") << "setters report nothing to Java";
    }
}

TEST_F (ControlNatives, SliderNativesFollowTheirRules)
{
    auto [object, slider] = makeSlider ("fader", false, 0, 1, 0.5, 0);
    ASSERT_NE (slider, nullptr);
    slider->setSize (100, 20);

    // A maximum of 5 below the minimum of 10 is raised to 10, which leaves an empty range. The
    // normalised value is checked for being finite because working it out from a range of width 0
    // could divide by zero.
    call (object, "SetSliderRange", "(DDDI)V", 10.0, 5.0, 7.0, (jint) 0);
    EXPECT_EQ (slider->javaMaximum, 10.0) << "raised to the minimum";
    EXPECT_EQ (slider->getValue(), 10.0);
    EXPECT_TRUE (std::isfinite (slider->GetComponentNormalizedValue()));

    // Five steps over 0 to 1 leave four gaps of 0.25. Then 0.3 / 0.25 = 1.2 rounds to 1 and gives
    // 0.25, while 0.375 / 0.25 = 1.5 is a tie and goes up to 2, giving 0.5.
    call (object, "SetSliderRange", "(DDDI)V", 0.0, 1.0, 0.25, (jint) 5);
    EXPECT_EQ (slider->javaInterval, 0.25);
    EXPECT_EQ (slider->QuantisedForJava (0.3), 0.25);
    EXPECT_EQ (slider->QuantisedForJava (0.375), 0.5) << "ties go up";

    call (object, "SetMouseSensitivity", "(D)V", 2.0);
    EXPECT_EQ (slider->getMouseDragSensitivity(), 125);
    call (object, "SetMouseDownRelativeDragMode", "(Z)V", (jboolean) true);
    EXPECT_FALSE (slider->getSliderSnapsToMousePosition());

    // A negative margin is stored as 0, not as its absolute value.
    call (object, "_SetRangeMinBlankPixels", "(I)V", (jint) -3);
    call (object, "_SetRangeMaxBlankPixels", "(I)V", (jint) 4);
    EXPECT_EQ (slider->minBlankPixels, 0);
    EXPECT_EQ (slider->maxBlankPixels, 4);

    // The same 16 by 20 is asked for before and after the skin. With no handle image there is
    // nothing to compare it with, so it counts as custom; once the skin's handle has that very
    // size, the flag goes off again.
    call (object, "SetSliderSize", "(II)V", (jint) 16, (jint) 20);
    EXPECT_TRUE (slider->useCustomHandleSize) << "before a skin, any size is custom";
    skin (object, "fader");
    ASSERT_TRUE (slider->handleImage.hasMain);
    call (object, "SetSliderSize", "(II)V", (jint) 16, (jint) 20);
    EXPECT_FALSE (slider->useCustomHandleSize) << "the handle's own size";
    call (object, "SetSliderSize", "(II)V", (jint) 10, (jint) 12);
    EXPECT_TRUE (slider->useCustomHandleSize);

    call (object, "SetTrackSize", "(I)V", (jint) 8);
    EXPECT_TRUE (slider->useCustomTrackSize);
    EXPECT_EQ (slider->trackThickness, 8);
    call (object, "SetTrackSize", "(I)V", (jint) 20);
    EXPECT_FALSE (slider->useCustomTrackSize);

    // A quarter along 0 to 1, so the skew is log 0.5 / log 0.25 = 0.5. The negative skew after it
    // is refused, and since 0.5 differs from the untouched value of 1, the check tells keeping
    // apart from resetting.
    call (object, "_SetMidpointValue", "(D)V", 0.25);
    EXPECT_NEAR (slider->getSkewFactor(), 0.5, 1e-12);
    call (object, "_SetRangeSkewValue", "(DZ)V", -2.0, (jboolean) false);
    EXPECT_NEAR (slider->getSkewFactor(), 0.5, 1e-12);
    EXPECT_EQ (takeLog(), "");
}

TEST_F (ControlNatives, SwitchPositionsComeFromTheSkin)
{
    struct Case
    {
        const char* skinName;
        int states;
        bool vertical;
    };

    // Each switch starts at position 2, before its number of states is known. The skin with three
    // states has positions 0 to 2 and keeps it; the skins with two states and one state do not
    // reach it, and the switch then goes to 0 and not to the nearest position it has.
    for (const auto& c : { Case { "three", 3, true }, Case { "gappy", 2, false }, Case { "one", 1, false } })
    {
        SCOPED_TRACE (c.skinName);
        auto [object, position] = makeSwitch (c.skinName, 2);
        ASSERT_NE (position, nullptr);
        EXPECT_EQ (call<jint> (object, "GetNumStates", "()I"), 0) << "no skin yet";
        skin (object, c.skinName);
        EXPECT_EQ (call<jint> (object, "GetNumStates", "()I"), c.states);
        EXPECT_EQ (position->getSliderStyle() == juce::Slider::LinearVertical, c.vertical);
        EXPECT_EQ (position->getValue(), c.states > 2 ? 2.0 : 0.0) << "a position past the skin returns to 0";
    }

    auto [object, position] = makeSwitch ("w", 0);
    // Changes the default alone; the current position stays at 0.
    call (object, "_SetInitialState", "(I)V", (jint) 2);
    EXPECT_EQ (position->getValue(), 0.0);
    EXPECT_EQ (position->defaultValue, 2.0);
    // Switches have their own scale: 2.0 gives 20 here, where the slider gets 125, and a
    // sensitivity of 0 ends at 5.
    call (object, "SetMouseSensitivity", "(D)V", 2.0);
    EXPECT_EQ (position->getMouseDragSensitivity(), 20);
    call (object, "SetMouseSensitivity", "(D)V", 0.0);
    EXPECT_EQ (position->getMouseDragSensitivity(), 5);
    EXPECT_EQ (takeLog(), "");
}

TEST_F (ControlNatives, ButtonOverlayNativesFollowTheirRules)
{
    auto [object, button] = makeButton ("b");
    ASSERT_NE (button, nullptr);
    // Three kinds of name: dot is an overlay resource, square exists just as an image resource,
    // and none is unknown to both.
    auto dot = text ("dot"), square = text ("square"), none = text ("none");

    call (object, "_SetImageOverlay", "(Ljava/lang/String;)V", square.get());
    EXPECT_EQ (button->overlayIds[0], artwork->idOf ("image", "square")) << "an image resource serves when no overlay has the name";
    call (object, "_SetButtonStateImageOverlay", "(Ljava/lang/String;I)V", dot.get(), (jint) 2);
    EXPECT_TRUE (button->overlayImages[2].hasMain);
    call (object, "_SetButtonStateImageOverlay", "(Ljava/lang/String;I)V", none.get(), (jint) 2);
    EXPECT_FALSE (button->overlayImages[2].hasMain) << "an unknown name removes a state's overlay";
    // State 0 is the normal look. Its overlay has to survive an unknown name, whereas the same
    // name has just cleared state 2.
    call (object, "_SetButtonStateImageOverlay", "(Ljava/lang/String;I)V", none.get(), (jint) 0);
    EXPECT_TRUE (button->overlayImages[0].hasMain) << "but never the normal one";
    // Neither a state of 4 nor a null name may change anything, which the id still held for state
    // 0 confirms.
    call (object, "_SetButtonStateImageOverlay", "(Ljava/lang/String;I)V", dot.get(), (jint) 4);
    call (object, "_SetImageOverlay", "(Ljava/lang/String;)V", (jstring) nullptr);
    EXPECT_EQ (button->overlayIds[0], artwork->idOf ("image", "square"));

    call (object, "_SetOverlayArea", "(IIII)V", (jint) 1, (jint) 2, (jint) 30, (jint) 10);
    EXPECT_TRUE (button->useOverlayArea);
    // An area of zero width switches the custom area off but does not overwrite the stored
    // rectangle, so the one from the call before is still there.
    call (object, "_SetOverlayArea", "(IIII)V", (jint) 10, (jint) 10, (jint) 0, (jint) 20);
    EXPECT_FALSE (button->useOverlayArea);
    EXPECT_EQ (button->overlayArea, juce::Rectangle<int> (1, 2, 30, 10));

    // A state of 4 must not spill over into another state: the colour of state 1 is still the
    // unset 0.
    call (object, "_SetOverlayStateTextColor", "(IIIII)V", (jint) 255, (jint) 0, (jint) 0, (jint) 255, (jint) 4);
    EXPECT_EQ (button->overlayTextColours[1].getARGB(), 0u);
    // The arguments are red, green, blue and alpha. Alpha ends up in the top byte, so 1, 2, 3 with
    // alpha 0 gives 0x00010203, and the colour parts are kept although the result is transparent.
    call (object, "_SetOverlayTextColor", "(IIII)V", (jint) 1, (jint) 2, (jint) 3, (jint) 0);
    EXPECT_EQ (button->overlayTextColours[0].getARGB(), 0x00010203u);

    // The flags are sums of JUCE's justification bits: 36 is 4 + 32, centred both ways, 1 is left,
    // and 18 is 2 + 16, right and bottom. The order counts, because the -1 entry expects the 18
    // that ordinal 15 has just set.
    for (const auto& [ordinal, flags] : { std::pair<int, int> { 7, 36 }, { 0, 1 }, { 15, 18 }, { -1, 18 } })
    {
        call (object, "justify", "(I)V", (jint) ordinal);
        EXPECT_EQ (button->overlayJustification.getFlags(), flags) << "ordinal " << ordinal << " (-1: a null justification is ignored)";
    }

    auto font = text ("Arial");
    call (object, "_SetOverlayTextFont", "(Ljava/lang/String;IZZ)V", font.get(), (jint) 14, (jboolean) true, (jboolean) false);
    // A null name drops the whole call and not just the name, so the height stays at 14 and does
    // not become 9.
    call (object, "_SetOverlayTextFont", "(Ljava/lang/String;IZZ)V", (jstring) nullptr, (jint) 9, (jboolean) false, (jboolean) true);
    EXPECT_EQ (button->overlayFontName, "Arial") << "a null font name is ignored";
    EXPECT_EQ (button->overlayFontHeight, 14.0f);

    auto caption = text ("Go");
    call (object, "_SetOverlayText", "(Ljava/lang/String;)V", caption.get());
    call (object, "_SetOverlayText", "(Ljava/lang/String;)V", (jstring) nullptr);
    EXPECT_EQ (button->overlayText, "Go");
    call (object, "_ShowOverlay", "(Z)V", (jboolean) true);
    EXPECT_TRUE (button->showOverlay);
    call (object, "_SetDragMode", "(Z)V", (jboolean) true);
    EXPECT_TRUE (button->dragButtonMode);

    auto [toggleTwin, toggle] = makeToggle ("t", false, 2);
    call (toggleTwin, "_SetDragMode", "(Z)V", (jboolean) true);
    EXPECT_FALSE (toggle->dragButtonMode) << "a radio toggle is never a drag target";
    // Unlike the plain overlays above, these do not fall back to image resources, so square finds
    // nothing here while dot does.
    call (toggleTwin, "_SetButtonToggledStateImageOverlay", "(Ljava/lang/String;I)V", square.get(), (jint) 0);
    EXPECT_FALSE (toggle->toggledOverlayImages[0].hasMain) << "toggled overlays take overlay resources only";
    call (toggleTwin, "_SetButtonToggledStateImageOverlay", "(Ljava/lang/String;I)V", dot.get(), (jint) 1);
    EXPECT_TRUE (toggle->toggledOverlayImages[1].hasMain);
    // Expected to be on although nothing in this test called _ShowOverlay for the toggle.
    EXPECT_TRUE (toggle->showOverlay);
    call (toggleTwin, "_SetToggledOverlayStateTextColor", "(IIIII)V", (jint) 9, (jint) 9, (jint) 9, (jint) 255, (jint) 4);
    EXPECT_EQ (toggle->toggledOverlayTextColours[1].getARGB(), 0u);
    EXPECT_EQ (takeLog(), "");
}

//==============================================================================
TEST_F (ControlNatives, JavaHearsUserChangesButNotItsOwnValues)
{
    auto [object, knob] = makeKnob ("cutoff", 0.0, 1.0, 0.0);
    ASSERT_NE (knob, nullptr);
    knob->setBounds (10, 10, 48, 48);
    // A drag of 100 pixels now covers the whole range of 0 to 1, so one pixel is worth 0.01 in the
    // steps below.
    knob->setMouseDragSensitivity (100);

    call (object, "update", "(D)V", 0.4);
    EXPECT_EQ (knob->getValue(), 0.4);
    EXPECT_EQ (takeLog(), "") << "UpdateGUIValue echoes no SetValue";

    const juce::Point<float> start (24, 24);
    knob->mouseDown (mouseEvent (*knob, start, juce::ModifierKeys::leftButtonModifier, start));
    // Were this value taken, the drag below would start from 0.9 and its first step would already
    // reach 1.0 instead of 0.5.
    call (object, "update", "(D)V", 0.9);
    EXPECT_EQ (knob->getValue(), 0.4) << "values arriving while the mouse is held are dropped";
    // Distances count from the press at y = 24. Going to 14 is 10 pixels up, so 0.4 + 0.1 = 0.5;
    // going to -76 is 100 pixels up, so 0.4 + 1.0 is held at the maximum of 1.0.
    knob->mouseDrag (mouseEvent (*knob, { 24, 14 }, juce::ModifierKeys::leftButtonModifier, start, 1, true));
    knob->mouseDrag (mouseEvent (*knob, { 24, -76 }, juce::ModifierKeys::leftButtonModifier, start, 1, true));
    knob->mouseUp (mouseEvent (*knob, { 24, -76 }, juce::ModifierKeys::leftButtonModifier, start, 1, true));
    EXPECT_EQ (knob->getValue(), 1.0);
    EXPECT_EQ (takeLog(), "cutoff SetValue 0.5\ncutoff SetValue 1.0") << "each change reaches Java";

    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Set Shown cutoff");
    // One undo goes from 1.0 straight back to 0.4 and skips the 0.5 in between, so the whole
    // gesture is a single step. Undo and redo report to Java, unlike values that Java sent itself.
    rack->undoManager.undo();
    EXPECT_EQ (knob->getValue(), 0.4);
    EXPECT_EQ (takeLog(), "cutoff SetValue 0.4") << "undo tells Java";
    rack->undoManager.redo();
    EXPECT_EQ (takeLog(), "cutoff SetValue 1.0");

    // Sends three values through the update queue in one call; the lambda builds the Java array in
    // place and runs at once.
    call (object, "updateOnJavaThread", "([D)V", [this]
    {
        auto values = e->NewDoubleArray (3);
        const jdouble v[] { 0.1, 0.2, 0.3 };
        e->SetDoubleArrayRegion (values, 0, 3, v);
        return values;
    }());
    // Drains the queue by hand, so the test need not wait for the timer. Of 0.1, 0.2 and 0.3, the
    // last has to remain, and Java must not hear its own values back.
    common->updateQueue->timerCallback();
    EXPECT_EQ (knob->getValue(), 0.3) << "the newest value survives the drain";
    EXPECT_EQ (takeLog(), "");
}

TEST_F (ControlNatives, AButtonPressAndReleaseSendOneThenZero)
{
    auto [object, button] = makeButton ("go");
    ASSERT_NE (button, nullptr);
    button->setBounds (0, 0, 40, 20);
    const juce::Point<float> at (5, 5);

    button->mouseDown (mouseEvent (*button, at, juce::ModifierKeys::leftButtonModifier, at));
    button->mouseUp (mouseEvent (*button, at, juce::ModifierKeys::leftButtonModifier, at));
    EXPECT_EQ (takeLog(), "go SetValue 1.0\ngo SetValue 0.0");

    // Repeating is switched on, and the two clicked() calls stand in for the repeat timer. Six
    // lines come out: one from the press, two for each of the two repeats, and one from the
    // release.
    button->setRepeatSpeed (ZephrinButton::firstRepeatMs, ZephrinButton::repeatMs);
    button->mouseDown (mouseEvent (*button, at, juce::ModifierKeys::leftButtonModifier, at));
    button->clicked();
    button->clicked();
    button->mouseUp (mouseEvent (*button, at, juce::ModifierKeys::leftButtonModifier, at));
    EXPECT_EQ (takeLog(), "go SetValue 1.0\ngo SetValue 0.0\ngo SetValue 1.0\ngo SetValue 0.0\ngo SetValue 1.0\ngo SetValue 0.0")
        << "each repeat sends the pair and the release still ends the press";
}

TEST_F (ControlNatives, ADragModeSweepTellsJavaWhichButtonsItEntersAndLeaves)
{
    std::vector<std::pair<jobject, ZephrinButton*>> buttons;

    for (const char* name : { "a", "b", "c" })
    {
        buttons.push_back (makeButton (name));
        call (buttons.back().first, "_SetDragMode", "(Z)V", (jboolean) true);
    }

    auto [plainTwin, plain] = makeButton ("plain");
    // Lays the buttons side by side: a spans 10 to 40, b 50 to 80, c 90 to 120 and the plain one
    // 130 to 160, all in the module's coordinates.
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i].second->setBounds (10 + 40 * (int) i, 10, 30, 20);

    plain->setBounds (130, 10, 30, 20);
    auto* source = buttons[0].second;
    const juce::Point<float> start (5, 5);
    // Mouse positions are relative to button a, which sits at x = 10, so 10 has to be added to
    // compare them with the layout. The sweep below visits 10 (still in a), 60 (b), 100 (c), 150
    // (plain) and 60 again (b).
    auto dragTo = [&] (float x) { source->mouseDrag (mouseEvent (*source, { x, 5 }, juce::ModifierKeys::leftButtonModifier, start, 1, true)); };

    source->mouseDown (mouseEvent (*source, start, juce::ModifierKeys::leftButtonModifier, start));
    dragTo (0);
    dragTo (50);
    dragTo (90);
    dragTo (140);
    dragTo (50);
    source->mouseUp (mouseEvent (*source, { 50, 5 }, juce::ModifierKeys::leftButtonModifier, start, 1, true));

    // The plain button is crossed but hears nothing, as it is not in drag mode. In the expected
    // log b is told once that the drag came and gets no OnDragOff when it moves on to c, nor a
    // second OnDragOn on the way back. The values 1.0 and 0.0 come from a alone, the button that
    // was pressed.
    EXPECT_EQ (takeLog(), "a SetValue 1.0\na OnDragStart\nb OnDragOn a\nc OnDragOn a\nc OnDragOff a\na SetValue 0.0\na OnDragEnd");
}

// Clicking one member of a radio group switches the other off without a gesture of its own. Java
// has to hear of both, the clicked one first, whether or not the module asks for undo records.
TEST_F (ControlNatives, ARadioMemberSwitchedOffTellsJavaWithOrWithoutUndo)
{
    for (bool undo : { true, false })
    {
        SCOPED_TRACE (undo ? "undo on" : "undo off");
        module->undoForControls = undo;
        auto [firstTwin, first] = makeToggle ("first", true, 7);
        auto [secondTwin, second] = makeToggle ("second", false, 7);
        ASSERT_NE (second, nullptr);
        second->setBounds (100, 100, 40, 20);
        const juce::Point<float> at (5, 5);

        second->mouseDown (mouseEvent (*second, at, juce::ModifierKeys::leftButtonModifier, at));
        second->mouseUp (mouseEvent (*second, at, juce::ModifierKeys::leftButtonModifier, at));

        EXPECT_FALSE (first->getToggleState());
        EXPECT_TRUE (second->getToggleState());
        EXPECT_EQ (takeLog(), "second SetValue 1.0\nfirst SetValue 0.0");
        EXPECT_EQ (rack->undoManager.canUndo(), undo) << "only the undo record keeps the condition";
        // Leaves nothing behind for the second round, which expects canUndo() to be false.
        rack->undoManager.clearUndoHistory();
        // The toggles stay on the module, and the next round makes new ones in group 7 again.
        // Taking these out of the group keeps them from being switched along with the new pair.
        first->setRadioGroupId (0);
        second->setRadioGroupId (0);
    }
}

// Between press and release the button shows the new state while Java still holds the old one. The
// change takes effect for Java and for undo at the release.
TEST_F (ControlNatives, AToggleFlipsAtThePressButTellsJavaAtTheRelease)
{
    auto [object, toggle] = makeToggle ("power", false, 0);
    ASSERT_NE (toggle, nullptr);
    toggle->setBounds (10, 10, 40, 20);
    const juce::Point<float> at (5, 5);

    toggle->mouseDown (mouseEvent (*toggle, at, juce::ModifierKeys::leftButtonModifier, at));
    EXPECT_TRUE (toggle->getToggleState()) << "on at the press";
    EXPECT_EQ (takeLog(), "") << "Java hears nothing before the release";

    toggle->mouseUp (mouseEvent (*toggle, at, juce::ModifierKeys::leftButtonModifier, at));
    EXPECT_EQ (takeLog(), "power SetValue 1.0");
    EXPECT_EQ (toggle->GetComponentValue(), 1.0);

    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Push power");
    // The press and the release together leave one record: a single undo takes the toggle back to
    // off, and nothing is left to undo after it.
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_FALSE (toggle->getToggleState()) << "the one record goes back to off";
    EXPECT_FALSE (rack->undoManager.canUndo());
}

// Sets values directly through SetComponentValue(), without a mouse, and follows three things that
// can differ afterwards: the state shown, the lines Java hears, and the value the widget reports.
TEST_F (ControlNatives, ToggleValuesFromTheModuleFollowTheirRadioRules)
{
    struct Case
    {
        const char* name;
        jlong group;
        bool on;
        double value;
        bool notify;
        bool onAfter;
        const char* heard;
        // May disagree with onAfter. In the 0.7 case the toggle ends up on, but since nothing was
        // reported its value is still the initial 0.0; the radio toggle likewise stays on with a
        // value of 0.0.
        double componentValue;
    };

    // A radio toggle refuses to be switched off by a value; other toggles round at one half.
    const Case cases[] = {
        { "radio refuses 0.3", 5, true, 0.3, true, true, "", 0.0 },
        { "plain takes 0.3 and tells Java", 0, true, 0.3, true, false, "t SetValue 0.0", 0.0 },
        { "plain takes 0.7 silently", 0, false, 0.7, false, true, "", 0.0 },
        { "plain takes 0.5 as on", 0, false, 0.5, true, true, "t SetValue 1.0", 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto [object, toggle] = makeToggle ("t", c.on, c.group);
        ASSERT_NE (toggle, nullptr);
        // Discards anything logged while the toggle was made, so that heard is compared with the
        // effect of this one value.
        takeLog();

        toggle->SetComponentValue (c.value, true, c.notify);

        EXPECT_EQ (toggle->getToggleState(), c.onAfter);
        EXPECT_EQ (takeLog(), c.heard);
        EXPECT_EQ (toggle->GetComponentValue(), c.componentValue) << "the value is the last one Java was told";
        // Out of the group before the next case, since the toggle remains on the module.
        toggle->setRadioGroupId (0);
    }
}

TEST_F (ControlNatives, ADisabledToggleIgnoresPressesAndReleasesAndReportsNothing)
{
    auto [object, toggle] = makeToggle ("off", false, 0);
    ASSERT_NE (toggle, nullptr);
    toggle->setBounds (10, 10, 40, 20);
    toggle->setEnabled (false);
    const juce::Point<float> at (5, 5);

    toggle->mouseDown (mouseEvent (*toggle, at, juce::ModifierKeys::leftButtonModifier, at));
    toggle->mouseUp (mouseEvent (*toggle, at, juce::ModifierKeys::leftButtonModifier, at));

    EXPECT_FALSE (toggle->getToggleState());
    EXPECT_EQ (takeLog(), "");
    // Checked apart from the state and the log, because a press that changes nothing visible could
    // still leave an undo record behind.
    EXPECT_FALSE (rack->undoManager.canUndo());
}

TEST_F (ControlNatives, ATogglePresetWithoutItsPropertyChangesNothingAndCallsNoJava)
{
    auto [object, toggle] = makeToggle ("power", true, 0);
    ASSERT_NE (toggle, nullptr);

    // The toggle starts on, and a missing property read as false would switch it off, so this tree
    // shows that absence differs from false.
    juce::ValueTree other ("module");
    other.setProperty ("somethingElse", false, nullptr);
    toggle->LoadFromPresetTree (other);
    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_EQ (takeLog(), "");

    juce::ValueTree own ("module");
    // The property carries the control's own name. Loading it does report to Java, since this
    // change did not come from there.
    own.setProperty ("power", false, nullptr);
    toggle->LoadFromPresetTree (own);
    EXPECT_FALSE (toggle->getToggleState());
    EXPECT_EQ (takeLog(), "power SetValue 0.0");
    EXPECT_FALSE (rack->undoManager.canUndo()) << "a preset records no undo step";
}

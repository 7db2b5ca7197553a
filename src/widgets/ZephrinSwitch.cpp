/*
 * Turns clicks, drags and native calls into a whole-numbered switch position and paints the skin
 * image at that index. The position is the slider's value, and its range follows numStates once a
 * skin with two or more loadable images is in place. A click is settled on release: mouseDown lets
 * JUCE begin a drag, OnRelease rules out menus and movement, and StepByClick then moves the value,
 * records undo and keeps the direction in stepDirection for the next click.
 */
#include "widgets/ZephrinSwitch.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "ui/foundation/KeyPredicates.h"
#include "widgets/ControlRack.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <cmath>

ZephrinSwitch::ZephrinSwitch (ZephrinObjects* objects)
    : SliderControl (objects, juce::Slider::LinearVertical)
{
    tracksHover = true;
    // A press must leave the position alone, since a release without movement does the stepping;
    // 40 pixels of drag cover the whole range.
    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (40);
    // Until a skin says how many positions there are, the wide range lets a starting position
    // through without cutting it down.
    SetSafeRange (0.0, unskinnedTop, 1.0);
}

ZephrinSwitch::~ZephrinSwitch()
{
    setLookAndFeel (nullptr);
}

void ZephrinSwitch::SetInitialPosition (int state)
{
    defaultValue = state;
    hasDefault = true;
    // Alt-click goes through JUCE's return value; mouseDoubleClick does not hand over to JUCE, so
    // a double click does not reset the switch.
    setDoubleClickReturnValue (true, state, juce::ModifierKeys::altModifier);
}

void ZephrinSwitch::OnLoadSkin (SkinObj& skinToLoad)
{
    stateImages.clear();

    // The search ends at the first missing number: with state0, state1 and state3, only the first
    // two are considered.
    for (int i = 0; skinToLoad.GetSectionIndex ("state" + juce::String (i)) >= 0; ++i)
    {
        auto image = std::make_unique<StateImage> (this, juce::String());
        image->widget = this;

        if (image->Load (skinToLoad, "state" + juce::String (i), false))
            stateImages.push_back (std::move (image));
    }

    const auto style = skinToLoad.skinTree.getProperty ("direction").toString() == "vertical" ? juce::Slider::LinearVertical
                                                                                             : juce::Slider::LinearHorizontal;

    if (style != getSliderStyle())
        setSliderStyle (style);

    numStates = (int) stateImages.size();
    // Tested before the new range can limit the value: position 5 with three images returns to 0,
    // not to the last position, 2.
    const auto pastTheEnd = getValue() >= numStates;

    // Fewer than two images leave the range as it was, since 0 to 0 would have no width.
    if (numStates >= 2)
        SetSafeRange (0.0, numStates - 1, 1.0);

    if (pastTheEnd)
    {
        setValue (0.0, juce::dontSendNotification);
        SetInitialPosition (0);
    }
}

//==============================================================================
double ZephrinSwitch::GetComponentNormalizedValue()
{
    if (IsSingleValued())
        return 0.0;

    return juce::jlimit (0.0, 1.0, (getValue() - getMinimum()) / (RangeTop() - getMinimum()));
}

double ZephrinSwitch::ConvertComponentNormalizedValue (double normalized)
{
    // Fractions are dropped, so in a range of 0 to 2 an input of 0.9 gives 1.8 and then 1;
    // position 2 needs 1.0.
    return std::trunc (getMinimum() + (RangeTop() - getMinimum()) * normalized);
}

void ZephrinSwitch::SetComponentNormalized (double normalized, bool update, bool notifyJava, bool sync)
{
    if (! IsEnabledWithAncestors() || mouseIsDown || ! std::isfinite (normalized))
        return;

    const auto x = ConvertComponentNormalizedValue (normalized);

    if (x != GetComponentValue())
        ApplyNativeValue (x, x, update, notifyJava, sync);
}

void ZephrinSwitch::SetComponentValue (double value, bool update, bool notifyJava)
{
    if (mouseIsDown || ! std::isfinite (value))
        return;

    value = std::trunc (value);

    if (update && value != getValue())
        SetValueQuietlyToJava (value);

    if (notifyJava)
        CallJavaValue (setValueMethod, value);
}

void ZephrinSwitch::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                      juce::Slider::SliderStyle, juce::Slider&)
{
    const auto state = ! IsEnabledWithAncestors() ? StateImage::disabled : isHovered ? StateImage::hover : StateImage::normal;
    const auto index = (int) getValue();

    if (index >= 0 && index < (int) stateImages.size())
        stateImages[(size_t) index]->Paint (g, state);

    if (auto* rack = ControlRack::of (zephrinObjects); rack != nullptr && rack->IsMappingLearning())
        rack->PaintLearnModeOnControl (g, this);
}

//==============================================================================
void ZephrinSwitch::StepByClick()
{
    const int count = numStates;
    const auto current = (int) getValue();
    auto next = current + stepDirection;

    // Passing an end turns the direction round and steps back at once: three positions give 0, 1,
    // 2, 1, 0. With a single position the result is 0.
    if (next >= count)
    {
        stepDirection = -1;
        next = count >= 2 ? count - 2 : 0;
    }
    else if (next < 0)
    {
        stepDirection = 1;
        next = count >= 2 ? 1 : 0;
    }

    setValue (next, juce::sendNotificationSync);

    // One record per click: the drag gesture that the press began then finds nothing to record.
    if (ShouldRecordUndo())
    {
        auto* rack = ControlRack::of (zephrinObjects);
        rack->BeginControlTransaction (juce::translate (UNDO_SET_CONTROL) + " " + name);
        rack->RecordControlUndo (*this, current, next);
    }

    valueAtPress = getValue();
}

void ZephrinSwitch::mouseDown (const juce::MouseEvent& event)
{
    if (! IsEnabledWithAncestors())
        return;

    mouseIsDown = true;
    bool learnTaken = false;

    if (event.mods.isLeftButtonDown())
        if (auto* rack = ControlRack::of (zephrinObjects); rack != nullptr && rack->IsMappingLearning())
            learnTaken = rack->SetLearnControl (this, false);

    if (! learnTaken && ! KeyPredicates::isContextMenuClick (event.mods))
        juce::Slider::mouseDown (event);

    ProcessMouseDownForNotifications (event);
}

void ZephrinSwitch::OnRelease (const juce::MouseEvent& event)
{
    // The menu check runs first because it may open the menu; a release after a drag, or on a
    // switch without images, does not step.
    if (! OpenMenuOnContextRelease (event) && ! KeyPredicates::movedSincePress (event) && numStates > 0)
        StepByClick();
}

void ZephrinSwitch::mouseDoubleClick (const juce::MouseEvent& event)
{
    ProcessMouseDoubleClickForNotifications (event);
}

//==============================================================================
jlong ZephrinSwitch::CreateSwitchGUIObject (JNIEnv* env, jobject object, jlong moduleID, jint initialState)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    const auto setValue = JavaCallIds::idsOfObject<JavaCalls::ControlCallbacks> (env, object).setValue;

    return WidgetNativeFrame::create (env, object, objects, moduleID, [=]
    {
        auto control = std::make_unique<ZephrinSwitch> (objects);
        // The starting position is set before a skin is known; OnLoadSkin sends it to 0 if there
        // are too few images.
        control->setValue (initialState, juce::dontSendNotification);
        control->SetInitialPosition (initialState);
        control->setValueMethod = setValue;
        return control;
    });
}

void ZephrinSwitch::SetInitialState (JNIEnv* env, jobject object, jint state)
{
    WidgetNativeFrame::applyOrPost<ZephrinSwitch> (env, object, [=] (ZephrinSwitch& s) { s.SetInitialPosition (state); });
}

void ZephrinSwitch::SetMouseSensitivity (JNIEnv* env, jobject object, jdouble sensitivity)
{
    // JUCE takes the drag distance for the full range in pixels, so a smaller number makes a more
    // sensitive switch.
    WidgetNativeFrame::applyOrPost<ZephrinSwitch> (env, object, [pixels = DragPixels (sensitivity, 40.0, 5)] (ZephrinSwitch& s)
    {
        s.setMouseDragSensitivity (pixels);
    });
}

jint ZephrinSwitch::GetNumStates (JNIEnv* env, jobject object)
{
    // Stays 0 until a skin with loadable states has been applied.
    return WidgetNativeFrame::directRead<ZephrinSwitch, jint> (env, object, 0, [] (ZephrinSwitch& s) { return (jint) s.numStates.load(); });
}

/*
 * Couples a JUCE slider to a Java callback, a host parameter, undo and the rack's value tip. Every
 * notified change arrives in sliderValueChanged, which sends it on to those that apply, while
 * startedDragging and stoppedDragging bracket a drag for undo and the host. Values coming from
 * native calls pass through ApplyNativeValue, which keeps them from being echoed to Java twice.
 * The flags mouseIsDown and isDragging are shared by the mouse handlers, and both mouseUp and
 * EndPress have to clear them.
 */
#include "widgets/SliderControl.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "settings/ZephrinPrefs.h"
#include "ui/foundation/KeyPredicates.h"
#include "widgets/CableHost.h"
#include "widgets/ControlRack.h"

#include <cmath>

SliderControl::SliderControl (ZephrinObjects* objects, juce::Slider::SliderStyle style)
    : juce::Slider (style, juce::Slider::NoTextBox),
      ZephrinComponent (objects, this)
{
    if (! isPaintingUnclipped() && getCachedComponentImage() == nullptr)
    {
        setBufferedToImage (true);
        // The learn marks come and go with learn mode: the rack must drop the image then.
        usesImageCache = true;
    }

    // The control is its own look-and-feel, so the destructor has to detach it before that part of
    // the object goes away.
    setLookAndFeel (this);
    addListener (this);
    canBeAutomated = true;
}

SliderControl::~SliderControl()
{
    EndHostGesture();
    setLookAndFeel (nullptr);
    removeListener (this);
    masterReference.clear();
}

// Refuses non-finite limits with false and leaves the range as it was. A maximum not above the
// minimum makes the control single-valued: for 5 and 3, rangeMaximum becomes 5, JUCE gets the
// range 5 to 6, and the value is set to 5.
bool SliderControl::SetSafeRange (double minimum, double maximum, double interval)
{
    if (! std::isfinite (minimum) || ! std::isfinite (maximum))
        return false;

    rangeMaximum = juce::jmax (minimum, maximum);
    singleValued = ! (rangeMaximum > minimum);
    const auto step = std::isfinite (interval) && interval > 0.0 && ! singleValued ? interval : 0.0;

    // JUCE's range needs end > start: a single-valued control keeps a unit range and snaps to its minimum.
    setRange (minimum, singleValued ? minimum + 1.0 : rangeMaximum, step);

    if (singleValued)
        setValue (minimum, juce::dontSendNotification);

    return true;
}

// Sets the current value as well as the default, without notifying anyone. A double-click or an
// Alt-click then returns to it; a non-finite default falls back to the minimum.
void SliderControl::SetDefault (double defaultValue)
{
    const auto value = std::isfinite (defaultValue) ? Legal (defaultValue) : getMinimum();
    setValue (value, juce::dontSendNotification);
    setDoubleClickReturnValue (true, value, juce::ModifierKeys::altModifier);
    this->defaultValue = value;
    hasDefault = true;
}

void SliderControl::SetSkew (double skew, bool symmetric)
{
    if (std::isfinite (skew) && skew > 0.0)
        setSkewFactor (skew, symmetric);
}

// Skews the range so that m sits at half travel. For 0 to 100 with m = 25, the skew is log 0.5 /
// log 0.25 = 0.5, and 0.25 to the power 0.5 is 0.5. An m on or outside the limits, or NaN, fails
// the test and changes nothing.
bool SliderControl::SetMidpoint (double m)
{
    const auto minimum = getMinimum();
    const auto top = RangeTop();

    if (! (minimum < m && m < top))
        return false;

    setSkewFactor (std::log (0.5) / std::log ((m - minimum) / (top - minimum)), false);
    return true;
}

// Here steps counts positions, not gaps: 0 to 10 with 11 steps gives an interval of 1. One step
// takes the whole span, and 0 or fewer gives a continuous range.
double SliderControl::IntervalForSteps (double minimum, double maximum, int steps)
{
    const auto span = juce::jmax (minimum, maximum) - minimum;

    if (steps <= 0)
        return 0.0;

    return steps == 1 ? span : span / (steps - 1);
}

// Divides and limits the result to between lowest and 1000: 250 / 2 gives 125, and 250 / 0.1 =
// 2500 gives 1000. The comparison comes before the cast because converting a double too large for
// int is undefined. A NaN sensitivity gives lowest.
int SliderControl::DragPixels (double sensitivity, double numerator, int lowest)
{
    if (! (sensitivity > 0.0))
        return lowest;

    const auto pixels = numerator / sensitivity;
    return pixels < 1000.0 ? juce::jlimit (lowest, 1000, (int) pixels) : 1000;
}

double SliderControl::Legal (double value) const
{
    return singleValued ? getMinimum() : value;
}

// Values the user drags or types pass through here, which keeps a single-valued control on its
// minimum although its JUCE range is one unit wide.
double SliderControl::snapValue (double attemptedValue, juce::Slider::DragMode)
{
    return Legal (attemptedValue);
}

void SliderControl::SetValueQuietlyToJava (double value)
{
    suppressJavaEcho = true;
    // The notification has to be synchronous: sliderValueChanged must run while the flag is still
    // set, and an asynchronous one would come after the reset and call Java.
    setValue (Legal (value), juce::sendNotificationSync);
    suppressJavaEcho = false;
}

// With sync, the listener still updates the host and the tip, but Java is left out of that path.
// Java's call depends on notifyJava alone, so it happens once, with javaValue, even when the
// slider's value did not change.
void SliderControl::ApplyNativeValue (double value, double javaValue, bool update, bool notifyJava, bool sync)
{
    if (update && value != getValue())
    {
        if (sync)
            SetValueQuietlyToJava (value);
        else
            setValue (value, juce::dontSendNotification);
    }

    if (notifyJava)
        CallJavaValue (setValueMethod, javaValue);
}

//==============================================================================
void SliderControl::sliderValueChanged (juce::Slider*)
{
    if (! ReportsWhileDisabled() && ! IsEnabledWithAncestors())
        return;

    const auto value = getValue();

    if (! suppressJavaEcho)
        CallJavaValue (setValueMethod, value);

    if (canBeAutomated && hostParameter.get() != nullptr)
        NotifyHostOfParameterChange (false);

    // No tip appears between the press and the first drag, when mouseIsDown is set and isDragging
    // is not. valueFromJava holds back the tip for one change and is then cleared here.
    if (zephrinObjects != nullptr && IsActuallyShowing() && ! (mouseIsDown && ! isDragging))
    {
        if (! valueFromJava)
            if (auto* rack = ControlRack::of (zephrinObjects))
                rack->ShowPopupTip (this, mouseIsDown, CloseTipOnMouseMove());

        valueFromJava = false;
    }
}

bool SliderControl::ShouldRecordUndo()
{
    auto* rack = ControlRack::of (zephrinObjects);
    return rack != nullptr && rack->ShouldRecordControlUndo (*this);
}

void SliderControl::startedDragging()
{
    // Kept even when there is no rack; stoppedDragging compares against it to tell whether the
    // drag changed anything.
    valueAtPress = getValue();
    auto* rack = ControlRack::of (zephrinObjects);

    if (rack == nullptr)
        return;

    if (ShouldRecordUndo())
        rack->BeginControlTransaction (juce::translate (UNDO_SET_CONTROL) + " " + displayName);

    if (canBeAutomated && hostParameter.get() != nullptr)
    {
        rack->HostGesture (*this, true);
        gestureActive = true;
    }
}

void SliderControl::stoppedDragging()
{
    auto* rack = ControlRack::of (zephrinObjects);

    if (rack == nullptr)
        return;

    // A drag that ends on its starting value records no undo step.
    if (ShouldRecordUndo() && valueAtPress != getValue())
        rack->RecordControlUndo (*this, valueAtPress, getValue());

    // gestureActive makes sure that the host gets an end only for a gesture that startedDragging
    // opened.
    if (canBeAutomated && hostParameter.get() != nullptr && gestureActive)
    {
        rack->HostGesture (*this, false);
        gestureActive = false;
    }
}

bool SliderControl::IsContextMenuRelease (const juce::MouseEvent& event)
{
    return KeyPredicates::isContextMenuRelease (event);
}

// Returns true for every context-menu release, even when the mouse moved and no menu opened, so
// the caller can tell it from an ordinary release.
bool SliderControl::OpenMenuOnContextRelease (const juce::MouseEvent& event)
{
    if (! IsContextMenuRelease (event))
        return false;

    if (zephrinObjects != nullptr && ! KeyPredicates::movedSincePress (event))
    {
        // Cleared before the menu opens, since messages handled while it is up would otherwise
        // still see a pressed control.
        mouseIsDown = false;
        DoContextPopupMenu (event.getScreenPosition(), false, zephrinObjects->mainInterface == nullptr);
    }

    return true;
}

void SliderControl::mouseMove (const juce::MouseEvent& event)
{
    // Comes before the enabled check, so a disabled control still passes the movement on.
    CableHost::FollowMouse (zephrinObjects, event);

    if (! IsEnabledWithAncestors())
        return;

    juce::Slider::mouseMove (event);
    ProcessMouseMoveForNotifications (event);
}

void SliderControl::mouseEnter (const juce::MouseEvent& event)
{
    if (tracksHover && ! IsEnabledWithAncestors())
        return;

    isHovered = tracksHover;
    juce::Slider::mouseEnter (event);

    if (tracksHover)
        repaint();
}

void SliderControl::mouseExit (const juce::MouseEvent& event)
{
    if (tracksHover && ! IsEnabledWithAncestors())
        return;

    isHovered = false;
    // Passing true discards whatever was being typed into the text box.
    hideTextBox (true);

    if (tracksHover)
        repaint();
    else
        juce::Slider::mouseExit (event);

    ProcessMouseExitForNotifications (event);
}

void SliderControl::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (zephrinObjects == nullptr || zephrinObjects->mainInterface == nullptr)
        return;

    // Stays false if the preferences are gone, and the wheel then goes to the parents.
    bool adjusts = false;
    ZephrinPrefs::callIfAlive ([&adjusts] (ZephrinPrefs& prefs) { adjusts = prefs.settings.bMouseWheelingOverControlsAdjustsValue; });

    if (! adjusts || ! IsEnabledWithAncestors())
    {
        // Up the parents to the rack, which scrolls or zooms.
        juce::Component::mouseWheelMove (event, wheel);
        return;
    }

    if (! event.mods.isCommandDown())
    {
        juce::Slider::mouseWheelMove (event, wheel);
        return;
    }

    // Command makes the wheel finer by dividing its movement by the drag sensitivity: 0.5 at 250
    // pixels becomes 0.002. The lower limit of 1 prevents a division by zero.
    auto fine = wheel;
    fine.deltaY *= 1.0f / (float) juce::jmax (1, getMouseDragSensitivity());
    juce::Slider::mouseWheelMove (event, fine);
}

//==============================================================================
void SliderControl::SaveToPresetTree (juce::ValueTree& tree)
{
    // The name is the property key, so a control without one is neither saved nor loaded.
    if (name.isNotEmpty())
        tree.setProperty (name, getValue(), nullptr);
}

void SliderControl::LoadFromPresetTree (const juce::ValueTree& tree)
{
    if (name.isNotEmpty() && tree.hasProperty (name))
        thread_safe_SetComponentValue ((double) tree.getProperty (name), true, true, false);
}

void SliderControl::mouseDrag (const juce::MouseEvent& event)
{
    if (! IsEnabledWithAncestors())
        return;

    // isDragging is set only for drags that DragsWith accepts, but the notification below goes out
    // for the others too.
    if (DragsWith (event))
    {
        isDragging = true;
        juce::Slider::mouseDrag (event);
    }

    ProcessMouseMoveForNotifications (event);
}

void SliderControl::mouseUp (const juce::MouseEvent& event)
{
    if (! IsEnabledWithAncestors())
    {
        EndPress();
        return;
    }

    isDragging = false;
    // OnRelease can end with this object deleted, so no member may be touched after it until the
    // pointer has been checked.
    const juce::Component::SafePointer<SliderControl> alive (this);
    OnRelease (event);

    // The context menu's loop runs posted messages, and one of them may have deleted the control.
    if (alive == nullptr)
        return;

    juce::Slider::mouseUp (event);
    mouseIsDown = false;
    AfterRelease();
    ProcessMouseUpForNotifications (event);
}

void SliderControl::enablementChanged()
{
    juce::Slider::enablementChanged();

    // Also runs when nothing is pressed; EndPress then only resets the flags and calls
    // AfterRelease, which must therefore cope with having had no press.
    if (! IsEnabledWithAncestors())
        EndPress();
}

void SliderControl::EndPress()
{
    // A thumb index of 0 or more means that JUCE still has a drag open. It is closed with a
    // made-up release, so the slider does not stay in the drag after the control is disabled.
    if (getThumbBeingDragged() >= 0)
    {
        // JUCE's release reads nothing of its event.
        const auto now = juce::Time::getCurrentTime();
        juce::Slider::mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                                 this, this, now, {}, now, 1, false));
    }

    mouseIsDown = false;
    isDragging = false;
    AfterRelease();
}

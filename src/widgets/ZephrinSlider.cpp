/*
 * Draws and drives a linear fader whose value Java can set and hear. The natives copy their
 * arguments into lambdas that change the range, geometry or drag settings, which later paint and
 * mouse calls read. TrackArea and HandleArea derive both rectangles from size, skin images, custom
 * sizes and current value, so painting ignores the positions that JUCE passes in. Two ranges live
 * side by side: the JUCE slider's, and the copy in javaMinimum, javaMaximum and javaInterval,
 * through which the setters pass a value before reporting it.
 */
#include "widgets/ZephrinSlider.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/ZephrinObjects.h"
#include "settings/ZephrinPrefs.h"
#include "ui/foundation/KeyPredicates.h"
#include "widgets/ControlRack.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <cmath>

ZephrinSlider::ZephrinSlider (ZephrinObjects* objects, bool vertical)
    : SliderControl (objects, vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal),
      trackBackImage (this, {}),
      trackFilledImage (this, {}),
      handleImage (this, {})
{
    for (auto* image : { &trackBackImage, &trackFilledImage, &handleImage })
        image->widget = this;

    tracksHover = true;
    SetSafeRange (0.0, 1.0, 0.0);
    setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::commandModifier);
}

ZephrinSlider::~ZephrinSlider()
{
    setLookAndFeel (nullptr);
}

void ZephrinSlider::SetSliderRangeValues (double minimum, double maximum, double defaultValue, int steps)
{
    const auto interval = IntervalForSteps (minimum, maximum, steps);

    // A range that SetSafeRange turns down changes nothing more: Java's copy and the default keep
    // their former values together.
    if (! SetSafeRange (minimum, maximum, interval))
        return;

    // Read back from the slider rather than taken from the local interval, so QuantisedForJava
    // snaps to the step that is really in force.
    javaInterval = getInterval();
    javaMinimum = minimum;
    javaMaximum = juce::jmax (minimum, maximum);
    SetDefault (defaultValue);
}

double ZephrinSlider::QuantisedForJava (double value) const
{
    if (javaInterval == 0.0)
        return value;

    // Steps count from javaMinimum, and adding 0.5 before the floor sends ties up: in 0 to 1 with
    // interval 0.25, 0.375 is 1.5 steps, which becomes 2, so 0.5. The limit matters when the
    // interval does not divide the range: with 0.4, 1.0 snaps to 1.2 and is cut back to 1.0.
    const auto snapped = javaMinimum + javaInterval * std::floor ((value - javaMinimum) / javaInterval + 0.5);
    return javaMaximum > javaMinimum ? juce::jlimit (javaMinimum, javaMaximum, snapped) : javaMinimum;
}

void ZephrinSlider::SetHandleSize (int width, int height)
{
    // Asking for the image's own size goes back to the natural handle, which HandleArea scales
    // with the slider through handleProportion; a custom size stays fixed in pixels. Without a
    // handle image, the request counts as custom.
    if (handleImage.hasMain && width == handleImage.mainBounds.getWidth() && height == handleImage.mainBounds.getHeight())
    {
        useCustomHandleSize = false;
    }
    else
    {
        handleWidth = width;
        handleHeight = height;
        useCustomHandleSize = true;
    }

    resized();
}

void ZephrinSlider::SetTrackThickness (int thickness)
{
    const auto across = IsVertical() ? getWidth() : getHeight();

    // With a back image loaded, a thickness equal to the slider's present breadth switches the
    // custom size off, so the track follows later resizes; otherwise it keeps its pixels and stays
    // centred.
    if (thickness == across && trackBackImage.hasMain)
    {
        useCustomTrackSize = false;
    }
    else
    {
        trackThickness = thickness;
        useCustomTrackSize = true;
    }

    resized();
}

void ZephrinSlider::UpdateHandleProportion()
{
    // With either image missing the former ratio stays, 0.2 to begin with. A handle 30 pixels long
    // on a 120 pixel track gives 0.25.
    if (! trackBackImage.hasMain || ! handleImage.hasMain)
        return;

    const auto track = IsVertical() ? trackBackImage.mainBounds.getHeight() : trackBackImage.mainBounds.getWidth();
    const auto handle = IsVertical() ? handleImage.mainBounds.getHeight() : handleImage.mainBounds.getWidth();

    if (track > 0)
        handleProportion = (float) handle / (float) track;
}

void ZephrinSlider::resized()
{
    UpdateHandleProportion();
    juce::Slider::resized();
}

void ZephrinSlider::OnLoadSkin (SkinObj& skinToLoad)
{
    trackBackImage.Load (skinToLoad, "slider-track-back", false);
    trackFilledImage.Load (skinToLoad, "slider-track-filled", false);
    handleImage.Load (skinToLoad, "slider-handle", false);
    UpdateHandleProportion();
}

juce::String ZephrinSlider::WantsSkinType()
{
    return IsVertical() ? "vert-slider" : "horiz-slider";
}

//==============================================================================
double ZephrinSlider::GetComponentNormalizedValue()
{
    if (IsSingleValued())
        return 0.0;

    if (getSkewFactor() == 1.0)
        return juce::jlimit (0.0, 1.0, (getValue() - getMinimum()) / (RangeTop() - getMinimum()));

    return juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()));
}

double ZephrinSlider::ConvertComponentNormalizedValue (double normalized)
{
    return getMinimum() + (RangeTop() - getMinimum()) * normalized;
}

void ZephrinSlider::SetComponentNormalized (double normalized, bool update, bool notifyJava, bool sync)
{
    if (! IsEnabledWithAncestors() || mouseIsDown || ! std::isfinite (normalized))
        return;

    auto x = ConvertComponentNormalizedValue (normalized);

    // The linear conversion above takes no account of skew, so a skewed range replaces its result
    // with JUCE's curve: in 0 to 1 with a one-sided skew of 0.5, an input of 0.5 becomes 0.25.
    if (getSkewFactor() != 1.0 && ! IsSingleValued())
        x = proportionOfLengthToValue (juce::jlimit (0.0, 1.0, normalized));

    x = Legal (x);

    // ApplyNativeValue gets two numbers: the slider's own legal value and the one for Java, which
    // may differ because it is snapped to Java's interval.
    if (x != GetComponentValue())
        ApplyNativeValue (x, QuantisedForJava (x), update, notifyJava, sync);
}

void ZephrinSlider::SetComponentValue (double value, bool update, bool notifyJava)
{
    // Unlike SetComponentNormalized, this accepts a value for a disabled slider too. A held mouse
    // wins over the caller, and NaN or infinity is refused before it can reach the range
    // arithmetic.
    if (mouseIsDown || ! std::isfinite (value))
        return;

    value = Legal (value);

    if (update && value != getValue())
        SetValueQuietlyToJava (value);

    // Java is told even if the value did not change or update is false.
    if (notifyJava)
        CallJavaValue (setValueMethod, QuantisedForJava (value));
}

//==============================================================================
juce::Rectangle<int> ZephrinSlider::TrackArea() const
{
    const auto w = getWidth(), h = getHeight();

    if (! useCustomTrackSize)
        return { 0, 0, w, h };

    const auto thickness = juce::jmax (0, trackThickness);
    const auto tw = IsVertical() ? thickness : w;
    const auto th = IsVertical() ? h : thickness;
    return { w / 2 - tw / 2, h / 2 - th / 2, tw, th };
}

juce::Rectangle<int> ZephrinSlider::HandleArea()
{
    const auto track = TrackArea();
    const auto w = getWidth(), h = getHeight();
    int hw, hh;

    if (useCustomHandleSize)
    {
        hw = juce::jmax (0, handleWidth);
        hh = juce::jmax (0, handleHeight);
    }
    else if (IsVertical())
    {
        hw = track.getWidth();
        hh = (int) ((float) h * handleProportion);
    }
    else
    {
        hw = (int) ((float) w * handleProportion);
        hh = track.getHeight();
    }

    const auto p = IsSingleValued() ? 0.0 : juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()));

    if (IsVertical())
    {
        // The handle moves over the track's length less its own, and y counts from the top, so the
        // maximum is at y 0: a height of 100 with a 20 pixel handle leaves 80 of travel, and a
        // quarter of the range gives y = 80 - 20 = 60.
        const auto travel = track.getHeight() - hh;
        return { track.getX() + track.getWidth() / 2 - hw / 2, travel - (int) (p * travel), hw, hh };
    }

    const auto travel = track.getWidth() - hw;
    return { (int) (p * travel), track.getY() + track.getHeight() / 2 - hh / 2, hw, hh };
}

void ZephrinSlider::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                      juce::Slider::SliderStyle, juce::Slider&)
{
    const auto track = TrackArea();
    auto imageArea = track;

    if (IsVertical())
    {
        // Blank pixels shrink only the area handed to the images; the handle's travel and the
        // split keep the whole track. The caps keep the area from going below zero.
        imageArea.removeFromTop (juce::jmin (maxBlankPixels, imageArea.getHeight()));
        imageArea.removeFromBottom (juce::jmin (minBlankPixels, imageArea.getHeight()));
    }
    else
    {
        imageArea.removeFromRight (juce::jmin (maxBlankPixels, imageArea.getWidth()));
        imageArea.removeFromLeft (juce::jmin (minBlankPixels, imageArea.getWidth()));
    }

    const auto handle = HandleArea();

    if (trackFilledImage.hasMain)
    {
        juce::Rectangle<int> back, filled;

        if (IsVertical())
        {
            const auto split = juce::jmin (handle.getY() + handle.getHeight() / 2, track.getHeight());
            back = { track.getX(), split, track.getWidth(), juce::jmax (0, track.getBottom() - split) };
            filled = { track.getX(), track.getY(), track.getWidth(), juce::jmax (0, split - track.getY()) };
        }
        else
        {
            const auto split = juce::jmin (handle.getX() + handle.getWidth() / 2, track.getWidth());
            back = { split, track.getY(), juce::jmax (0, track.getRight() - split), track.getHeight() };
            filled = { track.getX(), track.getY(), juce::jmax (0, split - track.getX()), track.getHeight() };
        }

        {
            // Both images get the same imageArea and are cut by the clip, so they line up at the
            // split. This inner block restores the clip before the filled part sets its own; the
            // two clips together would leave nothing to paint.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (back);
            trackBackImage.Paint (g, StateImage::normal, false, 0.0f, &imageArea);
        }

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (filled);
        trackFilledImage.Paint (g, StateImage::normal, false, 0.0f, &imageArea);
    }
    else
    {
        trackBackImage.Paint (g, StateImage::normal, false, 0.0f, &imageArea);
    }

    auto handleArea = handle;
    const auto state = ! IsEnabledWithAncestors() ? StateImage::disabled : isHovered ? StateImage::hover : StateImage::normal;
    handleImage.Paint (g, state, false, 0.0f, &handleArea);

    if (zephrinObjects != nullptr)
        PaintLearnMarks (g, true);
}

//==============================================================================
void ZephrinSlider::mouseDown (const juce::MouseEvent& event)
{
    if (! IsEnabledWithAncestors())
        return;

    // From here SetComponentNormalized and SetComponentValue return early, so a caller cannot pull
    // the value away during the drag.
    mouseIsDown = true;
    bool learnTaken = false;

    if (event.mods.isLeftButtonDown() && zephrinObjects != nullptr)
    {
        auto* rack = ControlRack::of (zephrinObjects);

        // Mapping learn comes first; the other learn mode is asked only when it is off. A press
        // that either takes starts no drag, but the notification call below still runs.
        if (rack != nullptr && rack->IsMappingLearning())
            learnTaken = rack->SetLearnControl (this, false);
        else if (canBeAutomated)
            learnTaken = TakenByLearnMode (true);
    }

    if (! learnTaken && ! KeyPredicates::isContextMenuClick (event.mods))
        juce::Slider::mouseDown (event);

    ProcessMouseDownForNotifications (event);
}

void ZephrinSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (! IsEnabledWithAncestors())
        return;

    bool edit = false;

    if (zephrinObjects != nullptr && zephrinObjects->mainInterface != nullptr)
    {
        // The variable edit is captured by reference and read right after, so the callback has to
        // run within this call. If it does not run, edit stays false and JUCE's own double-click
        // handling applies.
        ZephrinPrefs::callIfAlive ([&edit] (ZephrinPrefs& prefs) { edit = prefs.settings.DoubleClickToEdit; });

        if (edit)
            if (auto* rack = ControlRack::of (zephrinObjects))
                rack->EditTip (*this);
    }

    if (! edit)
        juce::Slider::mouseDoubleClick (event);

    ProcessMouseDoubleClickForNotifications (event);
}

//==============================================================================
jlong ZephrinSlider::CreateSliderGUIObject (JNIEnv* env, jobject object, jlong moduleID, jboolean vertical, jdouble minimum,
                                            jdouble maximum, jdouble defaultValue, jint steps)
{
    // Both lookups use env and object here; the lambda captures only their results and the plain
    // arguments, as a JNIEnv belongs to one thread.
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    const auto setValue = JavaCallIds::idsOfObject<JavaCalls::ControlCallbacks> (env, object).setValue;

    return WidgetNativeFrame::create (env, object, objects, moduleID, [=]
    {
        auto slider = std::make_unique<ZephrinSlider> (objects, vertical != JNI_FALSE);
        slider->SetSliderRangeValues (minimum, maximum, defaultValue, steps);
        slider->setValueMethod = setValue;
        return slider;
    });
}

void ZephrinSlider::SetSliderRange (JNIEnv* env, jobject object, jdouble minimum, jdouble maximum, jdouble defaultValue, jint steps)
{
    WidgetNativeFrame::applyOrPost<ZephrinSlider> (env, object, [=] (ZephrinSlider& s)
    {
        s.SetSliderRangeValues (minimum, maximum, defaultValue, steps);
    });
}

void ZephrinSlider::SetMouseDownRelativeDragMode (JNIEnv* env, jobject object, jboolean relative)
{
    // The flag is turned round: relative dragging means that the handle must not jump to the
    // mouse.
    WidgetNativeFrame::applyOrPost<ZephrinSlider> (env, object, [snaps = relative == JNI_FALSE] (ZephrinSlider& s)
    {
        s.setSliderSnapsToMousePosition (snaps);
    });
}

void ZephrinSlider::SetMouseSensitivity (JNIEnv* env, jobject object, jdouble sensitivity)
{
    WidgetNativeFrame::applyOrPost<ZephrinSlider> (env, object, [pixels = DragPixels (sensitivity, 250.0, 25)] (ZephrinSlider& s)
    {
        s.setMouseDragSensitivity (pixels);
    });
}

void ZephrinSlider::_SetSliderSize (JNIEnv* env, jobject object, jint width, jint height)
{
    WidgetNativeFrame::applyOrPost<ZephrinSlider> (env, object, [=] (ZephrinSlider& s) { s.SetHandleSize (width, height); });
}

void ZephrinSlider::_SetTrackSize (JNIEnv* env, jobject object, jint thickness)
{
    WidgetNativeFrame::applyOrPost<ZephrinSlider> (env, object, [=] (ZephrinSlider& s) { s.SetTrackThickness (thickness); });
}

void ZephrinSlider::_SetRangeSkewValue (JNIEnv* env, jobject object, jdouble skew, bool symmetric)
{
    WidgetNativeFrame::applyOrPost<ZephrinSlider> (env, object, [=] (ZephrinSlider& s) { s.SetSkew (skew, symmetric); });
}

void ZephrinSlider::_SetMidpointValue (JNIEnv* env, jobject object, jdouble midpoint)
{
    WidgetNativeFrame::applyOrPost<ZephrinSlider> (env, object, [=] (ZephrinSlider& s) { s.SetMidpoint (midpoint); });
}

void ZephrinSlider::_SetRangeMinBlankPixels (JNIEnv* env, jobject object, jint pixels)
{
    // drawLinearSlider caps the blank pixels only from above; a negative count would widen the
    // image area, so it becomes 0 here. The minimum end is the left or the bottom.
    WidgetNativeFrame::applyOrPost<ZephrinSlider> (env, object, [=] (ZephrinSlider& s) { s.minBlankPixels = juce::jmax (0, (int) pixels); });
}

void ZephrinSlider::_SetRangeMaxBlankPixels (JNIEnv* env, jobject object, jint pixels)
{
    WidgetNativeFrame::applyOrPost<ZephrinSlider> (env, object, [=] (ZephrinSlider& s) { s.maxBlankPixels = juce::jmax (0, (int) pixels); });
}

/*
 * Draws and drives a rotary knob whose value reaches it from mouse drags, from code working in
 * plain or normalized values, and from Java. Both setters snap to the interval and pass through
 * Legal, and both are ignored while the mouse holds the knob, so a drag is never overridden.
 * Painting turns the value into an angle, clips the two ring images to complementary pie slices,
 * and lays the back and the turned top inside them. The static natives at the end convert their
 * Java arguments first, then hand a lambda to WidgetNativeFrame to act on the knob.
 */
#include "widgets/ZephrinKnob.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/ZephrinObjects.h"
#include "settings/ZephrinPrefs.h"
#include "ui/foundation/ResourceManager.h"
#include "widgets/ControlRack.h"
#include "widgets/ModulePanel.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <cmath>

namespace
{
// Drops the pictures of every state in both qualities and resets the flags with them, because
// drawRotarySlider decides from hasMain alone whether there is a ring to paint.
void clearImages (StateImage& image)
{
    for (int i = 0; i < 4; ++i)
    {
        image.ClearState (&image.mainSlots[i]);
        image.ClearState (&image.lowSlots[i]);
    }

    image.hasMain = false;
    image.hasLowQuality = false;
}
}

ZephrinKnob::ZephrinKnob (ZephrinObjects* objects)
    : SliderControl (objects, juce::Slider::RotaryVerticalDrag),
      knobBackImage (this, {}),
      knobTopImage (this, {}),
      dialOffImage (this, {}),
      dialOnImage (this, {})
{
    for (auto* image : { &knobBackImage, &knobTopImage, &dialOffImage, &dialOnImage })
        image->widget = this;

    knobBackImage.roundOverlay = true;
    knobTopImage.roundOverlay = true;

    // Without a main interface the preferences are not consulted and the knob keeps the vertical
    // drag given to the base class.
    if (objects != nullptr && objects->mainInterface != nullptr)
    {
        ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs)
        {
            const auto style = (juce::Slider::SliderStyle) prefs.settings.KnobStyle;

            if (style != getSliderStyle())
                setSliderStyle (style);
        });
    }

    // The fourth argument lets the user switch to velocity dragging by holding the command
    // modifier (Ctrl outside macOS); ordinary dragging stays the default.
    setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::commandModifier);
}

ZephrinKnob::~ZephrinKnob()
{
    // Detached while the object is still whole, so the component holds no look-and-feel pointer
    // once destruction goes on to the base classes.
    setLookAndFeel (nullptr);
    dialRingSkin.UnloadSkin();
}

//==============================================================================
void ZephrinKnob::SetKnobRangeValues (double minimum, double maximum, double defaultValue, bool panLikeRing, int steps)
{
    // A range that is turned down ends the call here, leaving the pan-like flag and the default as
    // they were. The range also goes in before the default, which belongs to the new limits.
    if (! SetSafeRange (minimum, maximum, IntervalForSteps (minimum, maximum, steps)))
        return;

    panLike = panLikeRing;
    SetDefault (defaultValue);
}

void ZephrinKnob::SetKnobAngles (float startDegrees, float endDegrees)
{
    if (! std::isfinite (startDegrees) || ! std::isfinite (endDegrees))
        return;

    // 225 to 135 becomes 225 to 495, a travel of 270 degrees through the top; equal angles give a
    // full turn.
    if (! (startDegrees < endDegrees))
        endDegrees += 360.0f;

    const auto toRadians = juce::MathConstants<float>::twoPi / 360.0f;
    // The last argument stops a drag at either end instead of letting it wrap round to the other.
    setRotaryParameters (startDegrees * toRadians, endDegrees * toRadians, true);
}

void ZephrinKnob::SetDialRing (juce::String ringName)
{
    auto* panel = module.get();

    if (panel == nullptr)
        return;

    // The name is resolved before anything is unloaded, so an unknown name keeps the present ring.
    const auto id = panel->GetRezID (ringName, "dial-ring");

    if (id.isNull())
        return;

    // The images are emptied along with their skin. If the load below fails, hasMain is false for
    // both and the knob is painted without a ring, at full size.
    dialRingSkin.UnloadSkin();
    clearImages (dialOffImage);
    clearImages (dialOnImage);

    if (! dialRingSkin.LoadSkin (id))
        return;

    dialOffImage.Load (dialRingSkin, "dialOff", false);
    dialOnImage.Load (dialRingSkin, "dialOn", false);
    // A skin without a usable size gets 0, meaning no inset for the knob. The pan-like flag is
    // shared with SetKnobRangeValues, so whichever of the two runs last decides it.
    const auto size = (double) dialRingSkin.skinTree.getProperty ("dialSize", 0.0);
    dialSize = std::isfinite (size) ? (float) size : 0.0f;
    panLike = (bool) dialRingSkin.skinTree.getProperty ("panlike", false);
    repaint();
}

void ZephrinKnob::SetRingValue (double value)
{
    // NaN differs from every number, so the inequality alone would let it in. The value is not
    // limited to the range here; painting limits its proportion instead.
    if (value != ringValue && ! std::isnan (value))
    {
        ringValue = value;
        repaint();
    }
}

//==============================================================================
double ZephrinKnob::GetComponentNormalizedValue()
{
    // A range of one value has no width to divide by.
    if (IsSingleValued())
        return 0.0;

    if (getSkewFactor() == 1.0)
        return juce::jlimit (0.0, 1.0, (getValue() - getMinimum()) / (RangeTop() - getMinimum()));

    return juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()));
}

// Maps linearly, without regard to skew, then rounds to the nearest step counted from the minimum.
// With 0 to 10 and an interval of 6, 1.0 gives step 2, which is 12, and is limited to 10. Without
// an interval the result is not limited here.
double ZephrinKnob::ConvertComponentNormalizedValue (double normalized)
{
    const auto minimum = getMinimum();
    const auto top = RangeTop();
    auto x = minimum + (top - minimum) * normalized;
    const auto interval = getInterval();

    if (interval > 0.0)
    {
        const auto k = std::nearbyint ((x - minimum) / interval);
        x = juce::jlimit (minimum, top, minimum + interval * k);
    }

    return x;
}

void ZephrinKnob::SetComponentNormalized (double normalized, bool update, bool notifyJava, bool sync)
{
    if (mouseIsDown || ! std::isfinite (normalized))
        return;

    auto fraction = normalized;

    // The conversion below is linear, so a skewed position is first turned into its value and then
    // into that value's linear fraction. With 0 to 100 and a plain skew of 0.5, position 0.5 is
    // the value 25, hence the fraction 0.25.
    if (getSkewFactor() != 1.0 && ! IsSingleValued())
        fraction = (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, normalized)) - getMinimum()) / (RangeTop() - getMinimum());

    const auto x = Legal (ConvertComponentNormalizedValue (fraction));
    ApplyNativeValue (x, x, update, notifyJava, sync);
}

void ZephrinKnob::SetComponentValue (double value, bool update, bool notifyJava)
{
    if (mouseIsDown || ! std::isfinite (value))
        return;

    if (getInterval() > 0.0)
    {
        const auto minimum = getMinimum();
        const auto k = std::nearbyint ((value - minimum) / getInterval());
        value = juce::jlimit (minimum, RangeTop(), minimum + getInterval() * k);
    }

    value = Legal (value);

    // The two flags are independent: Java can be told of the value without the knob moving, and is
    // told even when the value is unchanged.
    if (update && value != getValue())
        SetValueQuietlyToJava (value);

    if (notifyJava)
        CallJavaValue (setValueMethod, value);
}

void ZephrinKnob::OnLoadSkin (SkinObj& skinToLoad)
{
    knobBackImage.Load (skinToLoad, "knobBack", false);
    knobTopImage.Load (skinToLoad, "knobTop", false);
}

void ZephrinKnob::GetResourcesUsed (juce::Array<ZephResource*>& list)
{
    ZephrinComponent::GetResourcesUsed (list);
    // The ring comes from a skin of its own, so its resources are added to those the base class
    // lists.
    dialRingSkin.GetResourcesUsed (list);
}

//==============================================================================
void ZephrinKnob::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    // The position and size passed in are ignored; everything is laid out on the component's own
    // bounds.
    const auto start = rotaryStartAngle;
    const auto end = rotaryEndAngle;
    const auto knobAngle = start + sliderPos * (end - start);
    auto ringAngle = knobAngle;

    // When the knob does not adjust the ring, the ring follows ringValue through the same skewed
    // mapping as the slider.
    if (! knobAdjustsRing && ! IsSingleValued())
        ringAngle = start + (end - start) * (float) juce::jlimit (0.0, 1.0, valueToProportionOfLength (ringValue));

    const auto width = getWidth();
    const auto height = getHeight();
    juce::Rectangle<int> area (0, 0, width, height);

    if (dialOffImage.hasMain || dialOnImage.hasMain)
    {
        auto arcFrom = start;
        auto arcTo = ringAngle;

        // Lit from the middle to the value, lower angle first so the slice is right on both sides.
        // For 225 to 495 degrees the middle is 360; a ring at a quarter of the travel (292.5)
        // lights 292.5 to 360, where a plain ring lights 225 to 292.5.
        if (panLike)
        {
            const auto centre = start + 0.5f * (end - start);
            arcFrom = juce::jmin (centre, ringAngle);
            arcTo = juce::jmax (centre, ringAngle);
        }

        const auto bounds = area.toFloat();

        auto pie = [&] (float from, float to)
        {
            juce::Path path;
            path.addPieSegment (bounds, from, to, 0.0f);
            return path;
        };

        if (dialOffImage.hasMain)
        {
            // The unlit slice is the rest of the circle, from the end of the lit arc round to its
            // start one turn later.
            const auto offEnd = arcFrom > arcTo ? arcFrom : arcFrom + juce::MathConstants<float>::twoPi;

            if (std::abs (arcTo - offEnd) > 0.01f)
            {
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (pie (arcTo, offEnd));
                dialOffImage.Paint (g, StateImage::normal, false, 0.0f, &area);
            }
        }

        // Painted after the unlit ring and 0.05 radians wider at each end, so that no seam shows
        // between them. An empty arc must be skipped, or the widening alone would show as a
        // sliver.
        if (dialOnImage.hasMain && std::abs (arcFrom - arcTo) > 0.01f)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (pie (arcFrom - 0.05f, arcTo + 0.05f));
            dialOnImage.Paint (g, StateImage::normal, false, 0.0f, &area);
        }

        // dialSize is in the ring image's own pixels and is scaled with the width. A 60-pixel
        // image drawn 120 wide with a size of 8 gives an inset of 16, leaving 88 for the knob.
        const auto& ring = dialOffImage.hasMain ? dialOffImage : dialOnImage;
        const auto designed = ring.mainBounds.getWidth();
        const auto inset = designed > 0 ? (int) ((float) width / (float) designed * dialSize) : 0;
        area = { inset, inset, juce::jmax (0, width - 2 * inset), juce::jmax (0, height - 2 * inset) };
    }

    const auto state = IsEnabledWithAncestors() ? StateImage::normal : StateImage::disabled;
    // Only the top is given the angle; the back stays fixed.
    knobBackImage.Paint (g, state, false, 0.0f, &area);
    knobTopImage.Paint (g, state, true, knobAngle, &area);

    if (canBeAutomated)
        PaintLearnMarks (g, true);
}

//==============================================================================
void ZephrinKnob::mouseDown (const juce::MouseEvent& event)
{
    if (! IsEnabledWithAncestors())
        return;

    // From here on SetComponentNormalized and SetComponentValue return early.
    mouseIsDown = true;
    wasDoubleClicked = false;
    valueAtPress = getValue();

    // TakenByLearnMode comes last, so it is asked only for a left press on an automatable knob. A
    // press it takes never reaches the slider and starts no drag, but is still notified below.
    const bool learnTaken = event.mods.isLeftButtonDown() && canBeAutomated && zephrinObjects != nullptr
                         && TakenByLearnMode (true);

    if (! learnTaken)
        juce::Slider::mouseDown (event);

    ProcessMouseDownForNotifications (event);
}

void ZephrinKnob::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (! IsEnabledWithAncestors())
        return;

    // Lifts the block on the value setters. The flag below makes CloseTipOnMouseMove answer true
    // until the next press or release.
    mouseIsDown = false;
    wasDoubleClicked = true;
    bool edit = false;

    if (zephrinObjects != nullptr && zephrinObjects->mainInterface != nullptr)
    {
        ZephrinPrefs::callIfAlive ([&edit] (ZephrinPrefs& prefs) { edit = prefs.settings.DoubleClickToEdit; });

        if (auto* rack = ControlRack::of (zephrinObjects))
        {
            if (edit)
                rack->EditTip (*this);
            else
                rack->ShowPopupTip (this, false, true);
        }
    }

    // The slider's own handler can reset the value to its double-click default, which must not
    // happen when the double click opens the editor.
    if (! edit)
        juce::Slider::mouseDoubleClick (event);

    ProcessMouseDoubleClickForNotifications (event);
}

//==============================================================================
jlong ZephrinKnob::CreateKnobGUIObject (JNIEnv* env, jobject object, jlong moduleID, jdouble minimum, jdouble maximum, jdouble defaultValue)
{
    // The Java lookups are made on the calling thread, since a JNIEnv and local references are not
    // valid on another; the lambda carries only their results and the numbers.
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    const auto setValue = JavaCallIds::idsOfObject<JavaCalls::ControlCallbacks> (env, object).setValue;

    return WidgetNativeFrame::create (env, object, objects, moduleID, [=]
    {
        auto knob = std::make_unique<ZephrinKnob> (objects);
        knob->SetKnobRangeValues (minimum, maximum, defaultValue, false, 0);
        knob->setValueMethod = setValue;
        return knob;
    });
}

void ZephrinKnob::SetKnobRange (JNIEnv* env, jobject object, jdouble minimum, jdouble maximum, jdouble defaultValue, jboolean panLike, jint steps)
{
    WidgetNativeFrame::applyOrPost<ZephrinKnob> (env, object, [=] (ZephrinKnob& k)
    {
        k.SetKnobRangeValues (minimum, maximum, defaultValue, panLike != JNI_FALSE, steps);
    });
}

void ZephrinKnob::SetKnobParams (JNIEnv* env, jobject object, jfloat startAngle, jfloat endAngle)
{
    WidgetNativeFrame::applyOrPost<ZephrinKnob> (env, object, [=] (ZephrinKnob& k) { k.SetKnobAngles (startAngle, endAngle); });
}

void ZephrinKnob::SetDialRingSkin (JNIEnv* env, jobject object, jstring resourceName)
{
    // The text is copied out in the capture, while the jstring is still valid.
    WidgetNativeFrame::applyOrPost<ZephrinKnob> (env, object, [n = WidgetNativeArgs::text (env, resourceName)] (ZephrinKnob& k)
    {
        k.SetDialRing (n);
    });
}

void ZephrinKnob::SetMouseSensitivity (JNIEnv* env, jobject object, jdouble sensitivity)
{
    // The slider expects the drag distance in pixels for the whole range, so a larger number means
    // a slower knob.
    WidgetNativeFrame::applyOrPost<ZephrinKnob> (env, object, [pixels = DragPixels (sensitivity, 250.0, 25)] (ZephrinKnob& k)
    {
        k.setMouseDragSensitivity (pixels);
    });
}

void ZephrinKnob::_SetKnobAdjustsRing (JNIEnv* env, jobject object, jboolean adjusts)
{
    WidgetNativeFrame::applyOrPost<ZephrinKnob> (env, object, [=] (ZephrinKnob& k) { k.knobAdjustsRing = adjusts != JNI_FALSE; });
}

void ZephrinKnob::_SetRingValue (JNIEnv* env, jobject object, jdouble value)
{
    WidgetNativeFrame::applyOrPost<ZephrinKnob> (env, object, [=] (ZephrinKnob& k) { k.SetRingValue (value); });
}

void ZephrinKnob::_SetRangeSkewValue (JNIEnv* env, jobject object, jdouble skew, bool symmetric)
{
    WidgetNativeFrame::applyOrPost<ZephrinKnob> (env, object, [=] (ZephrinKnob& k)
    {
        k.SetSkew (skew, symmetric);
        // A new skew puts the same value at another angle, so a repaint is needed though the value
        // has not changed.
        k.repaint();
    });
}

void ZephrinKnob::_SetMidpointValue (JNIEnv* env, jobject object, jdouble midpoint)
{
    WidgetNativeFrame::applyOrPost<ZephrinKnob> (env, object, [=] (ZephrinKnob& k)
    {
        if (k.SetMidpoint (midpoint))
            k.repaint();
    });
}

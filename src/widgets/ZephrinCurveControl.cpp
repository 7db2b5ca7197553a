/*
 * Draws a curve between a start and an end value, bent by one or two control points, and lets the
 * user reshape it with the mouse. A press picks what is dragged and stores its starting point,
 * each drag recomputes the point from that start, and the release announces the change, records
 * undo for a bend and closes the host gesture. Control points are kept in range units; Norm scales
 * them to 0..1 and Place or HandlePosition turns that into pixels for the current orientation. The
 * Java twin is told of edits through CallOnValueEdited, while the static natives at the end carry
 * Java's settings to the widget through WidgetNativeFrame.
 */
#include "widgets/ZephrinCurveControl.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "settings/ZephrinPrefs.h"
#include "widgets/ControlRack.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <cmath>

// The control is its own wrapped component, so whatever the base does to wrappedComponent acts on
// this object.
ZephrinCurveControl::ZephrinCurveControl (ZephrinObjects* context)
    : ZephrinComponent (context, this)
{
}

ZephrinCurveControl::~ZephrinCurveControl() = default;

// Index 0 to 3 means x1, y1, x2, y2. SetDoublePropertyValue and SaveToPresetTree list their
// coordinates in the same order, so a change here has to be made in both. The index is not
// checked.
const juce::String& ZephrinCurveControl::CurvePropertySuffix (int index)
{
    // The table holds addresses, so the returned reference is to the constant itself and no string
    // is copied.
    static const juce::String* const suffixes[] = { &CURVE_CTRL1_X_SUFFIX, &CURVE_CTRL1_Y_SUFFIX,
                                                    &CURVE_CTRL2_X_SUFFIX, &CURVE_CTRL2_Y_SUFFIX };
    return *suffixes[index];
}

//==============================================================================
float ZephrinCurveControl::Clamp (float v) const
{
    if (v < rangeMin)
        return rangeMin;

    return v > rangeMax ? rangeMax : v;
}

// Scales a value to its share of the range after clamping it: with a range of -1 to 1, 0.5 gives
// 0.75 and 3 gives 1. An empty range would divide by zero, so the clamped value, which is then the
// bound itself, is returned instead.
float ZephrinCurveControl::Norm (float v) const
{
    const auto range = rangeMax - rangeMin;
    return range > 0.0f ? (Clamp (v) - rangeMin) / range : Clamp (v);
}

// Turns a position u along the curve and a value v, both 0..1, into pixels. A horizontal curve
// runs left to right with v growing upwards, hence the flip; a vertical one runs downwards with v
// growing to the right. At 104 x 54 pixels and thickness 2, u = 0.25 and v = 1 give (27, 2)
// horizontally and (102, 14.5) vertically.
juce::Point<float> ZephrinCurveControl::Place (float u, float v) const
{
    const auto t = curveThickness;
    // The inset of one thickness per side leaves room for the stroke. On a component narrower than
    // two insets the size stops at 0 rather than turning negative and mirroring the curve.
    const auto w = juce::jmax ((float) getWidth() - 2.0f * t, 0.0f);
    const auto h = juce::jmax ((float) getHeight() - 2.0f * t, 0.0f);

    if (horizontal)
        return { t + u * w, t + (1.0f - v) * h };

    return { t + v * w, t + u * h };
}

// With edit type 1 or 2 the point is shown on the falling diagonal of the range: one coordinate is
// taken from the stored point and the other is its mirror. In a range of 0 to 1, type 1 with y =
// 0.8 is drawn at x = 0.2. The stored point stays as it is, and setters may leave it off the
// diagonal.
juce::Point<float> ZephrinCurveControl::DrawnControlPoint1() const
{
    const auto x = controlPointEditType == 1 ? rangeMin + rangeMax - controlPoint1.y : controlPoint1.x;
    const auto y = controlPointEditType == 2 ? rangeMin + rangeMax - controlPoint1.x : controlPoint1.y;
    return { Norm (x), Norm (y) };
}

// Gives the top left corner of a handle's square, not its centre. Scaling by the size less the
// handle keeps the whole square inside: at width 110 with a handle of 10, a share of 1 puts the
// corner at 100. Painting and hit testing both use this, so they agree on where a handle is.
juce::Point<int> ZephrinCurveControl::HandlePosition (int controlPoint) const
{
    const auto p = controlPoint == 1 ? DrawnControlPoint1() : juce::Point<float> (Norm (controlPoint2.x), Norm (controlPoint2.y));
    const auto w = (float) (getWidth() - handleSize), h = (float) (getHeight() - handleSize);

    if (horizontal)
        return { (int) (w * p.x), (int) (h * (1.0f - p.y)) };

    return { (int) (w * p.y), (int) (h * p.x) };
}

// Point 1 is tested first and wins where the handles overlap; point 2 counts only for curve type
// 0, which alone uses it. This never answers hitCurve: the mouse handlers assign that themselves.
ZephrinCurveControl::TCurveHitType ZephrinCurveControl::GetHitType (juce::Point<float> p) const
{
    const juce::Point<int> at ((int) p.x, (int) p.y);
    // The far edges are excluded, so the area is exactly handleSize pixels each way, like the
    // painted square.
    const auto inside = [this, at] (juce::Point<int> corner)
    {
        return corner.x <= at.x && at.x < corner.x + handleSize && corner.y <= at.y && at.y < corner.y + handleSize;
    };

    if (inside (HandlePosition (1)))
        return hitControlPoint1;

    if (curveType == 0 && inside (HandlePosition (2)))
        return hitControlPoint2;

    return hitNothing;
}

// Accepts the bounds in either order, so (1, -1) becomes -1 to 1. The bounds must be stored before
// the rest, because Clamp reads them. Clamping changes the stored values for good: an end value of
// 5 cut to 1 by a smaller range does not return when the range grows again.
void ZephrinCurveControl::SetRange (float a, float b)
{
    rangeMin = juce::jmin (a, b);
    rangeMax = juce::jmax (a, b);
    startValue = Clamp (startValue);
    endValue = Clamp (endValue);
    controlPoint1 = { Clamp (controlPoint1.x), Clamp (controlPoint1.y) };
    controlPoint2 = { Clamp (controlPoint2.x), Clamp (controlPoint2.y) };
}

void ZephrinCurveControl::SetEditable (bool shouldBeEditable)
{
    editable = shouldBeEditable;

    // A curve that is not editable lets clicks fall through to the panel beneath.
    if (wrappedComponent != nullptr)
        wrappedComponent->setInterceptsMouseClicks (NeedsMouseEvents(), NeedsMouseEvents());
}

//==============================================================================
void ZephrinCurveControl::paint (juce::Graphics& g)
{
    // Index into the four colours of each set. The mouse handlers use 0 for outside, 1 for
    // hovering and 2 for pressed; the limit keeps any other number within the arrays.
    const auto s = juce::jlimit (0, 3, mouseState);
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto rounded = hasRoundedCorners && cornerSize > 0.0f;
    const juce::Rectangle<float> box (0.0f, 0.0f, w, h);

    g.setColour (backgroundColours[(size_t) s]);

    if (rounded)
        g.fillRoundedRectangle (box, cornerSize);
    else
        g.fillAll();

    const auto start = Place (0.0f, Norm (startValue));
    const auto end = Place (1.0f, Norm (endValue));

    // Ends less than a tenth of a pixel apart leave no line to dash.
    if (start.getDistanceFrom (end) >= 0.1f)
    {
        g.setColour (dottedLineColours[(size_t) s]);
        const float dashes[] = { 5.0f, 5.0f };
        g.drawDashedLine ({ start, end }, dashes, 2, curveThickness);
    }

    const auto point1 = DrawnControlPoint1();
    g.setColour (curveColours[(size_t) s]);

    // A first point near the middle of both axes counts as no bend, and the curve is drawn as a
    // plain line. For a curve from the range's minimum to its maximum, the single-point form would
    // be the same straight line there.
    if (std::abs (point1.x - 0.5f) < linearTolerance && std::abs (point1.y - 0.5f) < linearTolerance)
    {
        g.drawLine ({ start, end }, curveThickness);
    }
    else
    {
        juce::Path curve;
        curve.startNewSubPath (start);

        // Type 0 is a cubic pulled by both points, any other type a quadratic pulled by point 1
        // alone. All coordinates have passed through Norm, so a stored value outside the range is
        // drawn at its edge.
        if (curveType == 0)
            curve.cubicTo (Place (point1.x, point1.y), Place (Norm (controlPoint2.x), Norm (controlPoint2.y)), end);
        else
            curve.quadraticTo (Place (point1.x, point1.y), end);

        g.strokePath (curve, juce::PathStrokeType (curveThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    if (borderSize > 0.0f)
    {
        g.setColour (borderColours[(size_t) s]);

        if (rounded)
            g.drawRoundedRectangle (box, cornerSize, borderSize);
        else
            g.drawRect (box, borderSize);
    }

    // Handles are painted last, over curve and border, and only while the mouse hovers over or
    // presses an editable control.
    if ((s == 1 || s == 2) && editable && ShowsHandles())
    {
        g.setColour (handleColour1);
        g.drawRect (juce::Rectangle<int> (handleSize, handleSize).withPosition (HandlePosition (1)), 1);

        if (curveType == 0)
        {
            g.setColour (handleColour2);
            g.drawRect (juce::Rectangle<int> (handleSize, handleSize).withPosition (HandlePosition (2)), 1);
        }
    }
}

//==============================================================================
juce::MouseCursor ZephrinCurveControl::EditTypeCursor() const
{
    // Type 1 drags the value, which runs up and down on a horizontal curve and sideways on a
    // vertical one. Type 2 drags the position along the curve, so its two cursors are the other
    // way round.
    if (controlPointEditType == 1)
        return horizontal ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::LeftRightResizeCursor;

    if (controlPointEditType == 2)
        return horizontal ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::UpDownResizeCursor;

    return juce::MouseCursor::DraggingHandCursor;
}

void ZephrinCurveControl::mouseEnter (const juce::MouseEvent& e)
{
    mouseState = 1;
    // Gives mouseMove something to compare with, so the first move repaints only if it lands on
    // something else.
    hoverHit = editable && ShowsHandles() ? GetHitType (e.position) : hitCurve;
    repaint();
    setMouseCursor (EditTypeCursor());
}

void ZephrinCurveControl::mouseMove (const juce::MouseEvent& e)
{
    // With edit type 1 or 2 the handles are not tested: the whole surface counts as the curve.
    const auto hit = controlPointEditType == 0 ? GetHitType (e.position) : hitCurve;

    if (editable && BendMode())
        setMouseCursor (EditTypeCursor());

    if ((mouseState == 1 || mouseState == 2) && editable && ShowsHandles())
    {
        const auto changed = hit != hoverHit;
        hoverHit = hit;

        if (hit == hitControlPoint1 || hit == hitControlPoint2)
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        else if (hit == hitCurve)
            setMouseCursor (EditTypeCursor());
        else
            setMouseCursor (juce::MouseCursor::NormalCursor);

        // Moves that stay on the same target cost no repaint.
        if (changed)
            repaint();
    }

    ProcessMouseMoveForNotifications (e);
}

void ZephrinCurveControl::mouseExit (const juce::MouseEvent& e)
{
    mouseState = 0;
    repaint();
    ProcessMouseExitForNotifications (e);
}

// Without a rack nothing is recorded. The cast is needed because the rack takes a non-const
// control and this method is const.
bool ZephrinCurveControl::ShouldRecordUndo() const
{
    auto* rack = ControlRack::of (zephrinObjects);
    return rack != nullptr && rack->ShouldRecordControlUndo (const_cast<ZephrinCurveControl&> (*this));
}

void ZephrinCurveControl::mouseDown (const juce::MouseEvent& e)
{
    auto* rack = ControlRack::of (zephrinObjects);

    // The transaction is opened at the press, before any point moves; mouseUp adds the step to it
    // once the final point is known.
    if (rack != nullptr && ShouldRecordUndo())
        rack->BeginControlTransaction (juce::translate (UNDO_SET_CONTROL) + " " + name);

    // Starts a host gesture only when a parameter is bound, and remembers it so that mouseUp sends
    // the matching end.
    if (rack != nullptr && canBeAutomated && hostParameter.get() != nullptr)
    {
        rack->HostGesture (*this, true);
        gestureActive = true;
    }

    if (editable)
    {
        // dragStart is the base for the offsets in mouseDrag and for the change test in mouseUp,
        // so it must hold the point that dragHit names. Outside bend mode a press beside the
        // handles gives hitNothing, and the drag then moves no point.
        dragHit = hitCurve;
        dragStart = controlPoint1;

        if (! BendMode())
        {
            dragHit = GetHitType (e.position);

            if (dragHit == hitControlPoint2)
                dragStart = controlPoint2;
        }
    }
    else
    {
        dragHit = hitNothing;
        dragStart = controlPoint1;
    }

    mouseState = 2;
    repaint();
    setMouseCursor (EditTypeCursor());
    ProcessMouseDownForNotifications (e);
}

void ZephrinCurveControl::mouseDrag (const juce::MouseEvent& e)
{
    const auto moved = e.position - e.mouseDownPosition;
    // A drag of 200 pixels changes a value by 1, whatever the size of the control or its range. Up
    // counts as positive. Moving 50 pixels right and 20 up gives 0.25 along and 0.1 across on a
    // horizontal curve, but -0.1 along and 0.25 across on a vertical one, matching the directions
    // in Place.
    const auto dx = (float) juce::roundToInt (moved.x) / 200.0f;
    const auto dy = -(float) juce::roundToInt (moved.y) / 200.0f;
    const auto along = horizontal ? dx : -dy;
    const auto across = horizontal ? dy : dx;

    if (dragHit == hitControlPoint1 || dragHit == hitControlPoint2)
    {
        auto& point = dragHit == hitControlPoint1 ? controlPoint1 : controlPoint2;
        // Measured from the press, not from the last position: after the mouse overshoots the
        // range and comes back, the point meets it again at the same spot.
        const juce::Point<float> next (Clamp (dragStart.x + along), Clamp (dragStart.y + across));
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);

        // The twin is called only when clamping leaves a real change, not for each mouse event.
        if (next != point)
        {
            point = next;
            CallOnValueEdited();
        }
    }
    else if (dragHit == hitCurve && controlPointEditType == 1)
    {
        const auto y = Clamp (dragStart.y + across);
        const auto changed = y != controlPoint1.y;
        // Keeps the point on the falling diagonal: in a range of 0 to 1, a start of y = 0.5
        // dragged 40 pixels across gives y = 0.7 and x = 0.3. It is written even when y stays the
        // same, which brings a point from off the diagonal onto it.
        controlPoint1 = { rangeMin + rangeMax - y, y };
        setMouseCursor (EditTypeCursor());

        if (changed)
            CallOnValueEdited();
    }
    else if (dragHit == hitCurve && controlPointEditType == 2)
    {
        const auto x = Clamp (dragStart.x + along);
        const auto changed = x != controlPoint1.x;
        controlPoint1 = { x, rangeMin + rangeMax - x };
        setMouseCursor (EditTypeCursor());

        if (changed)
            CallOnValueEdited();
    }
    else if (dragHit == hitCurve)
    {
        // With edit type 0 a drag on the curve itself changes only the cursor.
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }

    repaint();

    // From here on the steps run for every drag event, also when no point moved.
    if (auto* rack = ControlRack::of (zephrinObjects))
        rack->ShowPopupTip (this, true, true);

    sendChangeMessage();
    ProcessMouseMoveForNotifications (e);
}

void ZephrinCurveControl::mouseUp (const juce::MouseEvent& e)
{
    // Saved before the reset, because the commit below applies only to a release that ends a
    // press.
    const auto oldState = mouseState;
    mouseState = 1;
    repaint();
    auto* rack = ControlRack::of (zephrinObjects);

    if (oldState == 2)
    {
        // A bend from a point off the diagonal may keep x and still move the point.
        if (dragHit == hitCurve && controlPoint1 != dragStart)
        {
            sendChangeMessage();
            OnValueChangedViaDrag (hitCurve);

            // Both coordinates are recorded, since the starting point may lie off the diagonal and
            // could not be rebuilt from one value.
            if (rack != nullptr && ShouldRecordUndo())
                rack->RecordControlPointUndo (*this, dragStart.toDouble(), controlPoint1.toDouble());
        }
        else if (dragHit == hitControlPoint1 || dragHit == hitControlPoint2)
        {
            const auto& point = dragHit == hitControlPoint1 ? controlPoint1 : controlPoint2;

            if (point != dragStart)
            {
                sendChangeMessage();
                OnValueChangedViaDrag (dragHit);
            }
        }
    }

    // Ends the gesture opened in mouseDown. The flag keeps a release without an open gesture from
    // sending an unmatched end.
    if (gestureActive && hostParameter.get() != nullptr && rack != nullptr)
    {
        rack->HostGesture (*this, false);
        gestureActive = false;
    }

    ProcessMouseUpForNotifications (e);
}

void ZephrinCurveControl::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* rack = ControlRack::of (zephrinObjects))
    {
        bool edit = false;
        // If the preferences no longer exist the callback does not run, edit stays false and the
        // double click resets the points.
        ZephrinPrefs::callIfAlive ([&edit] (ZephrinPrefs& prefs) { edit = prefs.settings.DoubleClickToEdit; });

        if (edit)
        {
            rack->EditTip (*this);
        }
        else
        {
            controlPoint1 = { resetValue, resetValue };
            controlPoint2 = { resetValue, resetValue };
            rack->ShowPopupTip (this, false, true);
        }
    }

    repaint();
    ProcessMouseDoubleClickForNotifications (e);
}

// The wheel does not change the curve; the JUCE default passes the event on to the parent, so a
// surrounding view can still scroll.
void ZephrinCurveControl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    juce::Component::mouseWheelMove (e, wheel);
}

//==============================================================================
void ZephrinCurveControl::CallOnValueEdited()
{
    // Sends both points in range units, whichever of them changed. Nothing is sent if the twin has
    // no such callback, or while calls are barred, for example during an open file dialog.
    if (onValueEditedId != nullptr && JavaCallsAllowed())
        JavaEngine::mEngine->Call (javaTwin, onValueEditedId, (jfloat) controlPoint1.x, (jfloat) controlPoint1.y,
                                   (jfloat) controlPoint2.x, (jfloat) controlPoint2.y);
}

// This is the raw coordinate in range units, not scaled to 0..1: with a range of 0 to 10 it may be
// 7.
double ZephrinCurveControl::GetComponentNormalizedValue()
{
    return GetComponentValue();
}

// The value is the coordinate the user steers: x for edit type 2, otherwise y.
double ZephrinCurveControl::GetComponentValue()
{
    return controlPointEditType == 2 ? controlPoint1.x : controlPoint1.y;
}

// Passes the value on as it is, without the base's clamp to 0..1.
void ZephrinCurveControl::SetComponentNormalized (double value, bool updateGUI, bool notifyJava, bool)
{
    SetComponentValue (value, updateGUI, notifyJava);
}

// Writes y alone and does not clamp it; Norm limits it when drawing, and for edit type 1 the drawn
// x is derived from it. The twin is not called, whatever the last argument says.
void ZephrinCurveControl::SetComponentValue (double value, bool updateGUI, bool)
{
    controlPoint1.y = (float) value;

    if (updateGUI)
        repaint();
}

// Rebuilds the whole point from one value. With a range of 0 to 1, 0.3 gives (0.3, 0.7) for type 2
// and (0.7, 0.3) for type 1. Unlike SetComponentValue, this tells the twin, so Java follows an
// undo.
void ZephrinCurveControl::ApplyUndoValue (double value)
{
    const auto v = (float) value;

    if (controlPointEditType == 2)
        controlPoint1 = { v, rangeMin + rangeMax - v };
    else if (controlPointEditType == 1)
        controlPoint1 = { rangeMin + rangeMax - v, v };
    else
        controlPoint1.y = v;

    CallOnValueEdited();
    repaint();
}

// Restores both coordinates as recorded, without mirroring, so a point that began off the diagonal
// returns exactly there.
void ZephrinCurveControl::ApplyUndoPoint (juce::Point<double> point)
{
    controlPoint1 = point.toFloat();
    CallOnValueEdited();
    repaint();
}

void ZephrinCurveControl::SetDoublePropertyValue (double value, const juce::String& property, bool updateGUI, bool)
{
    // Same order as CurvePropertySuffix; the loop pairs the two by index.
    float* const targets[] = { &controlPoint1.x, &controlPoint1.y, &controlPoint2.x, &controlPoint2.y };

    for (int i = 0; i < 4; ++i)
    {
        if (property == name + CurvePropertySuffix (i))
        {
            *targets[i] = (float) value;
            // Runs for every match, whatever the notify argument says, and always sends all four
            // coordinates. A property that matches none of the four is ignored.
            CallOnValueEdited();

            if (updateGUI)
                repaint();

            return;
        }
    }
}

// The keys are built from the widget's name, so values saved under one name are not found after a
// rename.
void ZephrinCurveControl::SaveToPresetTree (juce::ValueTree& tree)
{
    const float values[] = { controlPoint1.x, controlPoint1.y, controlPoint2.x, controlPoint2.y };

    for (int i = 0; i < 4; ++i)
        tree.setProperty (name + CurvePropertySuffix (i), (double) values[i], nullptr);
}

void ZephrinCurveControl::LoadFromPresetTree (const juce::ValueTree& tree)
{
    for (int i = 0; i < 4; ++i)
    {
        const juce::Identifier property (name + CurvePropertySuffix (i));

        // A coordinate missing from the preset keeps its present value. The thread-safe setter is
        // used because loading may run off the message thread, where the change has to be queued.
        if (tree.hasProperty (property))
            thread_safe_SetDoublePropertyValue ((double) tree.getProperty (property), property.toString(), true, true, false);
    }

    // Reports the points once more after the loop, so the twin is also called when the tree held
    // none of the properties.
    CallOnValueEdited();
}

//==============================================================================
jlong ZephrinCurveControl::CreateCurveGUIObject (JNIEnv* env, jobject object, jlong moduleID)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    // Looked up here, while env and object are valid. The lambda copies only the instance and the
    // method id, so it does not depend on either JNI argument.
    const auto onValueEdited = JavaCallIds::idsOfObject<JavaCalls::CurveCallbacks> (env, object).onValueEdited;

    return WidgetNativeFrame::create (env, object, objects, moduleID, [=]
    {
        auto curve = std::make_unique<ZephrinCurveControl> (objects);
        curve->onValueEditedId = onValueEdited;
        return curve;
    });
}

// Shared by the four colour natives; the member pointer selects which set to change. A state of 0
// to 3 sets that one entry, anything else all four: 2 recolours only the pressed look, -1 every
// look.
void ZephrinCurveControl::SetStateColour (JNIEnv* env, jobject object, Colours4 ZephrinCurveControl::* colours,
                                          jint red, jint green, jint blue, jint alpha, jint state)
{
    const juce::Colour colour (WidgetNativeArgs::colour (red, green, blue, alpha));

    WidgetNativeFrame::applyOrPost<ZephrinCurveControl> (env, object, [=] (ZephrinCurveControl& c)
    {
        auto& entries = c.*colours;

        if (state >= 0 && state <= 3)
            entries[(size_t) state] = colour;
        else
            entries.fill (colour);
    });
}

void ZephrinCurveControl::SetBackgroundColorNative (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha, jint mouseState)
{
    SetStateColour (env, object, &ZephrinCurveControl::backgroundColours, red, green, blue, alpha, mouseState);
}

void ZephrinCurveControl::SetBorderColorNative (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha, jint mouseState)
{
    SetStateColour (env, object, &ZephrinCurveControl::borderColours, red, green, blue, alpha, mouseState);
}

void ZephrinCurveControl::SetCurveColorNative (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha, jint mouseState)
{
    SetStateColour (env, object, &ZephrinCurveControl::curveColours, red, green, blue, alpha, mouseState);
}

void ZephrinCurveControl::SetDottedLineColorNative (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha, jint mouseState)
{
    SetStateColour (env, object, &ZephrinCurveControl::dottedLineColours, red, green, blue, alpha, mouseState);
}

void ZephrinCurveControl::SetBorderSizeNative (JNIEnv* env, jobject object, jfloat size)
{
    // Paint leaves the border out at a size of 0 or less.
    WidgetNativeFrame::applyOrPost<ZephrinCurveControl> (env, object, [=] (ZephrinCurveControl& c) { c.borderSize = size; c.repaint(); });
}

void ZephrinCurveControl::SetCurveThicknessNative (JNIEnv* env, jobject object, jfloat thickness)
{
    // The thickness is also the inset in Place, so changing it moves the ends of the curve as
    // well.
    WidgetNativeFrame::applyOrPost<ZephrinCurveControl> (env, object, [=] (ZephrinCurveControl& c) { c.curveThickness = thickness; c.repaint(); });
}

void ZephrinCurveControl::SetStartValueNative (JNIEnv* env, jobject object, jfloat value)
{
    // Stored unclamped: painting limits it to the range, and the next SetRange cuts the stored
    // value itself.
    WidgetNativeFrame::applyOrPost<ZephrinCurveControl> (env, object, [=] (ZephrinCurveControl& c) { c.startValue = value; c.repaint(); });
}

void ZephrinCurveControl::SetEndValueNative (JNIEnv* env, jobject object, jfloat value)
{
    WidgetNativeFrame::applyOrPost<ZephrinCurveControl> (env, object, [=] (ZephrinCurveControl& c) { c.endValue = value; c.repaint(); });
}

void ZephrinCurveControl::SetRangeNative (JNIEnv* env, jobject object, jfloat firstBound, jfloat secondBound)
{
    WidgetNativeFrame::applyOrPost<ZephrinCurveControl> (env, object, [=] (ZephrinCurveControl& c) { c.SetRange (firstBound, secondBound); });
}

void ZephrinCurveControl::SetEditableNative (JNIEnv* env, jobject object, jboolean isEditable)
{
    WidgetNativeFrame::applyOrPost<ZephrinCurveControl> (env, object, [=] (ZephrinCurveControl& c) { c.SetEditable (isEditable != JNI_FALSE); });
}

void ZephrinCurveControl::SetHorizontalNative (JNIEnv* env, jobject object, jboolean isHorizontal)
{
    WidgetNativeFrame::applyOrPost<ZephrinCurveControl> (env, object, [=] (ZephrinCurveControl& c)
    {
        // Drawing, handles, cursors and drag directions all read this flag, so they turn together.
        c.horizontal = isHorizontal != JNI_FALSE;
        c.repaint();
    });
}

void ZephrinCurveControl::SetHasRoundedCornersNative (JNIEnv* env, jobject object, jboolean roundedCorners)
{
    WidgetNativeFrame::applyOrPost<ZephrinCurveControl> (env, object, [=] (ZephrinCurveControl& c)
    {
        c.hasRoundedCorners = roundedCorners != JNI_FALSE;
        c.repaint();
    });
}

void ZephrinCurveControl::SetCurveTypeNative (JNIEnv* env, jobject object, jint type)
{
    // Any number other than 0 selects the single-point curve.
    WidgetNativeFrame::applyOrPost<ZephrinCurveControl> (env, object, [=] (ZephrinCurveControl& c) { c.curveType = type == 0 ? 0 : 1; });
}

void ZephrinCurveControl::SetControlPointEditTypeNative (JNIEnv* env, jobject object, jint type)
{
    WidgetNativeFrame::applyOrPost<ZephrinCurveControl> (env, object, [=] (ZephrinCurveControl& c)
    {
        // Unknown types fall back to 0, where the coordinates are independent. The stored point is
        // not moved onto the diagonal here; DrawnControlPoint1 mirrors it for display.
        c.controlPointEditType = (type == 1 || type == 2) ? type : 0;
    });
}

void ZephrinCurveControl::SetControlPoint1Native (JNIEnv* env, jobject object, jfloat x, jfloat y)
{
    // Taken as given, without clamping or mirroring, and the twin's edit callback is not called.
    WidgetNativeFrame::applyOrPost<ZephrinCurveControl> (env, object, [=] (ZephrinCurveControl& c) { c.controlPoint1 = { x, y }; c.repaint(); });
}

void ZephrinCurveControl::SetControlPoint2Native (JNIEnv* env, jobject object, jfloat x, jfloat y)
{
    // Has a visible effect only with curve type 0, but is saved in presets with any type.
    WidgetNativeFrame::applyOrPost<ZephrinCurveControl> (env, object, [=] (ZephrinCurveControl& c) { c.controlPoint2 = { x, y }; c.repaint(); });
}

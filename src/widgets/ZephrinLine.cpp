/*
 * Draws a straight line or arrow and fits its component bounds around the two end points. The
 * Java-facing setters hand a small lambda to the widget frame, which changes the fields of the
 * line and then either repaints or recomputes the bounds. UpdateSizeAndPosition() is the centre of
 * this: it refreshes the margin, derives position and size from it, reports the result to the Java
 * twin and repaints. paint() relies on that same margin to find the line inside its own bounds.
 */
#include "widgets/ZephrinLine.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "widgets/ModulePanel.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <cmath>
#include <limits>

namespace
{
// Casting a double outside the int range is undefined behaviour, so the value is limited before
// the cast.
int clampToInt (double v)
{
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), v);
}

int clampToEdge (double v)
{
    return (int) juce::jlimit ((double) -ZephrinLine::maxEdge, (double) ZephrinLine::maxEdge, v);
}

// The difference is taken in 64 bits because two int ends can lie up to 4294967295 apart; such a
// span comes back as 2147483647.
int span (int a, int b)
{
    return clampToInt ((double) std::llabs ((long long) a - (long long) b));
}
}

ZephrinLine::ZephrinLine (ZephrinObjects* objects)
    : ZephrinComponent (objects, this)
{
    // Clicks fall through to whatever lies beneath, since the bounding box of a slanted line
    // covers far more than its stroke.
    setInterceptsMouseClicks (false, false);
}

ZephrinLine::~ZephrinLine()
{
    masterReference.clear();
}

// The finite test has to come first: NaN fails both comparisons in jlimit and would pass through
// unchanged.
float ZephrinLine::safeSize (float size) noexcept
{
    return std::isfinite (size) ? juce::jlimit (-maxSize, maxSize, size) : 0.0f;
}

// Takes the largest of the extra margin, half the thickness and, with an arrow, half the arrow
// width. Thickness 6 and arrow width 10 give 5. The other Update methods and paint() read the
// stored result.
void ZephrinLine::UpdateMargin()
{
    auto m = juce::jmax (MarginExtra(), GetLineThickness() * 0.5f);

    if (HasArrow())
        m = juce::jmax (m, GetArrowWidth() * 0.5f);

    margin = m;
}

// Truncates towards zero: ends 10 and 40 with margin 1.5 give 8.5, hence 8.
int ZephrinLine::LeftEdge (int a, int b) const
{
    return clampToEdge (std::trunc ((double) juce::jmin (a, b) - margin));
}

// Adds the margin on both sides: ends 10 and 40 with margin 1.5 give 30 + 3 = 33. The second limit
// keeps the far edge, LeftEdge() plus this extent, from passing maxEdge.
int ZephrinLine::Extent (int a, int b) const
{
    const auto extra = (double) (int) (2.0f * margin);
    return (int) juce::jmin ((double) span (a, b) + extra, (double) ZephrinLine::maxEdge - LeftEdge (a, b));
}

void ZephrinLine::UpdateComponentPosition()
{
    UpdateMargin();
    setTopLeftPosition (LeftEdge (GetStartXPosition(), GetEndXPosition()), LeftEdge (GetStartYPosition(), GetEndYPosition()));
}

void ZephrinLine::UpdateWidthAndHeight()
{
    UpdateMargin();
    setSize (Extent (GetStartXPosition(), GetEndXPosition()), Extent (GetStartYPosition(), GetEndYPosition()));
}

void ZephrinLine::UpdateSizeAndPosition()
{
    UpdateMargin();
    UpdateComponentPosition();
    UpdateWidthAndHeight();

    // Sent after both updates, so the twin receives the final bounds. A twin without the callback
    // is skipped.
    if (auto* engine = JavaEngine::mEngine; engine != nullptr && setRectangleMethod != nullptr && javaTwin != nullptr)
        engine->Call (javaTwin, setRectangleMethod, (jint) getX(), (jint) getY(), (jint) getWidth(), (jint) getHeight());

    repaint();
}

void ZephrinLine::repaintModule (juce::Rectangle<int> area)
{
    if (auto* panel = module.get())
        panel->repaint (area.getIntersection (panel->getLocalBounds()));
}

void ZephrinLine::paint (juce::Graphics& g)
{
    const auto t = GetLineThickness();

    // safeSize() lets negative widths through, so they are stopped here along with zero.
    if (juce::Colour (GetLineColor()).getAlpha() == 0 || t <= 0.0f)
        return;

    g.setColour (juce::Colour (GetLineColor()));
    const bool arrow = HasArrow() && GetArrowWidth() > 0.0f && GetArrowLength() > 0.0f;
    const auto m = margin;

    // Upright and level lines are filled as rectangles starting one margin in, where the end point
    // lies. With margin 3 and thickness 6, an upright line covers x from 0 to 6.
    if (! arrow && GetStartXPosition() == GetEndXPosition())
    {
        g.fillRect (m - t / 2.0f, m, t, (float) span (GetStartYPosition(), GetEndYPosition()));
    }
    else if (! arrow && GetStartYPosition() == GetEndYPosition())
    {
        g.fillRect (m, m - t / 2.0f, (float) span (GetStartXPosition(), GetEndXPosition()), t);
    }
    else
    {
        // The ends are in panel coordinates and are made local by subtracting the component
        // position, in double so that extreme ends cannot overflow int.
        const juce::Line<float> line ((float) ((double) GetStartXPosition() - getX()), (float) ((double) GetStartYPosition() - getY()),
                                      (float) ((double) GetEndXPosition() - getX()), (float) ((double) GetEndYPosition() - getY()));

        if (arrow)
        {
            juce::Path path;
            path.addArrow (line, t, GetArrowWidth(), GetArrowLength());

            if (! path.isEmpty() && ! g.getClipBounds().isEmpty())
                g.fillPath (path);
        }
        else
        {
            g.drawLine (line, t);
        }
    }
}

//==============================================================================
jlong ZephrinLine::CreateLineGUIObject (JNIEnv* env, jobject object, jlong moduleID)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    return WidgetNativeFrame::create (env, object, objects, moduleID, [env, object, objects]
    {
        auto line = std::make_unique<ZephrinLine> (objects);

        // An optional look-up: a twin without _SetRectangle leaves no exception pending.
        if (env != nullptr && object != nullptr)
            line->setRectangleMethod = JavaCallIds::idsOfObject<JavaCalls::LineCallbacks> (env, object).setRectangle;

        return line;
    });
}

void ZephrinLine::SetLineColorNative (JNIEnv* env, jobject object, jint r, jint g, jint b, jint a)
{
    // The colour is packed before the lambda is built, so the lambda holds a plain value and needs
    // neither env nor object. The other setters capture in the same way.
    WidgetNativeFrame::applyOrPost<ZephrinLine> (env, object, [argb = WidgetNativeArgs::colour (r, g, b, a)] (ZephrinLine& l)
    {
        l.lineColour = argb;
        l.repaint();
    });
}

void ZephrinLine::SetLineWidthNative (JNIEnv* env, jobject object, jfloat width)
{
    WidgetNativeFrame::applyOrPost<ZephrinLine> (env, object, [w = safeSize (width)] (ZephrinLine& l)
    {
        l.thickness = w;
        l.UpdateSizeAndPosition();
    });
}

void ZephrinLine::SetStartPositionNative (JNIEnv* env, jobject object, jint x, jint y)
{
    WidgetNativeFrame::applyOrPost<ZephrinLine> (env, object, [x, y] (ZephrinLine& l)
    {
        l.startX = x;
        l.startY = y;
        l.UpdateSizeAndPosition();

        if (auto* panel = l.module.get())
            panel->repaint();
    });
}

void ZephrinLine::SetEndPositionNative (JNIEnv* env, jobject object, jint x, jint y)
{
    WidgetNativeFrame::applyOrPost<ZephrinLine> (env, object, [x, y] (ZephrinLine& l)
    {
        l.endX = x;
        l.endY = y;
        l.UpdateSizeAndPosition();

        if (auto* panel = l.module.get())
            panel->repaint();
    });
}

void ZephrinLine::SetPositionNative (JNIEnv* env, jobject object, jint startX, jint startY, jint endX, jint endY)
{
    WidgetNativeFrame::applyOrPost<ZephrinLine> (env, object, [startX, startY, endX, endY] (ZephrinLine& l)
    {
        // The old area is invalidated while getBounds() still describes it;
        // UpdateSizeAndPosition() then repaints the new one.
        l.repaintModule (l.getBounds().expanded (1));
        l.startX = startX;
        l.startY = startY;
        l.endX = endX;
        l.endY = endY;
        l.UpdateSizeAndPosition();
    });
}

void ZephrinLine::SetHasArrowNative (JNIEnv* env, jobject object, jboolean hasArrow)
{
    WidgetNativeFrame::applyOrPost<ZephrinLine> (env, object, [on = hasArrow != JNI_FALSE] (ZephrinLine& l)
    {
        l.hasArrow = on;
        // The arrow width counts towards the margin only while the arrow is on, so switching it
        // changes the bounds too.
        l.UpdateSizeAndPosition();
    });
}

void ZephrinLine::SetArrowWidthNative (JNIEnv* env, jobject object, jfloat width)
{
    WidgetNativeFrame::applyOrPost<ZephrinLine> (env, object, [w = safeSize (width)] (ZephrinLine& l)
    {
        l.arrowWidth = w;
        l.UpdateSizeAndPosition();
    });
}

void ZephrinLine::SetArrowLengthNative (JNIEnv* env, jobject object, jfloat length)
{
    WidgetNativeFrame::applyOrPost<ZephrinLine> (env, object, [len = safeSize (length)] (ZephrinLine& l)
    {
        l.arrowLength = len;
        // The length takes no part in the margin, so the bounds stay as they are and a repaint is
        // enough.
        l.repaint();
    });
}

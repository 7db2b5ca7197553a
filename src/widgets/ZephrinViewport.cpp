/*
 * Puts a JUCE viewport around one content component and exposes it to Java through static natives.
 * The setters capture their arguments by value and go through applyOrPost, the simple getters use
 * directRead with a fallback value, and work on the content's child list runs through
 * synchronousUnderLock. Widgets become children of the content but are not owned by it. The zoom
 * lives in two fields and in the content's transform, which SetZoomFactors changes together. The
 * content's size limits how far it can be scrolled, so set the size before a position that depends
 * on it.
 */
#include "widgets/ZephrinViewport.h"

#include "core/ZephrinConstants.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"
#include "widgets/ZephrinJack.h"

#include <cmath>

namespace
{
bool usableZoom (float zoom)
{
    // The finite test turns away NaN and both infinities, the second one zero and negative zooms.
    return std::isfinite (zoom) && zoom > 0.0f;
}

juce::Colour opaque (jint red, jint green, jint blue)
{
    return juce::Colour (WidgetNativeArgs::colour (red, green, blue, 255));
}

/** Runs read on the viewport under the message-manager lock, watching the exit flag: the content's
    child list changes only there. */
template <typename Read>
void readUnderLock (JNIEnv* env, jobject object, Read read)
{
    WidgetNativeFrame::synchronousUnderLock<ZephrinViewport> (env, object, read);
}
}

ZephrinViewport::ZephrinViewport (ZephrinObjects* objects)
    : juce::Viewport (juce::String()),
      ZephrinComponent (objects, this),
      content (std::make_unique<ColorComponent>())
{
    // The false keeps ownership of the content with the unique_ptr; with true the viewport would
    // delete it as well.
    setViewedComponent (content.get(), false);
    content->colour = juce::Colour (0xff000000);
    content->repaint();
}

ZephrinViewport::~ZephrinViewport()
{
    // The order matters: the viewport lets go of the content first, then weak references to this
    // object are cleared, and only then is the content destroyed. Code holding a weak reference
    // therefore finds null and not a viewport without content.
    setViewedComponent (nullptr, false);
    masterReference.clear();
    content.reset();
}

bool ZephrinViewport::SetZoomFactors (float horizontal, float vertical)
{
    if (! usableZoom (horizontal) || ! usableZoom (vertical))
        return false;

    horizontalZoom = horizontal;
    verticalZoom = vertical;
    // Both factors are 1 by default, which gives the identity transform. With 2 and 0.5, a content
    // of 100 by 100 is drawn 200 by 50, while its own getWidth and getHeight still return 100.
    content->setTransform (horizontal == 1.0f && vertical == 1.0f ? juce::AffineTransform()
                                                                  : juce::AffineTransform::scale (horizontal, vertical));
    return true;
}

bool ZephrinViewport::CanHold (const juce::Component& component) const
{
    // JUCE's isParentOf follows the whole parent chain, so a grandparent of the viewport is
    // refused as well as its direct parent.
    return &component != this && ! component.isParentOf (this);
}

bool ZephrinViewport::ContentOutsideVertically() const
{
    // The content's y turns negative as it is scrolled. Content 300 high in a viewport 200 high
    // passes at y 0 because its bottom is 300, and at y -100 because its top is above the edge.
    // Content that fits at y 0 fails both tests.
    return content->getY() < 0 || content->getBottom() > getHeight();
}

bool ZephrinViewport::ContentOutsideHorizontally() const
{
    return content->getX() < 0 || content->getRight() > getWidth();
}

void ZephrinViewport::SetScrollBarColour (int colourId, juce::Colour colour)
{
    getHorizontalScrollBar().setColour (colourId, colour);
    getVerticalScrollBar().setColour (colourId, colour);
}

//==============================================================================
jlong ZephrinViewport::CreateViewportGUIObject (JNIEnv* env, jobject object, jlong moduleID)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    return WidgetNativeFrame::create (env, object, objects, moduleID, [objects]
    {
        return std::make_unique<ZephrinViewport> (objects);
    });
}

jboolean ZephrinViewport::AddZephrinComponent (JNIEnv* env, jobject object, jobject component, jint x, jint y)
{
    auto self = ZephrinComponent::GetComponent (env, object);

    if (self.get() == nullptr || WidgetNativeFrame::exitFlagSet (self->GetExitThread()))
        return JNI_FALSE;

    auto added = ZephrinComponent::GetComponent (env, component);

    if (added.get() == nullptr)
        return JNI_FALSE;

    bool done = false;

    WidgetNativeFrame::synchronousUnderLock<ZephrinViewport> (env, object, [&] (ZephrinViewport& viewport)
    {
        // Fetched again here, since the reference may have become null after the test made before
        // the lock.
        auto* widget = added.get();

        // The wrapped component must itself be a ZephrinComponent, because GetZephrinComponent
        // gets back from a child to its widget by the same cast. Any other child would be counted
        // but could not be returned.
        if (widget == nullptr || dynamic_cast<ZephrinComponent*> (widget->wrappedComponent) == nullptr)
            return;

        if (dynamic_cast<ZephrinJack*> (widget) != nullptr)
        {
            juce::Logger::writeToLog (VIEWPORT_JACK_REFUSED);
            return;
        }

        auto& child = *widget->wrappedComponent;

        if (! viewport.CanHold (child))
            return;

        // Needed because addChildComponent leaves visibility as it is. That call also takes the
        // widget out of its former parent, so a widget is never in two places.
        child.setVisible (true);
        viewport.content->addChildComponent (child);
        // The position is relative to the content and not yet zoomed: x 10 at a horizontal zoom of
        // 2 appears 20 pixels from the content's left edge.
        child.setTopLeftPosition ((int) x, (int) y);
        done = true;
    });

    // Still false after every early return in the lambda, and also if the lambda was not run.
    return done ? JNI_TRUE : JNI_FALSE;
}

void ZephrinViewport::RemoveZephrinComponent (JNIEnv* env, jobject object, jobject component)
{
    auto removed = ZephrinComponent::GetComponent (env, component);

    if (removed.get() == nullptr)
        return;

    WidgetNativeFrame::synchronousUnderLock<ZephrinViewport> (env, object, [&removed] (ZephrinViewport& viewport)
    {
        if (auto* widget = removed.get(); widget != nullptr && widget->wrappedComponent != nullptr)
            viewport.content->removeChildComponent (widget->wrappedComponent);
    });
}

jint ZephrinViewport::NumZephrinComponents (JNIEnv* env, jobject object)
{
    // Stays 0 if the read does not take place.
    jint count = 0;
    readUnderLock (env, object, [&count] (ZephrinViewport& viewport) { count = viewport.content->getNumChildComponents(); });
    return count;
}

jobject ZephrinViewport::GetZephrinComponent (JNIEnv* env, jobject object, jint index)
{
    jobject twin = nullptr;

    readUnderLock (env, object, [&] (ZephrinViewport& viewport)
    {
        // Negative and too large indexes leave the result null, as does a child without a Java
        // twin.
        if (! juce::isPositiveAndBelow ((int) index, viewport.content->getNumChildComponents()))
            return;

        if (auto* widget = dynamic_cast<ZephrinComponent*> (viewport.content->getChildComponent ((int) index)))
            if (widget->javaTwin != nullptr)
                twin = env->NewLocalRef (widget->javaTwin);
    });

    return twin;
}

void ZephrinViewport::SetViewedSize (JNIEnv* env, jobject object, jint width, jint height)
{
    WidgetNativeFrame::applyOrPost<ZephrinViewport> (env, object, [width, height] (ZephrinViewport& viewport)
    {
        // Negative sizes become 0, so -5 by 40 is applied as 0 by 40.
        viewport.content->setSize (juce::jmax (0, (int) width), juce::jmax (0, (int) height));
    });
}

jint ZephrinViewport::GetViewedWidth (JNIEnv* env, jobject object)
{
    // The unzoomed width, as given to SetViewedSize: 400 still reads 400 at a zoom of 2.
    return WidgetNativeFrame::directRead<ZephrinViewport> (env, object, (jint) 0, [] (ZephrinViewport& v) { return (jint) v.content->getWidth(); });
}

jint ZephrinViewport::GetViewedHeight (JNIEnv* env, jobject object)
{
    return WidgetNativeFrame::directRead<ZephrinViewport> (env, object, (jint) 0, [] (ZephrinViewport& v) { return (jint) v.content->getHeight(); });
}

void ZephrinViewport::SetViewedPosition (JNIEnv* env, jobject object, jint x, jint y)
{
    WidgetNativeFrame::applyOrPost<ZephrinViewport> (env, object, [x, y] (ZephrinViewport& viewport)
    {
        // JUCE limits the position to what the content's size allows, so the getters may return
        // less than was asked for.
        viewport.setViewPosition ((int) x, (int) y);
    });
}

jint ZephrinViewport::GetViewedPositionX (JNIEnv* env, jobject object)
{
    return WidgetNativeFrame::directRead<ZephrinViewport> (env, object, (jint) 0, [] (ZephrinViewport& v) { return (jint) v.getViewPositionX(); });
}

jint ZephrinViewport::GetViewedPositionY (JNIEnv* env, jobject object)
{
    return WidgetNativeFrame::directRead<ZephrinViewport> (env, object, (jint) 0, [] (ZephrinViewport& v) { return (jint) v.getViewPositionY(); });
}

void ZephrinViewport::SetShowScrollbarsIfNeeded (JNIEnv* env, jobject object, jboolean vertical, jboolean horizontal)
{
    WidgetNativeFrame::applyOrPost<ZephrinViewport> (env, object, [vertical, horizontal] (ZephrinViewport& viewport)
    {
        // The last two arguments keep scrolling possible, for instance by mouse wheel, along an
        // axis whose bar is turned off.
        viewport.setScrollBarsShown (vertical != JNI_FALSE, horizontal != JNI_FALSE, true, true);
    });
}

void ZephrinViewport::SetScrollThickness (JNIEnv* env, jobject object, jint thickness)
{
    // 0 makes JUCE's viewport go back to the look and feel's width.
    WidgetNativeFrame::applyOrPost<ZephrinViewport> (env, object, [thickness] (ZephrinViewport& viewport)
    {
        viewport.setScrollBarThickness (juce::jmax (0, (int) thickness));
    });
}

jint ZephrinViewport::GetScrollThickness (JNIEnv* env, jobject object)
{
    // Reads the width in use, so after a thickness of 0 this is the look and feel's width.
    return WidgetNativeFrame::directRead<ZephrinViewport> (env, object, (jint) 0, [] (ZephrinViewport& v) { return (jint) v.getScrollBarThickness(); });
}

jboolean ZephrinViewport::CanScrollVertically (JNIEnv* env, jobject object)
{
    return WidgetNativeFrame::directRead<ZephrinViewport> (env, object, (jboolean) JNI_FALSE, [] (ZephrinViewport& v)
    {
        return (jboolean) (v.ContentOutsideVertically() ? JNI_TRUE : JNI_FALSE);
    });
}

jboolean ZephrinViewport::CanScrollHorizontally (JNIEnv* env, jobject object)
{
    return WidgetNativeFrame::directRead<ZephrinViewport> (env, object, (jboolean) JNI_FALSE, [] (ZephrinViewport& v)
    {
        return (jboolean) (v.ContentOutsideHorizontally() ? JNI_TRUE : JNI_FALSE);
    });
}

void ZephrinViewport::SetScrollSingleStep (JNIEnv* env, jobject object, jint horizontalStep, jint verticalStep)
{
    WidgetNativeFrame::applyOrPost<ZephrinViewport> (env, object, [horizontalStep, verticalStep] (ZephrinViewport& viewport)
    {
        // Horizontal comes first here, while SetShowScrollbarsIfNeeded takes vertical first.
        viewport.setSingleStepSizes ((int) horizontalStep, (int) verticalStep);
    });
}

void ZephrinViewport::SetZoom (JNIEnv* env, jobject object, jfloat zoom)
{
    WidgetNativeFrame::applyOrPost<ZephrinViewport> (env, object, [zoom] (ZephrinViewport& viewport)
    {
        // The result is dropped: Java is not told of a refused zoom, and the old one stays.
        viewport.SetZoomFactors (zoom, zoom);
    });
}

void ZephrinViewport::SetVerticalZoom (JNIEnv* env, jobject object, jfloat zoom)
{
    WidgetNativeFrame::applyOrPost<ZephrinViewport> (env, object, [zoom] (ZephrinViewport& viewport)
    {
        // The other axis is read inside the lambda, when the change is applied, so a horizontal
        // zoom set just before is not overwritten by an older value.
        viewport.SetZoomFactors (viewport.horizontalZoom, zoom);
    });
}

void ZephrinViewport::SetHorizontalZoom (JNIEnv* env, jobject object, jfloat zoom)
{
    WidgetNativeFrame::applyOrPost<ZephrinViewport> (env, object, [zoom] (ZephrinViewport& viewport)
    {
        viewport.SetZoomFactors (zoom, viewport.verticalZoom);
    });
}

jfloat ZephrinViewport::GetVerticalZoom (JNIEnv* env, jobject object)
{
    // The fallback 0 is a zoom SetZoomFactors refuses, so it cannot be confused with one it has
    // set.
    return WidgetNativeFrame::directRead<ZephrinViewport> (env, object, 0.0f, [] (ZephrinViewport& v) { return v.verticalZoom; });
}

jfloat ZephrinViewport::GetHorizontalZoom (JNIEnv* env, jobject object)
{
    return WidgetNativeFrame::directRead<ZephrinViewport> (env, object, 0.0f, [] (ZephrinViewport& v) { return v.horizontalZoom; });
}

void ZephrinViewport::SetBackgroundColor (JNIEnv* env, jobject object, jint red, jint green, jint blue)
{
    WidgetNativeFrame::applyOrPost<ZephrinViewport> (env, object, [colour = opaque (red, green, blue)] (ZephrinViewport& viewport)
    {
        viewport.content->colour = colour;
        // Assigning the colour field does not redraw anything by itself.
        viewport.content->repaint();
    });
}

void ZephrinViewport::SetScrollBackColor (JNIEnv* env, jobject object, jint red, jint green, jint blue)
{
    WidgetNativeFrame::applyOrPost<ZephrinViewport> (env, object, [colour = opaque (red, green, blue)] (ZephrinViewport& viewport)
    {
        // Set on the bars themselves, the colour takes precedence over the look and feel's, for
        // this viewport only.
        viewport.SetScrollBarColour (juce::ScrollBar::backgroundColourId, colour);
    });
}

void ZephrinViewport::SetScrollTrackColor (JNIEnv* env, jobject object, jint red, jint green, jint blue)
{
    WidgetNativeFrame::applyOrPost<ZephrinViewport> (env, object, [colour = opaque (red, green, blue)] (ZephrinViewport& viewport)
    {
        viewport.SetScrollBarColour (juce::ScrollBar::trackColourId, colour);
    });
}

void ZephrinViewport::SetScrollThumbColor (JNIEnv* env, jobject object, jint red, jint green, jint blue)
{
    WidgetNativeFrame::applyOrPost<ZephrinViewport> (env, object, [colour = opaque (red, green, blue)] (ZephrinViewport& viewport)
    {
        viewport.SetScrollBarColour (juce::ScrollBar::thumbColourId, colour);
    });
}

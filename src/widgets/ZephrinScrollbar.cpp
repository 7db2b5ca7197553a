/*
 * Connects a JUCE scroll bar with its Java twin in both directions. Calls from Java are turned
 * into small lambdas that run against the bar and change it without notification. Moves made by
 * the user come back through the bar's own listener callback, which calls the twin's change
 * method. Mouse events are also passed to the notification handlers of the component base.
 */
#include "widgets/ZephrinScrollbar.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <cmath>

ZephrinScrollbar::ZephrinScrollbar (ZephrinObjects* objects, bool vertical, bool autoHide)
    : juce::ScrollBar (vertical),
      ZephrinComponent (objects, this)
{
    setAutoHide (autoHide);
    setLookAndFeel (&lookAndFeel);
    // The bar listens to itself, so scrollBarMoved has a single source and can ignore its first
    // argument.
    addListener (this);
}

ZephrinScrollbar::~ZephrinScrollbar()
{
    removeListener (this);
    // The look and feel is a member and is destroyed before the ScrollBar base, which must not be
    // left pointing at it.
    setLookAndFeel (nullptr);
    masterReference.clear();
}

void ZephrinScrollbar::mouseMove (const juce::MouseEvent& e)
{
    ProcessMouseMoveForNotifications (e);
}

void ZephrinScrollbar::mouseExit (const juce::MouseEvent& e)
{
    ProcessMouseExitForNotifications (e);
}

void ZephrinScrollbar::mouseDown (const juce::MouseEvent& e)
{
    // The scroll bar handles the press first, then the notification goes out; drag and release
    // keep the same order.
    juce::ScrollBar::mouseDown (e);
    ProcessMouseDownForNotifications (e);
}

void ZephrinScrollbar::mouseDrag (const juce::MouseEvent& e)
{
    juce::ScrollBar::mouseDrag (e);
    // A drag is reported as a move, through the same handler as mouseMove.
    ProcessMouseMoveForNotifications (e);
}

void ZephrinScrollbar::mouseUp (const juce::MouseEvent& e)
{
    juce::ScrollBar::mouseUp (e);
    ProcessMouseUpForNotifications (e);
}

void ZephrinScrollbar::mouseDoubleClick (const juce::MouseEvent& e)
{
    ProcessMouseDoubleClickForNotifications (e);
}

void ZephrinScrollbar::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    // Java receives whole positions, cut towards zero: 12.9 arrives as 12 and -3.7 as -3. Without
    // a method id nothing is called.
    if (onChangeMethod != nullptr && JavaCallsAllowed())
        JavaEngine::mEngine->Call (javaTwin, onChangeMethod, (jint) std::trunc (newRangeStart));
}

void ZephrinScrollbar::SetRangeLimits (int minimum, int maximum)
{
    // A maximum below the minimum is raised to it, so 10 and 4 give the empty range 10 to 10
    // rather than a reversed one.
    setRangeLimits (minimum, juce::jmax (minimum, maximum), juce::dontSendNotification);
}

void ZephrinScrollbar::SetThumbLength (int size)
{
    // The length is in range units, not pixels: 25 in a range of 0 to 100 is a quarter of the
    // track. JUCE fits the result into the limits, so a start of 90 slides back to 75. A length
    // beyond the limits is cut to them, hence limits should be set before the thumb.
    setCurrentRange (getCurrentRangeStart(), juce::jmax (0, size), juce::dontSendNotification);
}

void ZephrinScrollbar::ScrollToPosition (int position)
{
    setCurrentRangeStart (position, juce::dontSendNotification);
}

//==============================================================================
jlong ZephrinScrollbar::CreateScrollbarGUIObject (JNIEnv* env, jobject object, jlong moduleID, jboolean vertical, jboolean autoHide)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    return WidgetNativeFrame::create (env, object, objects, moduleID, [env, object, objects, vertical, autoHide]
    {
        auto bar = std::make_unique<ZephrinScrollbar> (objects, vertical != JNI_FALSE, autoHide != JNI_FALSE);
        // Uses env and object, which are valid only on the calling thread during this native call,
        // so this lambda must not be kept for later.
        bar->onChangeMethod = JavaCallIds::idsOfObject<JavaCalls::ScrollbarCallbacks> (env, object).onChange;
        return bar;
    });
}

void ZephrinScrollbar::SetRange (JNIEnv* env, jobject object, jint minimum, jint maximum)
{
    // Captures plain numbers and no JNI handles, so the change does not depend on the native call
    // still being in progress. The setters below do the same.
    WidgetNativeFrame::applyOrPost<ZephrinScrollbar> (env, object, [minimum, maximum] (ZephrinScrollbar& bar)
    {
        bar.SetRangeLimits ((int) minimum, (int) maximum);
    });
}

void ZephrinScrollbar::SetThumbSize (JNIEnv* env, jobject object, jint size)
{
    WidgetNativeFrame::applyOrPost<ZephrinScrollbar> (env, object, [size] (ZephrinScrollbar& bar)
    {
        bar.SetThumbLength ((int) size);
    });
}

void ZephrinScrollbar::SetSingleStepSize (JNIEnv* env, jobject object, jint step)
{
    WidgetNativeFrame::applyOrPost<ZephrinScrollbar> (env, object, [step] (ZephrinScrollbar& bar)
    {
        bar.setSingleStepSize ((double) step);
    });
}

void ZephrinScrollbar::ScrollTo (JNIEnv* env, jobject object, jint position)
{
    WidgetNativeFrame::applyOrPost<ZephrinScrollbar> (env, object, [position] (ZephrinScrollbar& bar)
    {
        bar.ScrollToPosition ((int) position);
    });
}

void ZephrinScrollbar::SetThumbColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha)
{
    const juce::Colour colour (WidgetNativeArgs::colour (red, green, blue, alpha));
    WidgetNativeFrame::applyOrPost<ZephrinScrollbar> (env, object, [colour] (ZephrinScrollbar& bar)
    {
        // Set on the bar's own look and feel, so other scroll bars keep their colours.
        bar.lookAndFeel.setColour (juce::ScrollBar::thumbColourId, colour);
    });
}

void ZephrinScrollbar::SetBackgroundColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha)
{
    const juce::Colour colour (WidgetNativeArgs::colour (red, green, blue, alpha));
    WidgetNativeFrame::applyOrPost<ZephrinScrollbar> (env, object, [colour] (ZephrinScrollbar& bar)
    {
        bar.lookAndFeel.setColour (juce::ScrollBar::backgroundColourId, colour);
    });
}

void ZephrinScrollbar::SetThumbCornerSize (JNIEnv* env, jobject object, jdouble size)
{
    WidgetNativeFrame::applyOrPost<ZephrinScrollbar> (env, object, [size] (ZephrinScrollbar& bar)
    {
        // NaN, infinite, zero and negative sizes all become 0, so -2.5 gives square corners.
        bar.lookAndFeel.thumbCornerSize = std::isfinite (size) && size > 0.0 ? (float) size : 0.0f;
    });
}

#pragma once

#include "widgets/ZephrinComponent.h"
#include "widgets/ZephrinScrollbarLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

/** A stand-alone scroll bar on a module panel over an integer range. Java sets its range, thumb,
    step, position and colours without being told back; a move by the user reaches the twin's
    OnChange with the new start. */
class ZephrinScrollbar : public juce::ScrollBar,
                         public ZephrinComponent,
                         public juce::ScrollBar::Listener
{
public:
    /** autoHide false keeps the bar shown over its full range too. */
    ZephrinScrollbar (ZephrinObjects* objects, bool vertical, bool autoHide);
    ~ZephrinScrollbar() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    juce::String WantsSkinType() override          { return "scrollbar"; }
    bool NeedsMouseEvents() const override          { return true; }

    // Changes made for Java; none is reported back to it. Message thread.
    void SetRangeLimits (int minimum, int maximum);
    void SetThumbLength (int size);
    void ScrollToPosition (int position);

    // The natives of zephrin/core/ZephrinScrollbar; any thread.
    static jlong CreateScrollbarGUIObject (JNIEnv* env, jobject object, jlong moduleID, jboolean vertical, jboolean autoHide);
    static void SetRange (JNIEnv* env, jobject object, jint minimum, jint maximum);
    static void SetThumbSize (JNIEnv* env, jobject object, jint size);
    static void SetSingleStepSize (JNIEnv* env, jobject object, jint step);
    static void ScrollTo (JNIEnv* env, jobject object, jint position);
    static void SetThumbColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha);
    static void SetBackgroundColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha);
    static void SetThumbCornerSize (JNIEnv* env, jobject object, jdouble size);

    jmethodID onChangeMethod = nullptr;
    ZephrinScrollbarLookAndFeel lookAndFeel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinScrollbar)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinScrollbar)
};

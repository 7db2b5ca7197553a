#pragma once

#include "store/ColorComponent.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

#include <memory>

/** A scrolling, zoomable window inside a module panel. Java moves widgets of its instance into
    the scrolled area (a one-colour content), sizes and scrolls it and zooms it along each axis.
    The added widgets stay listed with their modules, which destroy them. */
class ZephrinViewport : public juce::Viewport,
                        public ZephrinComponent
{
public:
    explicit ZephrinViewport (ZephrinObjects* objects);
    ~ZephrinViewport() override;

    /** Scales the content by the two zooms; false, changing nothing, unless both are finite and
        above 0 (a singular transform cannot be inverted). Message thread. */
    bool SetZoomFactors (float horizontal, float vertical);

    /** Whether the component may go into the content: neither this viewport nor one of its
        ancestors, or the tree would become a cycle. */
    bool CanHold (const juce::Component& component) const;

    /** The content's unzoomed bounds reach outside the viewport along that axis. */
    bool ContentOutsideVertically() const;
    bool ContentOutsideHorizontally() const;

    /** Sets the colour id on both scroll bars. */
    void SetScrollBarColour (int colourId, juce::Colour colour);

    // The natives of zephrin/core/ZephrinViewport; any thread.
    static jlong CreateViewportGUIObject (JNIEnv* env, jobject object, jlong moduleID);
    static jboolean AddZephrinComponent (JNIEnv* env, jobject object, jobject component, jint x, jint y);
    static void RemoveZephrinComponent (JNIEnv* env, jobject object, jobject component);
    static jint NumZephrinComponents (JNIEnv* env, jobject object);
    static jobject GetZephrinComponent (JNIEnv* env, jobject object, jint index);
    static void SetViewedSize (JNIEnv* env, jobject object, jint width, jint height);
    static jint GetViewedWidth (JNIEnv* env, jobject object);
    static jint GetViewedHeight (JNIEnv* env, jobject object);
    static void SetViewedPosition (JNIEnv* env, jobject object, jint x, jint y);
    static jint GetViewedPositionX (JNIEnv* env, jobject object);
    static jint GetViewedPositionY (JNIEnv* env, jobject object);
    static void SetShowScrollbarsIfNeeded (JNIEnv* env, jobject object, jboolean vertical, jboolean horizontal);
    static void SetScrollThickness (JNIEnv* env, jobject object, jint thickness);
    static jint GetScrollThickness (JNIEnv* env, jobject object);
    static jboolean CanScrollVertically (JNIEnv* env, jobject object);
    static jboolean CanScrollHorizontally (JNIEnv* env, jobject object);
    static void SetScrollSingleStep (JNIEnv* env, jobject object, jint horizontalStep, jint verticalStep);
    static void SetZoom (JNIEnv* env, jobject object, jfloat zoom);
    static void SetVerticalZoom (JNIEnv* env, jobject object, jfloat zoom);
    static void SetHorizontalZoom (JNIEnv* env, jobject object, jfloat zoom);
    static jfloat GetVerticalZoom (JNIEnv* env, jobject object);
    static jfloat GetHorizontalZoom (JNIEnv* env, jobject object);
    static void SetBackgroundColor (JNIEnv* env, jobject object, jint red, jint green, jint blue);
    static void SetScrollBackColor (JNIEnv* env, jobject object, jint red, jint green, jint blue);
    static void SetScrollTrackColor (JNIEnv* env, jobject object, jint red, jint green, jint blue);
    static void SetScrollThumbColor (JNIEnv* env, jobject object, jint red, jint green, jint blue);

    std::unique_ptr<ColorComponent> content;
    float horizontalZoom = 1.0f;
    float verticalZoom = 1.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinViewport)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinViewport)
};

#pragma once

#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

#include <vector>

/** A panel surface whose pixels the Java module computes: each paint asks the twin's
    GetPixelDataRect to fill a Java int array (red, green, blue, alpha per pixel) for exactly the
    dirty region, converts it into the backing image and draws that. High density doubles the
    backing image's resolution and draws it at half scale. */
class ZephrinCanvas : public juce::ImageComponent,
                      public ZephrinComponent
{
public:
    ZephrinCanvas (ZephrinObjects* objects, int width, int height);
    ~ZephrinCanvas() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent&) override  {}
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    /** The rack scrolls over a canvas: the wheel goes to the rack's viewport, when there is one. */
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    void ZMSet_Position (int x, int y) override;
    void ZMSet_Size (int w, int h) override;

    /** Rebuilds the backing image and the Java buffer at the current size (doubled with high
        density) unless on equals the current density and force is false; then sets the scale.
        Message thread. */
    void SetIsHighDensity (bool on, bool force);

    /** The premultiplied ARGB pixel of channel values 0 to 255 (others are clamped): each colour
        becomes a x c / 255 rounded, so opaque pixels keep their exact colours. */
    static juce::uint32 premultiplied (jint red, jint green, jint blue, jint alpha);

    /** True when a canvas of that size fits the picture cap (four ints per pixel then fit too). */
    static bool acceptableSize (int width, int height);

    static jlong CreateImageGUIObject (JNIEnv* env, jobject object, jlong moduleID, jint width, jint height);
    static void Invalidate (JNIEnv* env, jobject object);
    static void InvalidateRect (JNIEnv* env, jobject object, jint x, jint y, jint width, jint height);
    static void SetHighDensity (JNIEnv* env, jobject object, jboolean highDensity);

    juce::Image backingImage;
    jmethodID pixelRectMethod = nullptr;
    int bufferWidth = 0;
    int bufferHeight = 0;
    bool highDensity = false;
    /** A global reference to the Java int array, or null when it could not be made. */
    jintArray pixelBuffer = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinCanvas)

private:
    void makeBackingImage (int width, int height);
    void releaseBuffer();
    void copyRegion (JNIEnv* env, juce::Rectangle<int> region);

    /** The region's ints, read from the Java array; sized once per canvas size. */
    std::vector<jint> transfer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinCanvas)
};

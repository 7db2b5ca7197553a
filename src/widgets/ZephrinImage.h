#pragma once

#include "ui/foundation/StateImage.h"
#include "widgets/JavaMouseComponent.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

/** A picture, or an animation of frames, on a module panel. Frames come from the skin, from the
    module's image resources or from bytes handed over by Java; GIF data gives one frame per
    decoded image. Only the normal state of each frame is used. */
class ZephrinImage : public JavaMouseComponent,
                     public ZephrinComponent,
                     public juce::SettableTooltipClient,
                     public juce::Timer
{
public:
    enum Mode
    {
        forward = 0,
        backward = 1,
        pingPongForward = 2,
        pingPongBackward = 3
    };

    ZephrinImage (ZephrinObjects* objects, bool animation);
    ~ZephrinImage() override;

    /** Wheel movements over a picture are not passed on to its parent. */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override  {}
    void paint (juce::Graphics& g) override;

    void OnLoadSkin (SkinObj& skin) override;
    juce::String WantsSkinType() override  { return isAnimation ? "animation" : "image"; }
    void GetResourcesUsed (juce::Array<ZephResource*>& list) override;
    juce::String getTooltip() override  { return GetTooltipText(); }

    /** Advances the animation by one frame according to the mode. Message thread. */
    void timerCallback() override;

    /** Replaces every frame by those of the resource. */
    void SetImage (const juce::Uuid& resourceId);
    /** Appends the frames of a module image resource (GIF, SVG or bitmap). */
    void AddImage (const juce::Uuid& resourceId);
    /** Appends the frames of bytes from Java (GIF or bitmap) and repaints. */
    void AddImage (const juce::MemoryBlock& bytes);

    void StartAnimationNow (int newMode, bool shouldLoop, int intervalMs, int start);
    void AnimateNow (bool shouldLoop);
    void SetSpeed (int intervalMs, bool now);
    void ShowFrame (int index);
    void ClearFrames();

    static jlong CreateImageGUIObject (JNIEnv* env, jobject object, jlong moduleID, jboolean isAnimation);
    static void SetCurrentImage (JNIEnv* env, jobject object, jstring name);
    static void AddNewImage (JNIEnv* env, jobject object, jstring name);
    static void StartAnimation (JNIEnv* env, jobject object, jobject mode, jboolean loop, jint intervalMs, jint start);
    static void _Animate (JNIEnv* env, jobject object, jboolean loop);
    static void _SetAnimateMode (JNIEnv* env, jobject object, jobject mode);
    static void SetAnimationSpeed (JNIEnv* env, jobject object, jint intervalMs, jboolean now);
    static jint GetNumberOfFrames (JNIEnv* env, jobject object);
    static void SetCurrentFrame (JNIEnv* env, jobject object, jint frame);
    static jint GetCurrentFrame (JNIEnv* env, jobject object);
    static void _AddImageFromMemory (JNIEnv* env, jobject object, jbyteArray bytes);
    static void _Clear (JNIEnv* env, jobject object);

    juce::OwnedArray<StateImage> frames;
    const bool isAnimation;
    int currentFrame = 0;
    int step = 1;
    int mode = forward;
    bool loop = false;
    bool speedChangePending = false;
    int pendingInterval = 0;
    int interval = 15;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinImage)

private:
    /** Frames of data: GIF through the decoder, SVG (when allowed) as a drawing, else a bitmap
        decoded without JUCE's image cache (the bytes are short-lived copies). */
    void addFrames (const void* data, size_t size, const juce::Uuid& resourceId, bool allowSvg);
    std::unique_ptr<StateImage> frameOf (const juce::Image& image);
    void restartTimer (int intervalMs);
    /** Replaces the frames by, or appends, the module image resource of that name; a null
        name does nothing. */
    static void imageByName (JNIEnv* env, jobject object, jstring name, bool replace);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinImage)
};

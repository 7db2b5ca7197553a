/*
 * Shows a still picture or a timer-driven animation from a list of StateImage frames. Frames
 * arrive from a skin, a module resource or raw bytes, and the latter two share addFrames, which
 * picks the decoder. The native calls turn their Java arguments into plain values and pass a
 * lambda to WidgetNativeFrame, which applies it to the widget. The timer moves currentFrame
 * according to mode, loop and step, and paint draws that frame. The frame list can shrink or empty
 * while currentFrame keeps its value, so paint checks the index before using it.
 */
#include "widgets/ZephrinImage.h"

#include "ui/foundation/GifDecoder.h"
#include "ui/foundation/PictureBytes.h"
#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/SVNCache.h"
#include "ui/foundation/ZephResource.h"
#include "ui/foundation/ZephrinOpenGLImageRegistry.h"
#include "widgets/ModulePanel.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

ZephrinImage::ZephrinImage (ZephrinObjects* objects, bool animation)
    : ZephrinComponent (objects, this), isAnimation (animation)
{
    setInterceptsMouseClicks (false, false);
}

ZephrinImage::~ZephrinImage()
{
    // The frames were built with a pointer to this component, so they are destroyed while it is
    // still whole.
    frames.clear();
    masterReference.clear();
    stopTimer();
}

void ZephrinImage::paint (juce::Graphics& g)
{
    // A still picture shows frame 0 whatever currentFrame says, even if several images were
    // appended. The range check below also covers an empty list and a currentFrame of -1, drawing
    // nothing in both cases.
    const int shown = isAnimation ? currentFrame : 0;

    if (juce::isPositiveAndBelow (shown, frames.size()))
        frames[shown]->Paint (g, StateImage::normal);
}

void ZephrinImage::OnLoadSkin (SkinObj& loaded)
{
    frames.clear();

    if (! isAnimation)
    {
        auto frame = std::make_unique<StateImage> (this, juce::String());
        frame->Load (loaded, "image", false);
        frames.add (frame.release());
        return;
    }

    // Sections are read as frame0, frame1 and so on until one is missing, so a gap ends the
    // animation: with frame0, frame1 and frame3 in the skin, two frames are loaded.
    for (int n = 0;; ++n)
    {
        const auto section = "frame" + juce::String (n);

        if (loaded.GetSectionIndex (section) < 0)
            break;

        auto frame = std::make_unique<StateImage> (this, juce::String());
        frame->Load (loaded, section, false);
        frames.add (frame.release());
    }
}

void ZephrinImage::GetResourcesUsed (juce::Array<ZephResource*>& list)
{
    for (auto* frame : frames)
    {
        const auto& id = frame->mainSlots[StateImage::normal].resourceId;

        // Frames without a resource behind them, such as those made from Java bytes, carry a null
        // id and are passed over. In a multi-frame GIF the first frame alone has the id, which is
        // enough to list the resource.
        if (! id.isNull())
            if (auto* resource = ResourceManager::FindResource (id, false))
                list.addIfNotAlreadyThere (resource);
    }

    skin.GetResourcesUsed (list);
}

// Wraps a decoded image as the normal state of a new frame. An invalid image still yields a frame,
// but an empty one, so a failed bitmap decode adds to the frame count and draws no picture.
std::unique_ptr<StateImage> ZephrinImage::frameOf (const juce::Image& image)
{
    auto frame = std::make_unique<StateImage> (this, juce::String());
    auto& slot = frame->mainSlots[StateImage::normal];
    frame->ClearState (&slot);

    if (image.isValid())
    {
        // Copying a juce::Image shares its pixels, so this is cheap. The bitmap must be in the
        // slot before the registration below, which is given the address of the stored object.
        slot.bitmap = std::make_unique<juce::Image> (image);
        slot.isBitmap = true;
        slot.present = true;
        frame->hasMain = true;
        frame->mainBounds = image.getBounds();
        ZEPHGL_CREATE_IMG (zephrinObjects, slot.bitmap.get());
    }

    return frame;
}

// Appends one frame per GIF image, or a single frame for SVG or bitmap data. A non-null resourceId
// comes with a use reference that has to end up in exactly one place: the first new frame, or back
// at the ResourceManager if decoding gave no frame. With 4 frames present, a GIF of 3 fills
// indices 4 to 6 and index 4 gets the id.
void ZephrinImage::addFrames (const void* data, size_t size, const juce::Uuid& resourceId, bool allowSvg)
{
    const auto firstNew = frames.size();

    if (GifDecoder::IsGif (data, size))
    {
        for (auto& image : PictureBytes::DecodeAll (data, size))
            frames.add (frameOf (image).release());
    }
    else if (allowSvg && IsSVG (data, (int) size))
    {
        auto frame = std::make_unique<StateImage> (this, juce::String());
        frame->LoadImageDataToState (data, (int) size, StateImage::normal);
        frames.add (frame.release());
    }
    else
    {
        frames.add (frameOf (PictureBytes::Decode (data, size)).release());
    }

    // The first new frame holds the resource's use reference; the caller took it.
    if (! resourceId.isNull() && frames.size() > firstNew)
        frames[firstNew]->mainSlots[StateImage::normal].resourceId = resourceId;
    else if (! resourceId.isNull())
        ResourceManager::UnloadResource (resourceId);
}

void ZephrinImage::SetImage (const juce::Uuid& resourceId)
{
    // The old frames go before the new id is looked at, so a null or unknown id leaves the widget
    // empty.
    frames.clear();
    AddImage (resourceId);
}

void ZephrinImage::AddImage (const juce::Uuid& resourceId)
{
    if (resourceId.isNull())
        return;

    // Passing true takes the use reference that addFrames then stores or gives back.
    // GetResourcesUsed passes false, as it merely lists resources.
    auto* resource = ResourceManager::FindResource (resourceId, true);

    if (resource == nullptr)
        return;

    // Decoding works on a private copy, so its pointer and size stay valid whatever happens to the
    // resource's own data meanwhile.
    const juce::MemoryBlock copy (resource->data);
    addFrames (copy.getData(), copy.getSize(), resourceId, true);
}

void ZephrinImage::AddImage (const juce::MemoryBlock& bytes)
{
    addFrames (bytes.getData(), bytes.getSize(), juce::Uuid::null(), false);
    repaint();
}

void ZephrinImage::restartTimer (int intervalMs)
{
    stopTimer();
    startTimer (intervalMs);
}

// Starts from a chosen frame. A start past the end becomes the last frame, and a negative one
// means the natural beginning of the mode. With 8 frames, 20 becomes 7, while -1 becomes 0 for the
// forward modes and 7 for the backward ones. intervalMs applies to this timer run and is not
// stored in interval, which AnimateNow uses.
void ZephrinImage::StartAnimationNow (int newMode, bool shouldLoop, int intervalMs, int start)
{
    const int count = frames.size();

    if (count <= start)
        start = count - 1;

    mode = newMode;
    loop = shouldLoop;

    if (mode == backward || mode == pingPongBackward)
    {
        step = -1;

        if (start < 0)
            start = count - 1;
    }
    else if (mode == forward || mode == pingPongForward)
    {
        step = 1;

        if (start < 0)
            start = 0;
    }

    currentFrame = start;
    restartTimer (intervalMs);
    thread_safe_repaint ({}, false);
}

void ZephrinImage::AnimateNow (bool shouldLoop)
{
    // Continues from the present currentFrame, mode and step, using the stored interval; nothing
    // is rewound.
    loop = shouldLoop;
    restartTimer (interval);
    thread_safe_repaint ({}, false);
}

void ZephrinImage::SetSpeed (int intervalMs, bool now)
{
    interval = intervalMs;

    if (now)
    {
        speedChangePending = false;

        if (isTimerRunning())
            restartTimer (interval);
    }
    else
    {
        // The running timer period is left to finish, and the next timerCallback switches over. A
        // second call before that tick replaces the pending value, so the last one wins.
        speedChangePending = true;
        pendingInterval = intervalMs;
    }
}

void ZephrinImage::ShowFrame (int index)
{
    // The inner jmin limits to the last frame and the outer jmax then lifts negatives to 0, so
    // this order also turns the -1 of an empty list into 0. With 5 frames, 9 gives 4 and -3 gives
    // 0.
    currentFrame = juce::jmax (0, juce::jmin (index, frames.size() - 1));
    repaint();
}

void ZephrinImage::ClearFrames()
{
    frames.clear();
}

void ZephrinImage::timerCallback()
{
    if (speedChangePending)
    {
        interval = pendingInterval;

        if (isTimerRunning())
            restartTimer (interval);

        speedChangePending = false;
    }

    // This can be 0 if the frames were cleared while the timer runs. The arithmetic below may then
    // leave currentFrame at -1, which paint ignores.
    const int n = frames.size();

    switch (mode)
    {
        case forward:
            if (++currentFrame >= n)
            {
                currentFrame = loop ? 0 : n - 1;

                if (! loop)
                    stopTimer();
            }
            break;

        case backward:
            // The test sees the value before the decrement, so frame 0 is shown for a full tick
            // before wrapping: 3 looping frames run 2, 1, 0, 2. Without loop the animation rests
            // on frame 0.
            if (currentFrame-- <= 0)
            {
                currentFrame = loop ? n - 1 : 0;

                if (! loop)
                    stopTimer();
            }
            break;

        case pingPongForward:
            // The turn at the far end happens with or without loop; loop matters on the return to
            // 0. Overshooting is pulled back to the end frame, so end frames last two ticks: 3
            // looping frames run 0, 1, 2, 2, 1, 0, 0, 1.
            currentFrame += step;

            if (currentFrame >= n)
            {
                step = -step;
                currentFrame = n - 1;
            }
            else if (currentFrame < 0)
            {
                currentFrame = 0;

                if (loop)
                    step = -step;
                else
                    stopTimer();
            }
            break;

        case pingPongBackward:
            currentFrame += step;

            if (currentFrame < 0)
            {
                step = -step;
                currentFrame = 0;
            }
            else if (currentFrame >= n)
            {
                // The direction is flipped even when the run ends here, so a later AnimateNow
                // moves down again from the last frame.
                step = -step;
                currentFrame = n - 1;

                if (! loop)
                    stopTimer();
            }
            break;

        default:
            break;
    }

    if (isShowing())
        repaint();
}

//==============================================================================
jlong ZephrinImage::CreateImageGUIObject (JNIEnv* env, jobject object, jlong moduleID, jboolean isAnimation)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    return WidgetNativeFrame::create (env, object, objects, moduleID, [objects, isAnimation]
    {
        return std::make_unique<ZephrinImage> (objects, isAnimation != JNI_FALSE);
    });
}

void ZephrinImage::imageByName (JNIEnv* env, jobject object, jstring name, bool replace)
{
    if (name == nullptr)
        return;

    // The name is converted in the capture, on the calling thread, because a JNI local reference
    // is not valid on another thread. The lookup waits for the lambda, where the panel can be
    // reached. With no panel the id is null: replacing then empties the widget, and appending does
    // nothing.
    WidgetNativeFrame::applyOrPost<ZephrinImage> (env, object, [text = WidgetNativeArgs::text (env, name), replace] (ZephrinImage& image)
    {
        auto* panel = image.module.get();
        const auto id = panel != nullptr ? panel->GetRezID (text, "image") : juce::Uuid::null();

        if (replace)
            image.SetImage (id);
        else
            image.AddImage (id);
    });
}

void ZephrinImage::SetCurrentImage (JNIEnv* env, jobject object, jstring name)
{
    imageByName (env, object, name, true);
}

void ZephrinImage::AddNewImage (JNIEnv* env, jobject object, jstring name)
{
    imageByName (env, object, name, false);
}

void ZephrinImage::StartAnimation (JNIEnv* env, jobject object, jobject mode, jboolean loop, jint intervalMs, jint start)
{
    WidgetNativeFrame::applyOrPost<ZephrinImage> (env, object,
        [m = WidgetNativeArgs::ordinal (env, mode), l = loop != JNI_FALSE, intervalMs, start] (ZephrinImage& image)
    {
        image.StartAnimationNow (m, l, (int) intervalMs, (int) start);
    });
}

void ZephrinImage::_Animate (JNIEnv* env, jobject object, jboolean loop)
{
    WidgetNativeFrame::applyOrPost<ZephrinImage> (env, object, [l = loop != JNI_FALSE] (ZephrinImage& image)
    {
        image.AnimateNow (l);
    });
}

void ZephrinImage::_SetAnimateMode (JNIEnv* env, jobject object, jobject mode)
{
    WidgetNativeFrame::applyOrPost<ZephrinImage> (env, object, [m = WidgetNativeArgs::ordinal (env, mode)] (ZephrinImage& image)
    {
        image.mode = m;
    });
}

void ZephrinImage::SetAnimationSpeed (JNIEnv* env, jobject object, jint intervalMs, jboolean now)
{
    WidgetNativeFrame::applyOrPost<ZephrinImage> (env, object, [intervalMs, n = now != JNI_FALSE] (ZephrinImage& image)
    {
        image.SetSpeed ((int) intervalMs, n);
    });
}

jint ZephrinImage::GetNumberOfFrames (JNIEnv* env, jobject object)
{
    return WidgetNativeFrame::directRead<ZephrinImage> (env, object, (jint) 0, [] (ZephrinImage& image) { return (jint) image.frames.size(); });
}

void ZephrinImage::SetCurrentFrame (JNIEnv* env, jobject object, jint frame)
{
    WidgetNativeFrame::applyOrPost<ZephrinImage> (env, object, [frame] (ZephrinImage& image)
    {
        image.ShowFrame ((int) frame);
    });
}

jint ZephrinImage::GetCurrentFrame (JNIEnv* env, jobject object)
{
    return WidgetNativeFrame::directRead<ZephrinImage> (env, object, (jint) 0, [] (ZephrinImage& image) { return (jint) image.currentFrame; });
}

void ZephrinImage::_AddImageFromMemory (JNIEnv* env, jobject object, jbyteArray bytes)
{
    if (env == nullptr || bytes == nullptr)
        return;

    const auto length = env->GetArrayLength (bytes);

    if (length <= 0)
        return;

    juce::MemoryBlock block ((size_t) length);
    // The bytes are copied out of the Java array here, and the lambda owns its own copy of the
    // block, so it holds no JNI reference.
    env->GetByteArrayRegion (bytes, 0, length, static_cast<jbyte*> (block.getData()));

    WidgetNativeFrame::applyOrPost<ZephrinImage> (env, object, [block] (ZephrinImage& image)
    {
        image.AddImage (block);
    });
}

void ZephrinImage::_Clear (JNIEnv* env, jobject object)
{
    WidgetNativeFrame::applyOrPost<ZephrinImage> (env, object, [] (ZephrinImage& image)
    {
        image.ClearFrames();
    });
}

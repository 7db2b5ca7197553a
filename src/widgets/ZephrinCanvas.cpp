/*
 * Builds an ARGB image and a Java int array together whenever size or density changes, has the
 * twin fill the array during paint, and turns the dirty part of it into image pixels.
 * makeBackingImage is where image, array, row scratch and recorded sizes are made together, and a
 * refused size leaves them all empty. Mouse events go to the base class's notification methods.
 * The static natives find the widget through its Java object and then repaint it or change its
 * density.
 */
#include "widgets/ZephrinCanvas.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/ZephrinConstants.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

namespace
{
JNIEnv* engineEnvironment()
{
    return JavaEngine::mEngine != nullptr ? JavaEngine::mEngine->GetJNIEnv() : nullptr;
}

// Clamped, not cut to eight bits: 300 becomes 255 and -5 becomes 0 instead of wrapping to an
// unrelated shade.
juce::uint8 channel (jint value)
{
    return (juce::uint8) juce::jlimit (0, 255, (int) value);
}

/** a x c / 255, rounded to the nearest: exact for a = 255. */
juce::uint8 scaled (int alpha, int value)
{
    // Adding 127 before the division does the rounding: alpha 128 and value 127 give 16383 / 255 =
    // 64, where plain division would give 63.
    return (juce::uint8) ((alpha * value + 127) / 255);
}
}

ZephrinCanvas::ZephrinCanvas (ZephrinObjects* objects, int width, int height)
    : ZephrinComponent (objects, this)
{
    wantsMouseNotifications = true;
    setInterceptsMouseClicks (true, true);
    // The bounds come first because SetIsHighDensity sizes the image from them; force is needed
    // there since highDensity already starts as false.
    setBounds (0, 0, width, height);
    SetIsHighDensity (false, true);
}

ZephrinCanvas::~ZephrinCanvas()
{
    masterReference.clear();
    setImage ({});
    releaseBuffer();
}

bool ZephrinCanvas::acceptableSize (int width, int height)
{
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the cap.
    return width > 0 && height > 0 && (juce::int64) width * height <= MAX_PICTURE_PIXELS;
}

juce::uint32 ZephrinCanvas::premultiplied (jint red, jint green, jint blue, jint alpha)
{
    const int a = channel (alpha);
    // Red 200, green 100, blue 0 at alpha 128 become 100, 50 and 0, packed as 0x80643200.
    return (juce::uint32) a << 24 | (juce::uint32) scaled (a, channel (red)) << 16
         | (juce::uint32) scaled (a, channel (green)) << 8 | scaled (a, channel (blue));
}

void ZephrinCanvas::releaseBuffer()
{
    if (pixelBuffer == nullptr)
        return;

    if (auto* env = engineEnvironment())
        env->DeleteGlobalRef (pixelBuffer);

    pixelBuffer = nullptr;
}

void ZephrinCanvas::makeBackingImage (int width, int height)
{
    // The old image and array go first, so a refused size or a failed allocation can't leave a
    // buffer of the former size; paint skips Java while pixelBuffer is null.
    backingImage = {};
    releaseBuffer();
    bufferWidth = 0;
    bufferHeight = 0;

    // Sizes that are empty, overflow four ints per pixel or pass the cap give no image at all.
    if (acceptableSize (width, height))
    {
        backingImage = juce::Image (juce::Image::ARGB, width, height, true);
        bufferWidth = width;
        bufferHeight = height;

        if (auto* env = engineEnvironment())
        {
            JniLocalRef<jintArray> array (env, env->NewIntArray ((jsize) (width * height * 4)));

            // A failed allocation leaves an OutOfMemoryError pending: cleared, and no buffer.
            if (array)
                pixelBuffer = static_cast<jintArray> (env->NewGlobalRef (array.get()));
            else
                JavaEngine::mEngine->CheckExceptions (env);
        }
    }

    transfer.assign ((size_t) bufferWidth * 4, 0);
    // juce::Image shares its pixels between copies, so what copyRegion writes into backingImage is
    // what the ImageComponent draws.
    setImage (backingImage);
}

void ZephrinCanvas::SetIsHighDensity (bool on, bool force)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (on != highDensity || force)
    {
        const int shift = on ? 1 : 0;
        makeBackingImage (getWidth() << shift, getHeight() << shift);
        highDensity = on;
    }

    setTransform (juce::AffineTransform::scale (highDensity ? 0.5f : 1.0f));
}

void ZephrinCanvas::ZMSet_Position (int x, int y)
{
    const int k = highDensity ? 2 : 1;
    // The 0.5 transform also halves the position: a request for (30, 20) is set as (60, 40) and
    // shows at (30, 20).
    setTopLeftPosition (x * k, y * k);
}

void ZephrinCanvas::ZMSet_Size (int w, int h)
{
    // The plain size is set first because SetIsHighDensity doubles what it finds. With high
    // density, 100 x 50 gives a 200 x 100 image, then bounds of 200 x 100 that the transform shows
    // as 100 x 50.
    setBounds (getX(), getY(), w, h);
    SetIsHighDensity (highDensity, true);

    if (highDensity)
        setBounds (getX(), getY(), 2 * w, 2 * h);
}

void ZephrinCanvas::paint (juce::Graphics& g)
{
    auto* engine = JavaEngine::mEngine;

    if (pixelRectMethod != nullptr && pixelBuffer != nullptr && javaTwin != nullptr && engine != nullptr)
    {
        auto region = g.getClipBounds().getIntersection (getLocalBounds());

        if (region.isEmpty())
            region = {};

        // Right and bottom lie one past the last pixel. An empty region is passed as four zeros,
        // and nothing is copied for it.
        engine->Call (javaTwin, pixelRectMethod, pixelBuffer, (jint) region.getX(), (jint) region.getY(),
                      (jint) region.getRight(), (jint) region.getBottom());

        if (auto* env = engine->GetJNIEnv(); env != nullptr && ! region.isEmpty())
            copyRegion (env, region);
    }

    juce::ImageComponent::paint (g);
}

void ZephrinCanvas::copyRegion (JNIEnv* env, juce::Rectangle<int> region)
{
    // The Java side may have been sized differently (a density switch without a size change):
    // nothing is read past the array or written past the image.
    if (! backingImage.getBounds().contains (region))
        return;

    // The array holds only the region, packed from index 0: for a 10 x 5 region a row is 40 ints,
    // row 2 starts at 80 and 200 ints are read in all.
    const int rowInts = region.getWidth() * 4;

    if ((juce::int64) rowInts * region.getHeight() > (juce::int64) env->GetArrayLength (pixelBuffer)
        || (size_t) rowInts > transfer.size())
        return;

    juce::Image::BitmapData pixels (backingImage, region.getX(), region.getY(), region.getWidth(), region.getHeight(),
                                    juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < region.getHeight(); ++y)
    {
        env->GetIntArrayRegion (pixelBuffer, (jsize) (y * rowInts), (jsize) rowInts, transfer.data());

        if (env->ExceptionCheck())
        {
            JavaEngine::mEngine->CheckExceptions (env);
            return;
        }

        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        const auto* source = transfer.data();

        for (int x = 0; x < region.getWidth(); ++x, source += 4)
        {
            const auto argb = premultiplied (source[0], source[1], source[2], source[3]);
            line[x].setARGB ((juce::uint8) (argb >> 24), (juce::uint8) (argb >> 16), (juce::uint8) (argb >> 8), (juce::uint8) argb);
        }
    }
}

void ZephrinCanvas::mouseMove (const juce::MouseEvent& e)         { ProcessMouseMoveForNotifications (e); }
// A drag reaches Java as a move; the modifier flags sent along show which button is held.
void ZephrinCanvas::mouseDrag (const juce::MouseEvent& e)         { ProcessMouseMoveForNotifications (e); }
void ZephrinCanvas::mouseExit (const juce::MouseEvent& e)         { ProcessMouseExitForNotifications (e); }
void ZephrinCanvas::mouseDown (const juce::MouseEvent& e)         { ProcessMouseDownForNotifications (e); }
void ZephrinCanvas::mouseUp (const juce::MouseEvent& e)           { ProcessMouseUpForNotifications (e); }
void ZephrinCanvas::mouseDoubleClick (const juce::MouseEvent& e)  { ProcessMouseDoubleClickForNotifications (e); }

void ZephrinCanvas::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto* host = WidgetHost::of (zephrinObjects);

    if (auto* viewport = host != nullptr ? host->rackViewport() : nullptr)
        viewport->mouseWheelMove (e, wheel);
}

jlong ZephrinCanvas::CreateImageGUIObject (JNIEnv* env, jobject object, jlong moduleID, jint width, jint height)
{
    if (! acceptableSize (width, height))
        return 0;

    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    return WidgetNativeFrame::create (env, object, objects, moduleID, [env, object, objects, width, height]
    {
        auto canvas = std::make_unique<ZephrinCanvas> (objects, (int) width, (int) height);
        // The method ID comes from the twin's own class; while it is null, paint draws the image
        // without asking Java.
        canvas->pixelRectMethod = JavaCallIds::idsOfObject<JavaCalls::CanvasCallbacks> (env, object).getPixelDataRect;
        return canvas;
    });
}

void ZephrinCanvas::Invalidate (JNIEnv* env, jobject object)
{
    // An empty rectangle stands for the whole component in thread_safe_repaint.
    if (auto* widget = ZephrinComponent::GetComponent (env, object).get(); widget != nullptr && widget->wrappedComponent != nullptr)
        widget->thread_safe_repaint ({}, false);
}

void ZephrinCanvas::InvalidateRect (JNIEnv* env, jobject object, jint x, jint y, jint width, jint height)
{
    if (auto* widget = ZephrinComponent::GetComponent (env, object).get())
        widget->thread_safe_repaint ({ (int) x, (int) y, (int) width, (int) height }, false);
}

void ZephrinCanvas::SetHighDensity (JNIEnv* env, jobject object, jboolean highDensity)
{
    WidgetNativeFrame::applyOrPost<ZephrinCanvas> (env, object, [on = highDensity != JNI_FALSE] (ZephrinCanvas& canvas)
    {
        // Without force, setting the density it already has keeps the image and the array.
        canvas.SetIsHighDensity (on, false);
    });
}

#include "BenchInstance.h"

#include "core/JavaEngine.h"
#include "core/JavaModule.h"
#include "widgets/ZephrinCanvas.h"

#include <benchmark/benchmark.h>

#include <vector>

// A canvas paint through the Java runtime taken apart: Java filling the dirty region, the region
// read out of the Java array (row by row with GetIntArrayRegion, or the whole array through
// GetIntArrayElements, which copies it on OpenJDK), and the whole paint with the conversion. The
// pattern canvases belong to the packed test module. Then the message thread's share of eight
// canvases repainted 30 times a second.

namespace
{
enum Step
{
    javaFill,
    readByRegion,
    readByElements,
    wholePaint
};

struct PatternCanvas
{
    jobject twin = nullptr;
    ZephrinCanvas* canvas = nullptr;
};

/** A canvas of that footprint made by the module's Java side; its twin is a global reference. */
PatternCanvas makeCanvas (JavaModule& module, int width, int height, bool dense)
{
    auto* env = JavaEngine::mEngine->GetJNIEnv();
    JniLocalRef<jclass> type (env, env->GetObjectClass (module.javaObject));
    auto* make = env->GetMethodID (type.get(), "makePatternCanvas", "(II)Lzephrintest/TestModule$PatternCanvas;");
    JniLocalRef<jobject> twin (env, make != nullptr ? env->CallObjectMethod (module.javaObject, make, (jint) width, (jint) height) : nullptr);
    JavaEngine::mEngine->CheckExceptions (env);

    PatternCanvas made;

    if (twin.get() == nullptr)
        return made;

    made.twin = env->NewGlobalRef (twin.get());
    made.canvas = dynamic_cast<ZephrinCanvas*> (ZephrinComponent::GetComponent (env, made.twin).get());

    if (made.canvas != nullptr && dense)
    {
        made.canvas->SetIsHighDensity (true, false);
        made.canvas->ZMSet_Size (width, height);
    }

    return made;
}

/** The canvas itself stays with the module, which the instance deletes. */
void release (PatternCanvas& made)
{
    if (made.twin != nullptr)
        JavaEngine::mEngine->GetJNIEnv()->DeleteGlobalRef (made.twin);
}

void paintRegion (ZephrinCanvas& canvas, juce::Image& target, juce::Rectangle<int> region)
{
    juce::Graphics g (target);
    g.reduceClipRegion (region);
    canvas.paint (g);
}
}

/** Arguments: footprint width, height, high density, region side in the canvas's own pixels (0:
    the whole canvas, 1024 x 512 at high density), step. */
static void BM_CanvasPaintThroughJava (benchmark::State& state)
{
    auto* module = BenchInstance::sharedTestModule();

    if (module == nullptr)
    {
        state.SkipWithError ("the Java runtime or the test module did not start");
        return;
    }

    const bool dense = state.range (2) != 0;
    auto made = makeCanvas (*module, (int) state.range (0), (int) state.range (1), dense);

    if (made.canvas == nullptr || made.canvas->pixelBuffer == nullptr)
    {
        state.SkipWithError ("the pattern canvas was not made");
        release (made);
        return;
    }

   #if defined (__SANITIZE_ADDRESS__)
    // The address checker reports the runtime's release of its element copy as a bad free. The
    // product reads pixels by region only; this case is just the comparison.
    if ((Step) state.range (4) == readByElements)
    {
        state.SkipWithError ("reading by elements is not measured under the address checker");
        release (made);
        return;
    }
   #endif

    auto& canvas = *made.canvas;
    const auto side = (int) state.range (3);
    const auto region = side > 0 ? juce::Rectangle<int> (0, 0, side, side) : canvas.backingImage.getBounds();
    auto* env = JavaEngine::mEngine->GetJNIEnv();
    std::vector<jint> row ((size_t) region.getWidth() * 4);
    juce::Image target (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);

    for (auto _ : state)
    {
        switch ((Step) state.range (4))
        {
            case javaFill:
                JavaEngine::mEngine->Call (canvas.javaTwin, canvas.pixelRectMethod, canvas.pixelBuffer, (jint) region.getX(),
                                           (jint) region.getY(), (jint) region.getRight(), (jint) region.getBottom());
                break;

            case readByRegion:
                for (int y = 0; y < region.getHeight(); ++y)
                    env->GetIntArrayRegion (canvas.pixelBuffer, (jsize) (y * (int) row.size()), (jsize) row.size(), row.data());
                break;

            case readByElements:
            {
                auto* all = env->GetIntArrayElements (canvas.pixelBuffer, nullptr);
                benchmark::DoNotOptimize (all);
                env->ReleaseIntArrayElements (canvas.pixelBuffer, all, JNI_ABORT);
                break;
            }

            case wholePaint:
                paintRegion (canvas, target, region);
                break;
        }

        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * region.getWidth() * region.getHeight());
    release (made);
}

/** Eight canvases of that footprint, each painted whole once per frame; the counter is the
    message thread's milliseconds per second at 30 frames a second. */
static void BM_EightCanvasesAt30Fps (benchmark::State& state)
{
    auto* module = BenchInstance::sharedTestModule();

    if (module == nullptr)
    {
        state.SkipWithError ("the Java runtime or the test module did not start");
        return;
    }

    std::vector<PatternCanvas> canvases;

    for (int i = 0; i < 8; ++i)
        canvases.push_back (makeCanvas (*module, (int) state.range (0), (int) state.range (1), state.range (2) != 0));

    // High density doubles the canvas's own pixels, drawn at half scale.
    const int k = state.range (2) != 0 ? 2 : 1;
    juce::Image target (juce::Image::ARGB, (int) state.range (0) * k, (int) state.range (1) * k, true);
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto start = juce::Time::getHighResolutionTicks();

        for (auto& made : canvases)
            if (made.canvas != nullptr)
                paintRegion (*made.canvas, target, made.canvas->getLocalBounds());

        seconds += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
    }

    state.counters["ms_per_second_at_30fps"] = seconds / (double) state.iterations() * 30.0 * 1000.0;

    for (auto& made : canvases)
        release (made);
}

BENCHMARK (BM_CanvasPaintThroughJava)
    ->ArgNames ({ "w", "h", "dense", "side", "step" })
    ->ArgsProduct ({ { 512 }, { 256 }, { 0, 1 }, { 0, 64 }, { javaFill, readByRegion, readByElements, wholePaint } });
BENCHMARK (BM_EightCanvasesAt30Fps)->ArgNames ({ "w", "h", "dense" })->Args ({ 256, 128, 0 })->Args ({ 256, 128, 1 })->Args ({ 512, 256, 0 });

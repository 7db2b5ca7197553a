#include "BenchInstance.h"

#include "core/JavaEngine.h"
#include "core/JavaModule.h"
#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "widgets/ZephrinComponent.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <vector>
#include <unistd.h>

// Removing one widget while many others live, as every module removal and every patch restore
// does for each of its widgets: the time per widget made and deleted should not grow with the
// number of live widgets.
//
// A long session's churn: a module with one widget of every kind on its panel and in a viewport
// (WidgetKindsModule, 84 widgets) made and removed over and over. Counters: milliseconds per
// module over the first and the last hundred, and what the process and the Java heap grew by
// from the end of the warm-up to the end. Flat memory and flat times mean nothing stays behind.

namespace
{
struct LiveWidget : public juce::Component,
                    public ZephrinComponent
{
    LiveWidget() : ZephrinComponent (nullptr, this) {}
};

constexpr int warmUpModules = 20;
constexpr int batch = 100;

double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** The Java heap in use once a collection has run. */
double javaHeapMegabytes (JNIEnv* env)
{
    JniLocalRef<jclass> runtimeClass (env, env->FindClass ("java/lang/Runtime"));
    JniLocalRef<jobject> runtime (env, env->CallStaticObjectMethod (runtimeClass.get(),
        env->GetStaticMethodID (runtimeClass.get(), "getRuntime", "()Ljava/lang/Runtime;")));
    env->CallVoidMethod (runtime.get(), env->GetMethodID (runtimeClass.get(), "gc", "()V"));
    const auto total = env->CallLongMethod (runtime.get(), env->GetMethodID (runtimeClass.get(), "totalMemory", "()J"));
    const auto free = env->CallLongMethod (runtime.get(), env->GetMethodID (runtimeClass.get(), "freeMemory", "()J"));
    return (double) (total - free) / (1024.0 * 1024.0);
}

/** Makes and removes one module; false when it did not load. */
bool churnOne (ZephrinObjects& objects, Cabinet& cabinet, const juce::String& path)
{
    auto made = std::make_unique<JavaModule> (&objects);

    if (! made->Load (path))
        return false;

    auto* module = cabinet.Add (std::move (made), { -1, 0 }, false);

    if (module == nullptr)
        return false;

    cabinet.Remove (module, true, false);
    // Whatever the module posted (blink timers, queued repaints) runs as it would in a session.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    return true;
}
}

static void BM_ModuleChurnKeepsMemoryAndTimeFlat (benchmark::State& state)
{
    auto* objects = BenchInstance::get().getZephrinObjects();

    if (objects == nullptr || objects->cabinetMgr == nullptr || JavaEngine::mEngine == nullptr
        || ! JavaEngine::mEngine->IsEngineOK())
    {
        state.SkipWithError ("the Java runtime did not start");
        return;
    }

    const auto path = juce::File (ZEPHRIN_BENCH_MODULES_DIR).getChildFile ("WidgetKindsModule.module").getFullPathName();
    auto* cabinet = objects->cabinetMgr->Add (-1, false);
    auto* env = JavaEngine::mEngine->GetJNIEnv();
    const int modules = (int) state.range (0);

    for (auto _ : state)
    {
        for (int i = 0; i < warmUpModules; ++i)
        {
            if (! churnOne (*objects, *cabinet, path))
            {
                state.SkipWithError ("WidgetKindsModule did not load");
                return;
            }
        }

        const auto rssBefore = residentMegabytes();
        const auto heapBefore = javaHeapMegabytes (env);
        double firstBatchMs = 0.0, lastBatchMs = 0.0;

        for (int done = 0; done < modules; done += batch)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();

            for (int i = 0; i < batch; ++i)
                churnOne (*objects, *cabinet, path);

            const auto perModule = (juce::Time::getMillisecondCounterHiRes() - start) / batch;

            if (done == 0)
                firstBatchMs = perModule;

            lastBatchMs = perModule;
        }

        state.counters["first_100_ms_per_module"] = firstBatchMs;
        state.counters["last_100_ms_per_module"] = lastBatchMs;
        state.counters["rss_growth_MB"] = residentMegabytes() - rssBefore;
        state.counters["java_heap_growth_MB"] = javaHeapMegabytes (env) - heapBefore;
    }

    objects->cabinetMgr->Remove (cabinet, true, false);
}

BENCHMARK (BM_ModuleChurnKeepsMemoryAndTimeFlat)->Arg (1000)->Iterations (1)->Unit (benchmark::kSecond);

static void BM_WidgetRemovalAmongManyLiveWidgets (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<std::unique_ptr<LiveWidget>> others ((size_t) state.range (0));

    for (auto& other : others)
        other = std::make_unique<LiveWidget>();

    for (auto _ : state)
        benchmark::DoNotOptimize (std::make_unique<LiveWidget>());
}

BENCHMARK (BM_WidgetRemovalAmongManyLiveWidgets)->Arg (100)->Arg (10000)->Arg (100000);

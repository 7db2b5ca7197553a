#include "BenchInstance.h"

#include "core/JavaEngine.h"
#include "core/JavaModule.h"
#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "settings/GlobalProperties.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// GetGlobalProperty as a module's Java thread calls it, timed per call in Java: with the message
// thread idle (running its loop with nothing to do) and busy (adding and deleting modules, which
// takes the rack's registry, between its messages). Counters give the percentiles in nanoseconds.

namespace
{
constexpr int callsPerBatch = 20000;

/** The rack's cabinet holding the timed module, made once. */
struct TimedModule
{
    Cabinet* cabinet = nullptr;
    JavaModule* module = nullptr;
};

TimedModule& timedModule()
{
    static TimedModule timed = []
    {
        TimedModule made;
        auto* objects = BenchInstance::get().getZephrinObjects();

        if (objects == nullptr || objects->cabinetMgr == nullptr || JavaEngine::mEngine == nullptr
            || ! JavaEngine::mEngine->IsEngineOK())
            return made;

        GlobalProperties::AddInstance();
        made.cabinet = objects->cabinetMgr->Add (-1, false);
        made.module = made.cabinet != nullptr ? BenchInstance::addTestModule (*made.cabinet) : nullptr;
        return made;
    }();

    return timed;
}

/** Starts a batch of timed calls on a Java thread, runs the message thread meanwhile, and returns
    each call's nanoseconds; counts the modules the busy message thread added and deleted meanwhile. */
std::vector<jlong> timeOneBatch (JavaModule& module, Cabinet& cabinet, bool busy, int& modulesAdded)
{
    auto* env = JavaEngine::mEngine->GetJNIEnv();
    JniLocalRef<jclass> type (env, env->GetObjectClass (module.javaObject));
    auto* start = env->GetMethodID (type.get(), "startTimingGlobalProperty", "(I)V");
    auto* times = env->GetFieldID (type.get(), "globalPropertyTimes", "[J");
    env->CallVoidMethod (module.javaObject, start, (jint) callsPerBatch);

    for (;;)
    {
        JniLocalRef<jlongArray> done (env, static_cast<jlongArray> (env->GetObjectField (module.javaObject, times)));

        if (done.get() != nullptr)
        {
            std::vector<jlong> values ((size_t) callsPerBatch);
            env->GetLongArrayRegion (done.get(), 0, callsPerBatch, values.data());
            return values;
        }

        if (busy)
            if (auto* extra = BenchInstance::addTestModule (cabinet))
            {
                cabinet.Remove (extra, true, false);
                ++modulesAdded;
            }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

jlong percentile (const std::vector<jlong>& sorted, int percent)
{
    return sorted[juce::jmin (sorted.size() - 1, sorted.size() * (size_t) percent / 100)];
}
}

static void BM_GetGlobalPropertyFromAJavaThread (benchmark::State& state)
{
    const bool busy = state.range (0) != 0;
    auto& timed = timedModule();

    if (timed.module == nullptr)
    {
        state.SkipWithError ("the Java runtime or the test module did not start");
        return;
    }

    std::vector<jlong> all;
    int modulesAdded = 0;

    for (auto _ : state)
    {
        const auto batch = timeOneBatch (*timed.module, *timed.cabinet, busy, modulesAdded);
        jlong total = 0;

        for (auto ns : batch)
            total += ns;

        state.SetIterationTime ((double) total * 1.0e-9);
        all.insert (all.end(), batch.begin(), batch.end());
    }

    std::sort (all.begin(), all.end());
    state.SetLabel (busy ? "message thread busy" : "message thread idle");
    state.counters["p50_ns"] = (double) percentile (all, 50);
    state.counters["p99_ns"] = (double) percentile (all, 99);
    state.counters["max_ns"] = (double) all.back();
    state.counters["calls"] = (double) all.size();
    state.counters["modules_added"] = modulesAdded;
}
BENCHMARK (BM_GetGlobalPropertyFromAJavaThread)->Arg (0)->Arg (1)->UseManualTime()->Iterations (BenchInstance::once() ? 1 : 5)->Unit (benchmark::kMillisecond);

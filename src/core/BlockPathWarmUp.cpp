#include "core/BlockPathWarmUp.h"

#include "core/JavaEngine.h"
#include "routing/IOModule.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace
{
std::mutex warmedLock;
// Weak, so an unloaded class is warmed again when the panel's class is defined anew.
jweak warmedClass = nullptr;

bool isWarmed (JNIEnv* env, jclass type)
{
    return warmedClass != nullptr && env->IsSameObject (warmedClass, type) == JNI_TRUE;
}
}

int BlockPathWarmUp::run (IOModule& io, int numSamples)
{
    auto* engine = JavaEngine::mEngine;

    if (engine == nullptr || ! engine->IsEngineOK() || io.moduleDescription.moduleClass == nullptr)
        return 0;

    const std::lock_guard<std::mutex> oneAtATime (warmedLock);

    if (auto* env = engine->GetJNIEnv(); env == nullptr || isWarmed (env, io.moduleDescription.moduleClass))
        return 0;

    int blocks = 0;

    // A thread of its own, bounded by its own clock: the host's thread is the host's to set up,
    // and prepareToPlay only waits.
    std::thread warmer ([&]
    {
        // The clock starts with the first block, so that a busy machine still runs one.
        std::chrono::steady_clock::time_point end;
        int count = 0;

        blocks = io.WarmUp (numSamples, [&]
        {
            const auto now = std::chrono::steady_clock::now();

            if (count == 0)
                end = now + std::chrono::milliseconds (budgetMs);

            return count++ < enoughBlocks && now < end;
        });

        if (auto* vm = engine->GetJavaVM())
            vm->DetachCurrentThread();
    });

    warmer.join();

    // A warm-up cut short by the clock (a busy machine) is tried again at the next preparation.
    if (blocks >= enoughBlocks)
        if (auto* env = engine->GetJNIEnv())
        {
            if (warmedClass != nullptr)
                env->DeleteWeakGlobalRef (warmedClass);

            warmedClass = env->NewWeakGlobalRef (io.moduleDescription.moduleClass);
        }

    return blocks;
}

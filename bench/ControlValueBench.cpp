#include "BenchInstance.h"

#include "core/JavaEngine.h"
#include "core/JavaModule.h"
#include "widgets/ThreadSafeZephrinComponentManager.h"
#include "widgets/ZephrinKnob.h"

#include <benchmark/benchmark.h>

#include <vector>

// 500 knobs of the test module given a new value each by UpdateGUIValue from a Java thread, the one
// drain of the update queue that applies them on the message thread, and the repaint of the panel.
// Against the 16.7 ms of a frame at 60 Hz.

namespace
{
enum Part
{
    valuesFromJava,
    drain,
    repaint
};

constexpr int knobCount = 500;

/** The module's bench knobs, made once and laid out on a grid of 16 x 14 pixel cells. */
std::vector<ZephrinKnob*> benchKnobs (JavaModule& module)
{
    static std::vector<ZephrinKnob*> knobs = [&module]
    {
        std::vector<ZephrinKnob*> made;
        auto* env = JavaEngine::mEngine->GetJNIEnv();
        JniLocalRef<jclass> type (env, env->GetObjectClass (module.javaObject));

        if (auto* make = env->GetMethodID (type.get(), "makeBenchKnobs", "(I)V"))
            env->CallVoidMethod (module.javaObject, make, (jint) knobCount);

        JavaEngine::mEngine->CheckExceptions (env);

        for (auto* widget : module.ListedWidgets())
            if (auto* knob = dynamic_cast<ZephrinKnob*> (widget))
                made.push_back (knob);

        // The module's own gain knob comes first.
        if (made.size() > (size_t) knobCount)
            made.erase (made.begin(), made.end() - knobCount);

        for (size_t i = 0; i < made.size(); ++i)
            made[i]->setBounds ((int) (i % 20) * 16, (int) (i / 20) * 14, 16, 14);

        return made;
    }();

    return knobs;
}

void sendValues (JavaModule& module, double value)
{
    auto* env = JavaEngine::mEngine->GetJNIEnv();
    JniLocalRef<jclass> type (env, env->GetObjectClass (module.javaObject));

    if (auto* update = env->GetMethodID (type.get(), "updateBenchKnobsOnJavaThread", "(D)V"))
        env->CallVoidMethod (module.javaObject, update, (jdouble) value);

    JavaEngine::mEngine->CheckExceptions (env);
}
}

/** Argument: the part timed; every iteration runs all three. */
static void BM_FiveHundredKnobValuesFromJava (benchmark::State& state)
{
    auto* module = BenchInstance::sharedTestModule();
    const auto knobs = module != nullptr ? benchKnobs (*module) : std::vector<ZephrinKnob*>();

    if (knobs.size() != (size_t) knobCount || knobs.front()->GetUpdateQueue() == nullptr)
    {
        state.SkipWithError ("the Java runtime, the test module or its knobs did not start");
        return;
    }

    auto& queue = *knobs.front()->GetUpdateQueue();
    juce::Image target (juce::Image::ARGB, module->getWidth(), module->getHeight(), true);
    double value = 0.25;
    double seconds = 0.0;

    for (auto _ : state)
    {
        value = 1.0 - value;
        const auto beforeValues = juce::Time::getHighResolutionTicks();
        sendValues (*module, value);
        const auto afterValues = juce::Time::getHighResolutionTicks();
        queue.timerCallback();
        const auto afterDrain = juce::Time::getHighResolutionTicks();

        {
            juce::Graphics g (target);
            module->paintEntireComponent (g, false);
        }

        const juce::int64 marks[] = { beforeValues, afterValues, afterDrain, juce::Time::getHighResolutionTicks() };
        const auto part = (int) state.range (0);
        const auto elapsed = juce::Time::highResolutionTicksToSeconds (marks[part + 1] - marks[part]);
        state.SetIterationTime (elapsed);
        seconds += elapsed;
    }

    state.counters["share_of_a_60Hz_frame"] = seconds / (double) state.iterations() / (1.0 / 60.0);
    state.counters["last_knob_value"] = knobs.back()->getValue();
}

BENCHMARK (BM_FiveHundredKnobValuesFromJava)->ArgName ("part")->Arg (valuesFromJava)->Arg (drain)->Arg (repaint)
    ->UseManualTime()->Unit (benchmark::kMillisecond);

/*
 * Times one round of knob updates in three separate parts, from the Java call to the finished
 * picture. benchKnobs() creates the knobs through JNI once per process and finds their native
 * counterparts; sendValues() then asks the Java side to update them. Each iteration sends, drains
 * and paints in that order, takes a clock mark between the steps and reports only the part chosen
 * by the argument, so a part is measured with the other two around it.
 */
#include "BenchInstance.h"

#include "core/JavaCallIds.h"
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
// The values index the time marks in the benchmark: part p runs from mark p to mark p + 1, so
// their order must match the order of the work in the loop.
enum Part
{
    valuesFromJava,
    drain,
    repaint
};

constexpr int knobCount = 500;

/** The bench knobs on the module, made once, handed to its Java side and laid out on a grid of
    16 x 14 pixel cells. */
std::vector<ZephrinKnob*> benchKnobs (JavaModule& module)
{
    // The lambda runs on the first call only. Later calls return the same pointers whatever module
    // they pass, and an empty or short result is kept as well.
    static std::vector<ZephrinKnob*> knobs = [&module]
    {
        std::vector<ZephrinKnob*> made;
        auto* env = JavaEngine::mEngine->GetJNIEnv();
        auto knobClass = JavaCallIds::findClass (env, "zephrin/core/ZephrinKnob");
        auto baseClass = JavaCallIds::findClass (env, "zephrin/core/ZephrinComponent");

        if (knobClass.get() == nullptr || baseClass.get() == nullptr)
            return made;

        // Made as a module's Java side makes them, naming the instance and the module.
        auto* constructor = env->GetMethodID (knobClass.get(), "<init>", "()V");
        auto* create = env->GetMethodID (knobClass.get(), "CreateKnobGUIObject", "(JDDD)J");
        auto* objectsField = env->GetFieldID (baseClass.get(), "zephrinObjects", "J");
        auto* moduleField = env->GetFieldID (baseClass.get(), "moduleID", "J");
        JniLocalRef<jobjectArray> twins (env, env->NewObjectArray (knobCount, knobClass.get(), nullptr));

        for (int i = 0; i < knobCount; ++i)
        {
            JniLocalRef<jobject> knob (env, env->NewObject (knobClass.get(), constructor));
            // The Java object carries the native pointer as a long. Both fields are filled in
            // before CreateKnobGUIObject is called.
            env->SetLongField (knob.get(), objectsField, (jlong) reinterpret_cast<uintptr_t> (module.zephrinObjects));
            env->SetLongField (knob.get(), moduleField, (jlong) module.zephrinID);
            const auto id = env->CallLongMethod (knob.get(), create, (jlong) module.zephrinID, 0.0, 1.0, 0.5);
            env->SetObjectArrayElement (twins.get(), i, knob.get());

            // The Java call returns only an id, so the native knob is looked up by it. A knob that
            // isn't found leaves the vector short, which the benchmark checks before it starts.
            for (auto* widget : module.ListedWidgets())
                if (widget->zephrinID == (unsigned int) id)
                    if (auto* created = dynamic_cast<ZephrinKnob*> (widget))
                        made.push_back (created);
        }

        JniLocalRef<jclass> moduleClass (env, env->GetObjectClass (module.javaObject));
        env->SetObjectField (module.javaObject, env->GetFieldID (moduleClass.get(), "benchKnobs", "[Lzephrin/core/ZephrinKnob;"), twins.get());
        JavaEngine::mEngine->CheckExceptions (env);

        // Twenty knobs to a row: knob 45 sits in column 5 of row 2, at x 80, y 28.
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

    // The method is looked up on each call, so that cost belongs to the first timed part.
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

    // The size is tested first, so front() is not reached on an empty vector.
    if (knobs.size() != (size_t) knobCount || knobs.front()->GetUpdateQueue() == nullptr)
    {
        state.SkipWithError (("the Java runtime, the test module or its knobs did not start: "
                              + juce::String ((int) knobs.size()) + " knobs").toRawUTF8());
        return;
    }

    auto& queue = *knobs.front()->GetUpdateQueue();
    juce::Image target (juce::Image::ARGB, module->getWidth(), module->getHeight(), true);
    double value = 0.25;
    double seconds = 0.0;

    for (auto _ : state)
    {
        // Alternates between 0.75 and 0.25, so each round sends a value that differs from the one
        // before.
        value = 1.0 - value;
        const auto beforeValues = juce::Time::getHighResolutionTicks();
        sendValues (*module, value);
        const auto afterValues = juce::Time::getHighResolutionTicks();
        // Called directly, so the drain runs here between two marks instead of whenever its timer
        // next fires.
        queue.timerCallback();
        const auto afterDrain = juce::Time::getHighResolutionTicks();

        {
            juce::Graphics g (target);
            module->paintEntireComponent (g, false);
        }

        const juce::int64 marks[] = { beforeValues, afterValues, afterDrain, juce::Time::getHighResolutionTicks() };
        const auto part = (int) state.range (0);
        // For drain, part 1, this is marks[2] - marks[1].
        const auto elapsed = juce::Time::highResolutionTicksToSeconds (marks[part + 1] - marks[part]);
        state.SetIterationTime (elapsed);
        seconds += elapsed;
    }

    // Mean seconds per iteration over the length of a frame: 0.25 means the timed part took about
    // 4.2 ms.
    state.counters["share_of_a_60Hz_frame"] = seconds / (double) state.iterations() / (1.0 / 60.0);
    state.counters["last_knob_value"] = knobs.back()->getValue();
}

BENCHMARK (BM_FiveHundredKnobValuesFromJava)->ArgName ("part")->Arg (valuesFromJava)->Arg (drain)->Arg (repaint)
    ->UseManualTime()->Unit (benchmark::kMillisecond);

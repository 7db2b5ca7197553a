/*
 * Measures note calls that start in Java and end as changes to an on-screen keyboard, next to a
 * plain full paint of that keyboard. Both benchmarks share one keyboard, built on first use
 * through its Java twin. The note benchmark makes its calls on a separate thread, joins it, then
 * runs the message loop until the posted work is done, timing the two phases apart.
 */
#include "BenchInstance.h"

#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "widgets/ZephrinKeyboard.h"

#include <benchmark/benchmark.h>

#include <thread>

// Notes Java plays on an on-screen keyboard: 1,000 SetNoteOn/SetNoteOff pairs called through the
// Java natives on a thread attached to the Java runtime (each posted to the message thread), then
// applied there with their key repaints; against one full paint of the same keyboard.

namespace
{
constexpr int pairsPerBatch = 1000;

// A minimal module whose only job is to give the keyboard a parent.
class KeyboardBenchPanel : public Module
{
public:
    explicit KeyboardBenchPanel (ZephrinObjects* objects) : Module (objects, 600, 360) {}
    juce::String GetTooltipText (ZephrinComponent*) override  { return {}; }
};

/** A keyboard made by its Java twin (the module API's own class) on a panel of the bench instance. */
struct BenchKeyboard
{
    ZephrinKeyboard* widget = nullptr;
    jobject twin = nullptr;
    jmethodID noteOn = nullptr;
    jmethodID noteOff = nullptr;
};

BenchKeyboard& benchKeyboard()
{
    // Built once, on the first call. Each early return leaves widget null, which both benchmarks
    // check before they run; a failed build is kept and not tried again.
    static BenchKeyboard made = []
    {
        BenchKeyboard k;
        auto* objects = BenchInstance::get().getZephrinObjects();
        auto* engine = JavaEngine::mEngine;

        if (objects == nullptr || objects->cabinetMgr == nullptr || engine == nullptr || ! engine->IsEngineOK())
            return k;

        auto* cabinet = objects->cabinetMgr->Add (-1, false);
        auto* panel = cabinet != nullptr ? cabinet->Add (std::make_unique<KeyboardBenchPanel> (objects), juce::Point<int> { 0, 0 }, true) : nullptr;
        auto* env = engine->GetJNIEnv();
        auto type = JavaCallIds::findClass (env, "zephrin/core/ZephrinKeyboard");

        if (panel == nullptr || ! type)
            return k;

        // AllocObject runs no Java constructor, so the two fields below are filled in by hand
        // before the twin is asked to create its widget.
        JniLocalRef<jobject> twin (env, env->AllocObject (type.get()));
        env->SetLongField (twin.get(), env->GetFieldID (type.get(), "zephrinObjects", "J"), (jlong) reinterpret_cast<uintptr_t> (objects));
        env->SetLongField (twin.get(), env->GetFieldID (type.get(), "moduleID", "J"), (jlong) panel->zephrinID);
        const auto id = env->CallLongMethod (twin.get(), env->GetMethodID (type.get(), "CreateKeyboardGUIObject", "(JI)J"), (jlong) panel->zephrinID, (jint) 0);

        // The Java call returns only an id, so the native widget is found by matching it among the
        // panel's widgets.
        for (auto* widget : panel->ListedWidgets())
            if (widget->zephrinID == (unsigned int) id)
                k.widget = dynamic_cast<ZephrinKeyboard*> (widget);

        if (k.widget == nullptr)
            return k;

        k.widget->setBounds (0, 0, 560, 80);
        // A local reference is valid only on the thread that made it; the global one lets the note
        // thread use the twin.
        k.twin = env->NewGlobalRef (twin.get());
        k.noteOn = env->GetMethodID (type.get(), "SetNoteOn", "(IIF)V");
        k.noteOff = env->GetMethodID (type.get(), "SetNoteOff", "(IIF)V");
        return k;
    }();

    return made;
}

/** Runs the message loop until everything posted before this call has run. */
void drainPosted()
{
    // The flag's message queues behind those already posted, so once it is set they have run. The
    // loop cannot leave earlier, which also keeps the captured reference valid.
    bool drained = false;
    juce::MessageManager::callAsync ([&drained] { drained = true; });

    while (! drained)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}
}

static void BM_KeyboardNotePairsFromAJavaThread (benchmark::State& state)
{
    auto& k = benchKeyboard();

    if (k.widget == nullptr)
    {
        state.SkipWithError ("the Java runtime or the keyboard did not start");
        return;
    }

    double postSeconds = 0.0, applySeconds = 0.0;

    for (auto _ : state)
    {
        const auto start = juce::Time::getHighResolutionTicks();

        std::thread java ([&k]
        {
            auto* engine = JavaEngine::mEngine;
            // Fetched inside the thread, because a JNIEnv belongs to one thread and cannot be
            // borrowed from the one that started it.
            auto* env = engine->GetJNIEnv();

            for (int i = 0; i < pairsPerBatch; ++i)
            {
                // Notes cycle through 36 to 83: i = 47 plays 83 and i = 48 is back at 36. Each
                // note is switched off before the next one starts.
                env->CallVoidMethod (k.twin, k.noteOn, (jint) 1, (jint) (36 + i % 48), 1.0f);
                env->CallVoidMethod (k.twin, k.noteOff, (jint) 1, (jint) (36 + i % 48), 0.0f);
            }

            // A native thread attached to the Java runtime has to detach before it ends.
            JavaVM* vm = nullptr;

            if (env->GetJavaVM (&vm) == JNI_OK)
                vm->DetachCurrentThread();
        });
        // The thread that runs the message loop waits here, so the posted notes pile up and are
        // applied only in drainPosted. That keeps the posting and applying times separate.
        java.join();

        const auto posted = juce::Time::getHighResolutionTicks();
        drainPosted();
        const auto applied = juce::Time::getHighResolutionTicks();

        postSeconds += juce::Time::highResolutionTicksToSeconds (posted - start);
        applySeconds += juce::Time::highResolutionTicksToSeconds (applied - posted);
        // Covers both phases, including starting and joining the thread.
        state.SetIterationTime (juce::Time::highResolutionTicksToSeconds (applied - start));
    }

    // Ten iterations make 10,000 pairs, so 0.05 s of posting in total reads as 5 µs per pair.
    const auto pairs = (double) state.iterations() * pairsPerBatch;
    state.counters["post_us_per_pair"] = postSeconds * 1.0e6 / pairs;
    state.counters["apply_us_per_pair"] = applySeconds * 1.0e6 / pairs;
    // Read after the last drain, when each note on has been followed by its note off.
    state.counters["sounding_after"] = k.widget->keyboard->soundingNotes.size();
}
BENCHMARK (BM_KeyboardNotePairsFromAJavaThread)->UseManualTime()->Iterations (BenchInstance::once() ? 1 : 10)->Unit (benchmark::kMillisecond);

static void BM_KeyboardFullPaint (benchmark::State& state)
{
    auto& k = benchKeyboard();

    if (k.widget == nullptr)
    {
        state.SkipWithError ("the Java runtime or the keyboard did not start");
        return;
    }

    // Takes the widget's size, set to 560 by 80 when the keyboard was built, so the whole keyboard
    // fits the image.
    juce::Image image (juce::Image::ARGB, k.widget->getWidth(), k.widget->getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        k.widget->paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_KeyboardFullPaint)->Unit (benchmark::kMicrosecond);

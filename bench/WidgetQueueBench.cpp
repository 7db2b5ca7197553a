#include "BenchInstance.h"

#include "core/ExitThread.h"
#include "core/ZephrinCommonImpl.h"
#include "core/ZephrinObjects.h"
#include "widgets/ThreadSafeOperations.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
struct QueueBenchWidget : public juce::Component,
                          public ZephrinComponent
{
    explicit QueueBenchWidget (ZephrinObjects* objects) : ZephrinComponent (objects, this) {}
    void SetComponentValue (double v, bool, bool) override  { value = v; }
    double value = 0.0;
};

constexpr int widgetCount = 500;
constexpr int kindCount = 6;

TSUpdaterBase* actionOfKind (int kind, ZephrinComponent* widget, double value)
{
    switch (kind)
    {
        case 0:  return new TSRepainter (widget, {});
        case 1:  return new TSUpdateSkin (widget, juce::Uuid::null());
        case 2:  return new TSSetValue (widget, value, true);
        case 3:  return new TSSetNormalizedValue (widget, 0.5, true, false);
        case 4:  return new TSSetLabelText (widget, "text");
        default: return new TSSetDoublePropertyValue (widget, value, "ring", true);
    }
}
}

// Time that an audio-like thread spends queueing one value (thread_safe_SetComponentValue off the
// message thread: allocation and a lock-free push). With argument 1 the message thread meanwhile
// has 500 widgets x 6 kinds queued and drains them, over and over; with 0 it only drains an empty
// queue. The percentiles are over every timed call of the run.
static void BM_WidgetQueueAddFromAudioThread (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ExitThread exitThread;
    ZephrinObjects objects;
    objects.exitThread = &exitThread;
    ZephrinCommonImpl common (&objects);
    objects.commonInterface = &common;
    auto& queue = *common.updateQueue;

    std::vector<std::unique_ptr<QueueBenchWidget>> widgets;

    for (int i = 0; i < widgetCount; ++i)
        widgets.push_back (std::make_unique<QueueBenchWidget> (&objects));

    const bool busy = state.range (0) != 0;
    std::atomic<bool> stop { false };
    std::vector<double> samples;
    samples.reserve (1 << 22);

    std::thread audio ([&]
    {
        using Clock = std::chrono::steady_clock;
        int i = 0;

        while (! stop.load (std::memory_order_relaxed))
        {
            auto* widget = widgets[(size_t) (i % widgetCount)].get();
            const auto start = Clock::now();
            widget->thread_safe_SetComponentValue (i, true, false, false);
            const auto end = Clock::now();

            if (samples.size() < samples.capacity())
                samples.push_back (std::chrono::duration<double, std::micro> (end - start).count());

            ++i;
            // About one block of 64 samples at 48 kHz between updates, spent spinning as a
            // callback does its work.
            const auto until = end + std::chrono::microseconds (20);
            while (Clock::now() < until) {}
        }
    });

    for (auto _ : state)
    {
        if (busy)
            for (int kind = 0; kind < kindCount; ++kind)
                for (auto& widget : widgets)
                    queue.AddThreadSafeAction (actionOfKind (kind, widget.get(), kind));

        queue.timerCallback();
    }

    stop = true;
    audio.join();
    queue.Clear();

    if (samples.empty())
        return;

    std::sort (samples.begin(), samples.end());
    auto at = [&] (double q) { return samples[(size_t) (q * (double) (samples.size() - 1))]; };
    state.counters["add_p50_us"] = at (0.50);
    state.counters["add_p99_us"] = at (0.99);
    state.counters["add_max_us"] = samples.back();
    state.counters["adds"] = (double) samples.size();
}
BENCHMARK (BM_WidgetQueueAddFromAudioThread)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (BenchInstance::once() ? 0.01 : 2.0);

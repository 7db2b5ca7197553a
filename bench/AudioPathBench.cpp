#include "BenchInstance.h"

#include "core/JavaEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

// One host block through an instance with the real Java runtime: the input converters, the I/O
// panel's Java pass-through patch, the output converters. The counter "realtime" is the share of
// the block's real-time duration that processing took.
//
// BM_HostBlockThroughVst3 loads the built effect bundle through JUCE's VST3 hosting, as a host
// does; ZEPHRIN_BENCH_VST3 names another bundle to time instead (an older build, say). Run it in
// a process of its own: a process holds one virtual machine.

namespace
{
constexpr double hostRate = 44100.0;

void setRealtimeShare (benchmark::State& state, int blockSize)
{
    state.counters["realtime"] = benchmark::Counter (blockSize / hostRate,
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void fill (juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < 4; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, 0.25f * std::sin (0.05f * (float) i));
}
}

namespace
{
double percentile (std::vector<double> values, double fraction)
{
    std::sort (values.begin(), values.end());
    return values[(size_t) (fraction * (double) (values.size() - 1))];
}
}

// Each iteration is one block; p50 and p99 of the block times, in microseconds and as the share of
// the block's real-time duration, after 200 blocks of warming.
static void BM_HostBlockThroughVst3 (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    auto* plugin = BenchInstance::hostedEffect (rate, blockSize);

    if (plugin == nullptr)
    {
        state.SkipWithError ("the effect bundle did not load");
        return;
    }

    juce::AudioBuffer<float> buffer (8, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < 200; ++i)
    {
        fill (buffer);
        plugin->processBlock (buffer, midi);
    }

    std::vector<double> times;
    times.reserve (1 << 20);

    for (auto _ : state)
    {
        state.PauseTiming();
        fill (buffer);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        plugin->processBlock (buffer, midi);
        const auto end = std::chrono::steady_clock::now();
        times.push_back (std::chrono::duration<double, std::micro> (end - start).count());
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double blockMicros = blockSize / rate * 1.0e6;
    const double p50 = percentile (times, 0.5), p99 = percentile (times, 0.99);
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = p99;
    state.counters["p50_realtime_pct"] = 100.0 * p50 / blockMicros;
    state.counters["p99_realtime_pct"] = 100.0 * p99 / blockMicros;
}
BENCHMARK (BM_HostBlockThroughVst3)->ArgNames ({ "rate", "block" })
    ->ArgsProduct ({ { 44100, 48000 }, { 64, 256, 1024 } })->Iterations (BenchInstance::once() ? 1 : 5000);

static void BM_HostBlockThroughJavaPassThrough (benchmark::State& state)
{
    auto& processor = BenchInstance::get();
    const int blockSize = (int) state.range (0);

    if (JavaEngine::mEngine == nullptr || ! JavaEngine::mEngine->IsEngineOK())
    {
        state.SkipWithError ("the Java runtime did not start");
        return;
    }

    processor.prepareToPlay (hostRate, blockSize);
    juce::AudioBuffer<float> buffer (8, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        state.PauseTiming();
        fill (buffer);
        state.ResumeTiming();

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setRealtimeShare (state, blockSize);
}
BENCHMARK (BM_HostBlockThroughJavaPassThrough)->Arg (64)->Arg (256)->Arg (1024);

// The floor: a plain copy of the same eight channels.
static void BM_HostBlockPlainCopy (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::AudioBuffer<float> in (8, blockSize), out (8, blockSize);
    fill (in);

    for (auto _ : state)
    {
        for (int channel = 0; channel < 8; ++channel)
            out.copyFrom (channel, 0, in, channel, 0, blockSize);

        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    setRealtimeShare (state, blockSize);
}
BENCHMARK (BM_HostBlockPlainCopy)->Arg (64)->Arg (256)->Arg (1024);

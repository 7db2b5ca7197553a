#include "BenchInstance.h"

#include "core/JavaEngine.h"

#include <benchmark/benchmark.h>

// One host block at 44.1 kHz through an instance with the real Java runtime: the input
// converters, the I/O panel's Java pass-through patch, the output converters. The counter
// "realtime" is the share of the block's real-time duration that processing took.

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

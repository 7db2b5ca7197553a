#include "BenchInstance.h"
#include "FreshProcess.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <pthread.h>
#include <time.h>

// What a host meets, each run in a fresh process (FreshProcess) with the built effect bundle (or
// the one ZEPHRIN_BENCH_VST3 names, with ZEPHRIN_BENCH_JAR its Java archive) loaded through
// JUCE's VST3 hosting from a description kept from an earlier scan:
//
// - BM_HostedWarmUpCurve: a fresh instance made and prepared on the program's main thread, then
//   its first 5,000 blocks of 256 samples on a thread of their own, as a host's audio thread, back
//   to back. Per 500-block window: p50, p99 and the slowest block (w0_... is blocks 0-499); the
//   first second of audio on its own; prepareToPlay's time. All in microseconds.
// - BM_HostedSecondInstance: createPluginInstance for a second instance beside a prepared first.
//
// Each reports the median of its runs per figure (FreshProcess::report). Run with
// --benchmark_filter=Hosted; tools/measure-realtime.sh runs these beside an older build.

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int warmUpBlockSize = 256;
constexpr int warmUpBlocks = 5000;
constexpr int warmUpWindow = 500;

double microsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
}

// The calling thread's own processor time: under load the wall time also holds the waits for cores.
double threadCpuMicros()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e6 + (double) now.tv_nsec / 1.0e3;
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[(size_t) (fraction * (double) (values.size() - 1))];
}

std::vector<double> blockTimes (juce::AudioPluginInstance& plugin, double rate)
{
    std::vector<double> times ((size_t) warmUpBlocks);

    // The host's audio thread is not the one that made and prepared the instance.
    std::thread audio ([&]
    {
        // Named, so that a trace of the process (strace -f) tells it apart.
        pthread_setname_np (pthread_self(), "host-audio");
        juce::AudioBuffer<float> buffer (8, warmUpBlockSize);
        juce::MidiBuffer midi;
        const double step = 2.0 * juce::MathConstants<double>::pi * 440.0 / rate;

        for (int block = 0; block < warmUpBlocks; ++block)
        {
            for (int channel = 0; channel < 8; ++channel)
                for (int i = 0; i < warmUpBlockSize; ++i)
                    buffer.setSample (channel, i, channel < 4 ? 0.25f * (float) std::sin (step * (block * warmUpBlockSize + i)) : 0.0f);

            const auto start = Clock::now();
            plugin.processBlock (buffer, midi);
            times[(size_t) block] = microsSince (start);
        }
    });

    audio.join();
    return times;
}

FreshProcess::Figures warmUpCurve (double rate)
{
    const auto description = BenchInstance::effectDescription();

    if (description == nullptr)
        return {};

    auto plugin = BenchInstance::createHosted (*description, rate, warmUpBlockSize);

    if (plugin == nullptr)
        return {};

    FreshProcess::Figures figures;
    const auto prepareStart = Clock::now();
    plugin->setRateAndBufferSizeDetails (rate, warmUpBlockSize);
    plugin->prepareToPlay (rate, warmUpBlockSize);
    figures["prepare"] = microsSince (prepareStart);

    const auto times = blockTimes (*plugin, rate);

    for (int window = 0; window < warmUpBlocks / warmUpWindow; ++window)
    {
        const std::vector<double> part (times.begin() + window * warmUpWindow, times.begin() + (window + 1) * warmUpWindow);
        const auto name = "w" + std::to_string (window) + "_";
        figures[name + "p50"] = percentile (part, 0.5);
        figures[name + "p99"] = percentile (part, 0.99);
        figures[name + "max"] = percentile (part, 1.0);
    }

    const auto firstSecond = (size_t) std::ceil (rate / warmUpBlockSize);
    const std::vector<double> first (times.begin(), times.begin() + (long) firstSecond);
    figures["first_second_p50"] = percentile (first, 0.5);
    figures["first_second_max"] = percentile (first, 1.0);
    figures["block0"] = times[0];
    figures["total"] = figures["prepare"];

    plugin->releaseResources();
    plugin.reset();
    return figures;
}

const bool warmUp44100 = FreshProcess::add ("hosted-warm-up-44100", [] { return warmUpCurve (44100.0); });
const bool warmUp48000 = FreshProcess::add ("hosted-warm-up-48000", [] { return warmUpCurve (48000.0); });

const bool secondHosted = FreshProcess::add ("hosted-second-instance", []
{
    const auto description = BenchInstance::effectDescription();

    if (description == nullptr)
        return FreshProcess::Figures {};

    const auto firstStart = Clock::now();
    auto first = BenchInstance::createHosted (*description, 44100.0, warmUpBlockSize);
    const double firstTook = microsSince (firstStart);

    if (first == nullptr)
        return FreshProcess::Figures {};

    first->prepareToPlay (44100.0, warmUpBlockSize);

    const auto start = Clock::now();
    const auto cpuStart = threadCpuMicros();
    auto second = BenchInstance::createHosted (*description, 44100.0, warmUpBlockSize);
    const double took = microsSince (start);
    const double cpuTook = threadCpuMicros() - cpuStart;

    if (second == nullptr)
        return FreshProcess::Figures {};

    second.reset();
    first.reset();
    return FreshProcess::Figures { { "total", took }, { "first", firstTook }, { "calling_thread_cpu", cpuTook } };
});
}

static void BM_HostedWarmUpCurve (benchmark::State& state)
{
    FreshProcess::report (state, "hosted-warm-up-" + std::to_string (state.range (0)), FreshProcess::Unit::microseconds);
}
BENCHMARK (BM_HostedWarmUpCurve)->ArgName ("rate")->Arg (44100)->Arg (48000)
    ->Iterations (BenchInstance::once() ? 1 : 3)->UseManualTime()->Unit (benchmark::kMillisecond);

static void BM_HostedSecondInstance (benchmark::State& state)
{
    FreshProcess::report (state, "hosted-second-instance");
}
BENCHMARK (BM_HostedSecondInstance)->Iterations (BenchInstance::once() ? 1 : 7)->UseManualTime()->Unit (benchmark::kMillisecond);

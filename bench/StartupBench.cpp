#include "BenchInstance.h"
#include "FreshProcess.h"

#include "core/HostSignalGuard.h"
#include "core/JavaEngine.h"
#include "core/JavaStartOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <jni.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

// Start-up and the first blocks, each run in a fresh process (FreshProcess): a bare start of the
// installed Java runtime with the engine's own options, the first instance of a process until
// its constructor returns, a second instance beside it, and the first ten host blocks after
// prepareToPlay at 44.1 kHz and 256 samples. Each benchmark reports the median of its seven runs
// per figure, in milliseconds; the first run of each is thrown away (cold file cache). A runtime's
// start moves by tens of milliseconds from run to run on a shared machine, so fewer runs leave
// the medians to chance.

namespace
{
using Clock = std::chrono::steady_clock;

double microsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
}

/** The time since its making at which each engine line was written. */
struct LineTimes : public JavaEngine::JavaEngineListener
{
    LineTimes()            { JavaEngine::moduleListeners.add (this); }
    ~LineTimes() override  { JavaEngine::moduleListeners.removeFirstMatchingValue (this); }

    void javaEngineLogLine (const juce::String& line) override
    {
        if (! times.count (line.toStdString()))
            times[line.toStdString()] = microsSince (start);
    }

    double at (const juce::String& line) const
    {
        const auto found = times.find (line.toStdString());
        return found != times.end() ? found->second : -1.0;
    }

    const Clock::time_point start = Clock::now();
    std::map<std::string, double> times;
};

const bool bareRuntime = FreshProcess::add ("bare-runtime", []
{
    BenchInstance::layOutFolders();
    const auto start = Clock::now();
    JavaStartOptions startOptions;

    const auto runtime = JavaEngine::GetJavaRuntimeLibraryPath();
    auto* library = dlopen (runtime.toRawUTF8(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    const double loaded = microsSince (start);

    using Create = jint (*) (JavaVM**, void**, void*);
    auto create = library != nullptr ? reinterpret_cast<Create> (dlsym (library, "JNI_CreateJavaVM")) : nullptr;
    JavaVM* vm = nullptr;
    void* env = nullptr;
    const HostSignalGuard hostSignals;

    if (create == nullptr || create (&vm, &env, startOptions.getArguments()) != JNI_OK)
        return FreshProcess::Figures {};

    return FreshProcess::Figures { { "total", microsSince (start) }, { "runtime_loaded", loaded } };
});

/** Figures of an instance's start: the whole, and its phases as the engine's lines mark them. */
FreshProcess::Figures instanceFigures (const LineTimes& lines, double total)
{
    return { { "total", total },
             { "before_runtime", lines.at ("Opening ZRE at " + JavaEngine::GetJavaRuntimeLibraryPath()) },
             { "runtime_created", lines.at ("JVM successfully created.") } };
}

const bool firstInstance = FreshProcess::add ("first-instance", []
{
    const LineTimes lines;
    BenchInstance::get();
    return instanceFigures (lines, microsSince (lines.start));
});

const bool secondInstance = FreshProcess::add ("second-instance", []
{
    BenchInstance::get();
    const auto start = Clock::now();
    ZephrinPluginAudioProcessor second (ZephrinPluginAudioProcessor::Bundle::effect);
    return FreshProcess::Figures { { "total", microsSince (start) } };
});

const bool firstBlocks = FreshProcess::add ("first-blocks", []
{
    auto& processor = BenchInstance::get();
    constexpr int blockSize = 256;
    processor.prepareToPlay (44100.0, blockSize);

    juce::AudioBuffer<float> buffer (8, blockSize);
    juce::MidiBuffer midi;
    FreshProcess::Figures figures;
    double total = 0.0, slowest = 0.0;

    for (int block = 0; block < 10; ++block)
    {
        for (int channel = 0; channel < 4; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, 0.25f * std::sin (0.05f * (float) (block * blockSize + i)));

        const auto start = Clock::now();
        processor.processBlock (buffer, midi);
        const double took = microsSince (start);
        total += took;
        slowest = std::max (slowest, took);

        if (block == 0)
            figures["first"] = took;
    }

    figures["total"] = total;
    figures["slowest"] = slowest;
    return figures;
});
}

static void BM_FreshProcessBareRuntime (benchmark::State& state)      { FreshProcess::report (state, "bare-runtime"); }
static void BM_FreshProcessFirstInstance (benchmark::State& state)    { FreshProcess::report (state, "first-instance"); }
static void BM_FreshProcessSecondInstance (benchmark::State& state)   { FreshProcess::report (state, "second-instance"); }
static void BM_FreshProcessFirstTenBlocks (benchmark::State& state)   { FreshProcess::report (state, "first-blocks"); }

BENCHMARK (BM_FreshProcessBareRuntime)->Iterations (BenchInstance::once() ? 1 : 7)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FreshProcessFirstInstance)->Iterations (BenchInstance::once() ? 1 : 7)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FreshProcessSecondInstance)->Iterations (BenchInstance::once() ? 1 : 7)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FreshProcessFirstTenBlocks)->Iterations (BenchInstance::once() ? 1 : 7)->UseManualTime()->Unit (benchmark::kMillisecond);

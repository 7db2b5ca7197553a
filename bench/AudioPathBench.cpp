#include "AudioPathInstance.h"

#include "core/JavaEngine.h"
#include "core/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

// One host block at 44.1 kHz through an instance with the real Java runtime: the input
// converters, the I/O panel's Java pass-through patch, the output converters. The counter
// "realtime" is the share of the block's real-time duration that processing took.

namespace
{
constexpr double hostRate = 44100.0;

/** A private home and common root with the runtime, the entry library and the Java archive. */
juce::File layOutFolders()
{
    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("zephrin-bench-" + juce::String (juce::Time::getMillisecondCounter()));
    auto product = root.getChildFile ("common/Zephrin");
    product.getChildFile ("ZRE17").createDirectory();
    juce::File (ZEPHRIN_JAVA_HOME).createSymbolicLink (product.getChildFile ("ZRE17/64"), true);
    juce::File (ZEPHRIN_COMMON_LIBRARY).copyFileTo (product.getChildFile ("libZephrinCommon.so"));
    juce::File (ZEPHRIN_JAR).copyFileTo (product.getChildFile ("zephrin.jar"));
    root.getChildFile ("home").createDirectory();

    ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    ::setenv ("ZEPHRIN_COMMON_ROOT", root.getChildFile ("common").getFullPathName().toRawUTF8(), 1);
    return root;
}

std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
std::unique_ptr<ZephrinPluginAudioProcessor> processor;
}

ZephrinPluginAudioProcessor& AudioPathInstance::get()
{
    if (processor == nullptr)
    {
        layOutFolders();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        processor = std::make_unique<ZephrinPluginAudioProcessor> (ZephrinPluginAudioProcessor::Bundle::effect);
    }

    return *processor;
}

void AudioPathInstance::release()
{
    processor.reset();
    gui.reset();
}

namespace
{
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
    auto& processor = AudioPathInstance::get();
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

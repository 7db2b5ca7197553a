/*
 * Prepares one instrument processor at 48 kHz, then times repeated processBlock calls on a single
 * reused buffer, once per block size.
 */
#include "core/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

// Cost of one host block through the processor at the host's usual block sizes.
static void BM_ProcessBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ZephrinPluginAudioProcessor processor (ZephrinPluginAudioProcessor::Bundle::instrument);
    const int blockSize = (int) state.range (0);
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (8, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Items are samples per channel, not multiplied by the 8 channels: block size 64 adds 64 items
    // per iteration.
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_ProcessBlock)->Arg (64)->Arg (512)->Arg (2048);


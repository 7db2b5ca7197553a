/*
 * Measures what the hosting layer adds to each audio block by running one gain plug-in two ways:
 * through ZephrinPluginHost::ProcessSamples, and by calling processBlock on the plug-in that host
 * holds. Both benchmarks load it through HostedGain before timing starts and skip with an error if
 * that fails. The benchmarks exist only in builds that define ZEPHRIN_TEST_GAIN_VST3.
 */
#include "core/ZephrinCommonImpl.h"
#include "core/ZephrinObjects.h"
#include "media/ZephrinPluginHost.h"
#include "rack/CabinetMgr.h"

#include <benchmark/benchmark.h>

#include "support/WindowManagerAtoms.h"

#include <memory>
#include <vector>

#if defined (ZEPHRIN_TEST_GAIN_VST3)

// A block through a module's plug-in host (copies in and out under the host lock, MIDI, NaN
// check) against the hosted gain's own processBlock at the same size.

namespace
{
struct HostedGain
{
    explicit HostedGain (int blockSize)
    {
        rack = std::make_unique<CabinetMgr> (&objects, false);
        common = std::make_unique<ZephrinCommonImpl> (&objects);
        // The rack and the common interface are entered in objects before the host is built from
        // it.
        objects.cabinetMgr = rack.get();
        objects.commonInterface = common.get();
        host = std::make_unique<ZephrinPluginHost> (&objects);
        host->SetBufferSize (blockSize);
        // Cuts a path inside the bundle back to the bundle itself:
        // "/x/Gain.vst3/Contents/y/Gain.so" becomes "/x/Gain.vst3". A path without "/Contents/" is
        // kept whole.
        loaded = host->Load (juce::String (ZEPHRIN_TEST_GAIN_VST3).upToFirstOccurrenceOf ("/Contents/", false, false), 0);
    }

    ~HostedGain()
    {
        // The host goes first, while the objects it was built with still exist.
        host.reset();
        objects.commonInterface = nullptr;
        common.reset();
        rack.reset();
    }

    // The host's editor window has a title bar: the atoms come before JUCE's connection.
    WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI gui;
    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
    std::unique_ptr<ZephrinCommonImpl> common;
    std::unique_ptr<ZephrinPluginHost> host;
    bool loaded = false;
};

void BM_PluginHostProcessSamples (benchmark::State& state)
{
    const int n = (int) state.range (0);
    HostedGain gain (n);

    if (! gain.loaded)
    {
        state.SkipWithError ("the gain plug-in did not load");
        return;
    }

    std::vector<float> left ((size_t) n, 0.25f), right ((size_t) n, 0.5f);

    for (auto _ : state)
    {
        gain.host->ProcessSamples ({ left.data(), right.data(), nullptr, nullptr });
        benchmark::DoNotOptimize (left.data());
    }

    // Counts n per block whatever the number of channels, so both benchmarks report comparable
    // rates.
    state.SetItemsProcessed (state.iterations() * n);
}

void BM_HostedGainProcessBlock (benchmark::State& state)
{
    const int n = (int) state.range (0);
    HostedGain gain (n);

    if (! gain.loaded)
    {
        state.SkipWithError ("the gain plug-in did not load");
        return;
    }

    auto& plugin = *gain.host->plugin;
    juce::AudioBuffer<float> buffer (gain.host->numChannels, n);
    juce::MidiBuffer midi;
    // A new AudioBuffer holds undefined samples, so it is silenced before the plug-in reads it.
    buffer.clear();

    for (auto _ : state)
    {
        plugin.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * n);
}
}

BENCHMARK (BM_PluginHostProcessSamples)->Arg (128)->Arg (512);
BENCHMARK (BM_HostedGainProcessBlock)->Arg (128)->Arg (512);

#endif

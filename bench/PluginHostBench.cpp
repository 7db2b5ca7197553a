#include "core/ZephrinCommonImpl.h"
#include "core/ZephrinObjects.h"
#include "media/ZephrinPluginHost.h"
#include "rack/CabinetMgr.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// After JUCE: the X headers define macros that clash with its names.
#include <X11/Xlib.h>

#if defined (ZEPHRIN_TEST_GAIN_VST3)

// A block through a module's plug-in host (copies in and out under the host lock, MIDI, NaN
// check) against the hosted gain's own processBlock at the same size.

namespace
{
/** The host's editor window has a title bar: on a bare X server JUCE needs the window manager's
    atoms to exist before it opens its connection. */
void makeWindowManagerAtoms()
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        for (const auto* name : { "WM_STATE", "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PID",
                                  "_NET_WM_PING", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_CLOSE",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE" })
            XInternAtom (display, name, False);

        XSync (display, 0);
        XCloseDisplay (display);
    }
}

struct HostedGain
{
    explicit HostedGain (int blockSize)
        : atoms ((makeWindowManagerAtoms(), true))
    {
        rack = std::make_unique<CabinetMgr> (&objects, false);
        common = std::make_unique<ZephrinCommonImpl> (&objects);
        objects.cabinetMgr = rack.get();
        objects.commonInterface = common.get();
        host = std::make_unique<ZephrinPluginHost> (&objects);
        host->SetBufferSize (blockSize);
        loaded = host->Load (juce::String (ZEPHRIN_TEST_GAIN_VST3).upToFirstOccurrenceOf ("/Contents/", false, false), 0);
    }

    ~HostedGain()
    {
        host.reset();
        objects.commonInterface = nullptr;
        common.reset();
        rack.reset();
    }

    bool atoms;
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

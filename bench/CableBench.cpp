#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "routing/Cable.h"
#include "routing/CableMgr.h"
#include "routing/CableMgrCableDrawer.h"
#include "widgets/ZephrinJack.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
class BenchModule : public Module
{
public:
    explicit BenchModule (ZephrinObjects* objects) : Module (objects, 120, 360) {}
    juce::String GetTooltipText (ZephrinComponent*) override  { return {}; }
};

constexpr int cabinetCount = 8;
constexpr int modulesPerCabinet = 5;
constexpr int jacksPerModule = 26;

/** A rack of 8 cabinets of 5 modules, each module with 13 output and 13 input jacks; with cables,
    500 of them join outputs to inputs across the rack, and the first module carries 20. */
struct CableRack
{
    explicit CableRack (bool withCables)
    {
        rack = std::make_unique<CabinetMgr> (&objects, false);
        rack->setSize (1600, 3200);
        rack->cableMgr->setBounds (0, 0, 1600, 3200);

        for (int c = 0; c < cabinetCount; ++c)
        {
            auto* cabinet = rack->Add (-1, false);

            for (int m = 0; m < modulesPerCabinet; ++m)
            {
                auto* module = new BenchModule (&objects);
                cabinet->Add (module, { m * 130, 0 }, true);
                modules.push_back (module);

                for (int j = 0; j < jacksPerModule; ++j)
                {
                    auto jack = std::make_unique<ZephrinJack> (module, j % 2 == 0 ? ZephrinJack::audioOutput : ZephrinJack::audioInput);
                    jack->setBounds (10 + (j % 4) * 25, 20 + (j / 4) * 40, 24, 24);
                    module->addAndMakeVisible (*jack);
                    jacks.push_back (std::move (jack));
                }
            }
        }

        if (! withCables)
            return;

        auto& manager = *rack->cableMgr;
        manager.randomCableColor = false;

        // The first module's 13 outputs and 7 of its inputs: 20 cables.
        for (int k = 0; k < 20; ++k)
        {
            auto* own = jacks[(size_t) (k < 13 ? 2 * k : 2 * (k - 13) + 1)].get();
            auto* other = jacks[(size_t) (jacksPerModule * (7 + k) + (own->jackType == ZephrinJack::audioOutput ? 1 : 0) + 2 * (k / 2))].get();
            manager.AddAndConnectCable (own->zephrinID, other->zephrinID, false, nullptr);
        }

        auto& random = juce::Random::getSystemRandom();
        random.setSeed (7);

        while (manager.cables.size() < 500)
        {
            auto* out = jacks[(size_t) (2 * random.nextInt ((int) jacks.size() / 2))].get();
            auto* in = jacks[(size_t) (2 * random.nextInt ((int) jacks.size() / 2) + 1)].get();

            if (out->cableId == 0 && in->cableId == 0)
                manager.AddAndConnectCable (out->zephrinID, in->zephrinID, false, nullptr);
        }
    }

    ~CableRack()
    {
        rack->cableMgr->DeleteAll();
        jacks.clear();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
    std::vector<Module*> modules;
    std::vector<std::unique_ptr<ZephrinJack>> jacks;
};

enum LayerMode
{
    live = 0,
    bufferedUnchanged = 1,
    bufferedRedrawn = 2
};

/** Paints the cable overlay with its layers over an area as the rack's repaint would, the main
    layer live, from its buffered image with nothing changed, or from its image after the area was
    marked for repaint. */
void paintArea (CableRack& bench, juce::Rectangle<int> area, LayerMode mode, benchmark::State& state)
{
    auto& overlay = *bench.rack->cableMgr;
    auto& layer = *overlay.cableDrawer;
    layer.setBufferedToImage (mode != live);
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);

    const auto paintOnce = [&]
    {
        juce::Graphics g (image);
        g.setOrigin (-area.getX(), -area.getY());
        g.reduceClipRegion (area);
        overlay.paintEntireComponent (g, false);
    };

    paintOnce();

    for (auto _ : state)
    {
        if (mode == bufferedRedrawn)
            layer.repaint (area);

        paintOnce();
    }

    state.counters["cables"] = (double) bench.rack->cableMgr->cables.size();
}
}

// Repainting a strip one cabinet high and the rack's width. Arguments: 1 with 500 cables, 0
// without; the layer mode (0 live, 1 buffered and unchanged, 2 buffered and redrawn there).
static void BM_CablesRepaintCabinetStrip (benchmark::State& state)
{
    CableRack bench (state.range (0) != 0);
    paintArea (bench, { 0, 400, 1600, 400 }, (LayerMode) state.range (1), state);
}
BENCHMARK (BM_CablesRepaintCabinetStrip)->ArgsProduct ({ { 0, 1 }, { 0, 1, 2 } })->Unit (benchmark::kMicrosecond);

// Repainting the whole cable layer, with the same arguments.
static void BM_CablesRepaintWholeLayer (benchmark::State& state)
{
    CableRack bench (state.range (0) != 0);
    paintArea (bench, { 0, 0, 1600, 3200 }, (LayerMode) state.range (1), state);
}
BENCHMARK (BM_CablesRepaintWholeLayer)->ArgsProduct ({ { 0, 1 }, { 0, 1, 2 } })->Unit (benchmark::kMicrosecond);
// Moving the module that carries 20 cables: every end on it follows.
static void BM_CablesMoveModuleWith20 (benchmark::State& state)
{
    CableRack bench (state.range (0) != 0);
    auto* module = bench.modules.front();
    int x = 0;

    for (auto _ : state)
        module->setTopLeftPosition ((x = 1 - x) * 10, 0);
}
BENCHMARK (BM_CablesMoveModuleWith20)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// Refreshing every cable after a cabinet moved.
static void BM_CablesRefreshAllAfterCabinetMove (benchmark::State& state)
{
    CableRack bench (state.range (0) != 0);

    for (auto _ : state)
        bench.rack->cableMgr->UpdateOtherCablesIfNecessary (false, true);
}
BENCHMARK (BM_CablesRefreshAllAfterCabinetMove)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// One tick of the frame timer; argument 2 with every cable 100 pixels short of its shape (reset
// before each tick, a loop over the cables that the figure includes), 1 with every cable at rest.
static void BM_CablesFrameTick (benchmark::State& state)
{
    CableRack bench (state.range (0) != 0);
    auto& manager = *bench.rack->cableMgr;

    for (auto _ : state)
    {
        if (state.range (0) == 2)
            for (auto* cable : manager.cables)
                cable->controlPoint = cable->targetControlPoint + juce::Point<float> (0.0f, 100.0f);

        manager.timerCallback (CableMgr::frameTimer);
    }
}
BENCHMARK (BM_CablesFrameTick)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// One step of a cable drag across the rack: the target under the point, snapping and the stretch
// of the dragged cable. Argument 1 with 500 cables, 0 without.
static void BM_CablesDragStep (benchmark::State& state)
{
    CableRack bench (state.range (0) != 0);
    auto& manager = *bench.rack->cableMgr;
    bench.rack->setVisible (true);
    ZephrinJack* free = nullptr;

    for (auto& jack : bench.jacks)
        if (free == nullptr && jack->jackType == ZephrinJack::audioOutput && jack->cableId == 0)
            free = jack.get();

    const auto start = manager.getLocalPoint (free, juce::Point<float> (12.0f, 12.0f));
    manager.OnCableDrag_Start (free, start, false);
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), start, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &manager, &manager, juce::Time(), start, juce::Time(), 1, true);
    int step = 0;

    for (auto _ : state)
    {
        step = (step + 1) % 50;
        manager.OnCableDrag_Continue (start + juce::Point<float> ((float) (step * 7), (float) (step * 23)), event);
    }

    manager.OnCableDrag_End ({ 1599.0f, 3199.0f });
    state.counters["cables"] = (double) manager.cables.size();
}
BENCHMARK (BM_CablesDragStep)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// One mouse move over the rack: the module under the mouse and, with "CablesMoveAway" on, the
// cables that step aside. Arguments: 1 with 500 cables, 0 without; 1 with the setting on.
static void BM_CablesMouseMoveLogic (benchmark::State& state)
{
    CableRack bench (state.range (0) != 0);
    auto& manager = *bench.rack->cableMgr;
    manager.localCableSettings.CablesMoveAway = state.range (1) != 0;
    int step = 0;

    for (auto _ : state)
    {
        step = (step + 1) % 50;
        const juce::Point<float> at ((float) (step * 31), (float) (step * 61));
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &manager, &manager, juce::Time(), at, juce::Time(), 0, false);
        manager.HandleMouseMoveCableLogic (event);
    }

    state.counters["cables"] = (double) manager.cables.size();
}
BENCHMARK (BM_CablesMouseMoveLogic)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

// One step of a module drag carrying the first cabinet's first three modules (the first with 20
// cables). Arguments: 1 with 500 cables, 0 without; 1 with "HideCablesDuringModuleDrag" on, 0 off.
static void BM_ModuleDragStepCarrying3 (benchmark::State& state)
{
    CableRack bench (state.range (0) != 0);
    auto& rack = *bench.rack;
    rack.cableMgr->localCableSettings.HideCablesDuringModuleDrag = state.range (1) != 0;

    for (size_t m = 0; m < 3; ++m)
        rack.SelectModule (bench.modules[m]->zephrinID, true, false);

    auto* grabbed = bench.modules.front();
    const auto down = rack.getLocalPoint (grabbed, juce::Point<int> (10, 10));
    rack.OnStartDrag_Module (grabbed, { 10, 10 }, down);
    int step = 0;

    for (auto _ : state)
        rack.OnContinueDrag_Module (down + juce::Point<int> ((step = 1 - step) * 40 + 20, 0));

    rack.OnEndDrag_Module (down);
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    state.counters["cables"] = (double) rack.cableMgr->cables.size();
}
BENCHMARK (BM_ModuleDragStepCarrying3)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

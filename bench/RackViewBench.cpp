/*
 * Times zooming, repainting and note loading on a rack painted into an image, with no window. Each
 * benchmark builds its own ZoomRack, whose constructor fills the cabinets, settles their sizes and
 * only then puts the viewport over them. The two paint benchmarks share paintVisibleArea, so the
 * plain repaint serves as a baseline for the zoom step.
 */
#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "rack/CabinetMgrViewport.h"
#include "rack/Module.h"
#include "rack/ModuleNoteTape.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
class TapedModule : public Module
{
public:
    explicit TapedModule (ZephrinObjects* objects) : Module (objects, 57, 360)
    {
        art.backType = 2;
        art.backColour = juce::Colour (0xff4a5560);
        art.edgeWidth[0] = art.edgeWidth[1] = 3;
    }

    juce::String GetTooltipText (ZephrinComponent*) override  { return {}; }
};

/** Four cabinets of ten painted modules with a tape each, shown in a 1200 x 800 rack view. */
struct ZoomRack
{
    ZoomRack()
    {
        rack = std::make_unique<CabinetMgr> (&objects, false);

        for (int c = 0; c < 4; ++c)
        {
            auto* cabinet = rack->Add (-1, false);

            for (int m = 0; m < 10; ++m)
            {
                // Steps of 57, the first size TapedModule hands to Module, put the last module at
                // x = 513.
                auto* module = cabinet->Add (std::make_unique<TapedModule> (&objects), juce::Point<int> { m * 57, 0 }, true);
                module->AddModuleNote ("Osc " + juce::String (m), { 2, 30 }, false, false);
            }
        }

        // Passing true moves animated components to their final places at once, so the sizes below
        // are not computed from a half-finished animation.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
        rack->UpdateCabinetSizes (true);
        viewport = std::make_unique<CabinetMgrViewport> (rack.get(), &objects);
        viewport->setSize (1200, 800);
    }

    ~ZoomRack()
    {
        // The viewport holds a raw pointer to the rack, so it goes first.
        viewport.reset();
        rack.reset();
    }

    void paintVisibleArea()
    {
        juce::Graphics g (frame);
        viewport->paintEntireComponent (g, false);
    }

    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
    std::unique_ptr<CabinetMgrViewport> viewport;
    // The same size as the viewport, so the whole visible area is painted.
    juce::Image frame { juce::Image::ARGB, 1200, 800, true };
};

/** One Ctrl+wheel step (the zoom and the repaint of the visible area) from the given percent. */
void BM_RackZoomStep (benchmark::State& state)
{
    const auto from = (float) state.range (0) / 100.0f;
    ZoomRack rack;

    for (auto _ : state)
    {
        state.PauseTiming();
        // Returns to the starting zoom untimed, so each iteration measures the same step. With
        // argument 100 this passes 1.0 and the timed call 0.9, both around the centre of the 1200
        // x 800 view.
        rack.viewport->ZoomBy (from, { 600, 400 });
        state.ResumeTiming();

        rack.viewport->ZoomBy (from - 0.1f, { 600, 400 });
        rack.paintVisibleArea();
    }
}
BENCHMARK (BM_RackZoomStep)->Arg (100)->Arg (70)->Unit (benchmark::kMillisecond);

/** The same repaint with no zoom change. */
void BM_RackRepaintUnzoomed (benchmark::State& state)
{
    ZoomRack rack;

    for (auto _ : state)
        rack.paintVisibleArea();
}
BENCHMARK (BM_RackRepaintUnzoomed)->Unit (benchmark::kMillisecond);

/** A module state with 100 note tapes loaded into a module without tapes. */
void BM_BuildTapesFromPresetNode (benchmark::State& state)
{
    ZoomRack rack;
    auto* module = rack.rack->cabinetList[0]->getModule (0);
    juce::ValueTree node ("stateInfo");
    juce::ValueTree notes ("Module_Notes");

    for (int i = 0; i < 100; ++i)
    {
        juce::ValueTree note ("note" + juce::String (i));
        note.setProperty ("text", "Note " + juce::String (i), nullptr);
        note.setProperty ("style", i % 2 == 0 ? "Tape Cream" : "Dynamo Blue", nullptr);
        // Tapes start 3 apart and are 19 high, so they overlap; the last spans y = 297 to 316.
        note.setProperty ("bounds", juce::Rectangle<int> (0, i * 3, 50, 19).toString(), nullptr);
        notes.appendChild (note, nullptr);
    }

    node.appendChild (notes, nullptr);

    for (auto _ : state)
    {
        state.PauseTiming();
        // Clears, outside the timing, the tape ZoomRack added and later those of the previous
        // load, so tapes do not pile up over iterations.
        module->RemoveAllModuleNotes (false);
        state.ResumeTiming();

        module->LoadFromPresetTree (node);
    }
}
BENCHMARK (BM_BuildTapesFromPresetNode)->Unit (benchmark::kMillisecond);
}

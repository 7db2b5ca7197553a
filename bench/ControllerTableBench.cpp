/*
 * Measures the work behind the controller table on a rack built for the purpose. TableRack makes
 * one module, registers the controls with it and adds a MIDI mapping for each; the benchmarks then
 * call the mapping manager's sort and timer pass directly, or paint a ControllerMapTab into an
 * image. The plain string sort uses the same names and gives a floor to compare the table sort
 * with. Setting up the rack and the page stays outside the timed loops.
 */
#include "BenchInstance.h"

#include "core/ZephrinObjects.h"
#include "performance/ControlMappingManager.h"
#include "performance/ControllerMapTab.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

// The controller table of the side tabs: 1,000 mappings sorted by their Name column, against
// sorting 1,000 strings alone; the 20 ms pass over the value bars; and one screenful of the
// "MIDI" page repainted.

namespace
{
struct TableModule : public Module
{
    explicit TableModule (ZephrinObjects* objects) : Module (objects, 400, 360) {}
    juce::String GetTooltipText (ZephrinComponent*) override  { return {}; }
};

// A control reduced to one stored number. It is handed back unscaled as the normalized value, so
// callers should keep it within 0 to 1.
struct TableControl : public juce::Component,
                      public ZephrinComponent
{
    explicit TableControl (ZephrinObjects* objects) : ZephrinComponent (objects, this) {}
    void SetComponentValue (double v, bool, bool) override  { value = v; }
    double GetComponentNormalizedValue() override  { return value; }
    double value = 0.0;
};

/** A rack of 1,000 controls with random names, each mapped to a controller. */
struct TableRack
{
    explicit TableRack (int count)
    {
        BenchInstance::prepareProcess();
        rack = std::make_unique<CabinetMgr> (&objects, false);
        module = rack->Add (-1, false)->Add (std::make_unique<TableModule> (&objects), juce::Point<int> { 0, 0 }, true);
        // The fixed seed gives the same names on every run, and BM_StringsSortedAlone repeats the
        // seed and the formula to sort the same ones.
        std::mt19937 random (7);

        for (int i = 0; i < count; ++i)
        {
            controls.push_back (std::make_unique<TableControl> (&objects));
            auto* control = controls.back().get();
            // The name is unique and is what the mapping refers to; the display name is random and
            // may repeat.
            control->name = "c" + juce::String (i);
            control->displayName = "Control " + juce::String ((int) (random() % 100000));
            control->setBounds (0, 0, 16, 14);
            module->addAndMakeVisible (control);
            module->AddZephrinComponent (control);

            ZephrinMapping::MapData data;
            data.moduleID = module->zephrinID;
            data.moduleUuid = module->uuid.toString();
            data.controlName = control->name;
            data.kind = ZephrinMapping::midiKind;
            // Controller numbers wrap at 128, so control 130 shares controller 2 with control 2.
            data.midiMessage = juce::MidiMessage::controllerEvent (1, i % 128, 0);
            // Runs from -1.0 to 1.0 in steps of 0.1; i = 5 gives -0.5.
            data.curve = (double) (i % 21) / 10.0 - 1.0;
            mappings().AddMapping (data);
        }
    }

    ~TableRack()
    {
        // The controls are taken off the module while it still exists, then destroyed, and the
        // rack goes last. Resetting the rack first would leave this loop with a dangling module
        // pointer.
        for (auto& control : controls)
            module->RemoveZephrinComponent (control.get());

        controls.clear();
        rack.reset();
    }

    ControlMappingManager& mappings()  { return *rack->controlMappingManager; }

    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
    Module* module = nullptr;
    std::vector<std::unique_ptr<TableControl>> controls;
};

// Minimum seconds per benchmark. It has to stand above the registrations, which read it during
// static initialisation in file order.
const double minTime = BenchInstance::once() ? 0.01 : 1.0;

void BM_MappingsSortedByName (benchmark::State& state)
{
    TableRack bench (1000);
    bool forwards = true;

    for (auto _ : state)
    {
        // The direction flips each time, so the sort never gets a list it has just put in the
        // requested order.
        bench.mappings().sortOrderChanged (ControlMappingManager::nameColumn, forwards);
        forwards = ! forwards;
    }
}

BENCHMARK (BM_MappingsSortedByName)->Unit (benchmark::kMicrosecond)->MinTime (minTime);

void BM_StringsSortedAlone (benchmark::State& state)
{
    std::mt19937 random (7);
    std::vector<juce::String> names;

    for (int i = 0; i < 1000; ++i)
        names.push_back ("Control " + juce::String ((int) (random() % 100000)));

    bool forwards = true;

    for (auto _ : state)
    {
        std::stable_sort (names.begin(), names.end(), [forwards] (const juce::String& a, const juce::String& b)
                          {
                              // With forwards set, larger strings come first. The comparison goes
                              // by character, so "Control 9" precedes "Control 10". Equal names
                              // yield false both ways, as stable_sort requires.
                              const int order = a.compareIgnoreCase (b);
                              return forwards ? order > 0 : order < 0;
                          });
        forwards = ! forwards;
        benchmark::DoNotOptimize (names.data());
    }
}

BENCHMARK (BM_StringsSortedAlone)->Unit (benchmark::kMicrosecond)->MinTime (minTime);

/** Arg 0: no control moved since the last pass; 1: every control moved. */
void BM_ValueBarTimerPass (benchmark::State& state)
{
    TableRack bench (1000);
    auto page = std::make_unique<ControllerMapTab> (&bench.objects);
    page->setSize (300, 500);
    const bool moving = state.range (0) != 0;
    double value = 0.0;

    for (auto _ : state)
    {
        if (moving)
        {
            // The value jumps between 1 and 0, so every bar differs from the previous pass.
            // Writing the 1,000 values is part of the measured time.
            value = value > 0.5 ? 0.0 : 1.0;

            for (auto& control : bench.controls)
                control->value = value;
        }

        bench.mappings().timerCallback();
    }

    // The page uses the rack's objects, so it goes before the rack does.
    page.reset();
}

BENCHMARK (BM_ValueBarTimerPass)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->MinTime (minTime);

void BM_ScreenfulOfTheMidiPageRepainted (benchmark::State& state)
{
    TableRack bench (1000);
    auto page = std::make_unique<ControllerMapTab> (&bench.objects);
    page->setSize (300, 500);
    // The rows are brought up to date and one value pass is run before timing, leaving only
    // painting in the loop.
    page->controllerTable->updateContent();
    bench.mappings().timerCallback();
    juce::Image image (juce::Image::ARGB, 300, 500, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        page->paintEntireComponent (g, true);
    }

    page.reset();
}

BENCHMARK (BM_ScreenfulOfTheMidiPageRepainted)->Unit (benchmark::kMillisecond)->MinTime (minTime);
}

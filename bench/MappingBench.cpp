/*
 * Times controller lookup and knob painting on a rack built afresh for each call of a benchmark
 * function, outside the timed loop. MappingRack registers the controls under numbered names, and
 * dataOf addresses them by module and name, so a mapping's data needs no pointer to a control. The
 * caller's vector owns the controls, and release must run at the end, while rack and controls both
 * still exist. Argument 0 gives the baseline, 1 the loaded case.
 */
#include "BenchInstance.h"

#include "core/ZephrinObjects.h"
#include "performance/ControlMappingManager.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "widgets/ZephrinKnob.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// The audio thread's share of the controller mappings: a block of 64 controllers matched against
// 1,000 MIDI mappings, against a block without MIDI; and 500 knobs painted with the learn
// overlay, against the same knobs out of learn mode.

namespace
{
struct BenchModule : public Module
{
    explicit BenchModule (ZephrinObjects* objects) : Module (objects, 400, 360) {}
    juce::String GetTooltipText (ZephrinComponent*) override  { return {}; }
};

struct BenchControl : public juce::Component,
                      public ZephrinComponent
{
    explicit BenchControl (ZephrinObjects* objects) : ZephrinComponent (objects, this) {}
    // Stores the value without a repaint, so a mapping that reaches the control adds next to no
    // cost of its own.
    void SetComponentValue (double v, bool, bool) override  { value = v; }
    double GetComponentNormalizedValue() override  { return value; }
    double value = 0.0;
};

/** One rack with one module of controls, each named c0, c1, ... */
struct MappingRack
{
    template <typename Control>
    MappingRack (int controlCount, std::vector<std::unique_ptr<Control>>& controls)
    {
        BenchInstance::prepareProcess();
        rack = std::make_unique<CabinetMgr> (&objects, false);
        module = rack->Add (-1, false)->Add (std::make_unique<BenchModule> (&objects), juce::Point<int> { 0, 0 }, true);

        for (int i = 0; i < controlCount; ++i)
        {
            controls.push_back (std::make_unique<Control> (&objects));
            auto* control = controls.back().get();
            control->name = "c" + juce::String (i);
            // Twenty controls to a row: c41 sits at x 16, y 28. The 500 knobs fill 25 rows, 320 by
            // 350, and so fit the 320 by 360 image they are painted into.
            control->setBounds ((i % 20) * 16, (i / 20) * 14, 16, 14);
            module->addAndMakeVisible (control);
            module->AddZephrinComponent (control);
        }
    }

    template <typename Control>
    void release (std::vector<std::unique_ptr<Control>>& controls)
    {
        // The loop goes through module, so the rack has to outlive it; the controls are destroyed
        // before the rack is.
        for (auto& control : controls)
            module->RemoveZephrinComponent (control.get());

        controls.clear();
        rack.reset();
    }

    ZephrinMapping::MapData dataOf (const juce::String& controlName) const
    {
        ZephrinMapping::MapData data;
        data.moduleID = module->zephrinID;
        data.moduleUuid = module->uuid.toString();
        data.controlName = controlName;
        return data;
    }

    ControlMappingManager& mappings()  { return *rack->controlMappingManager; }

    // Declared before rack and so destroyed after it, because the rack is given its address.
    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
    Module* module = nullptr;
};

void BM_MappedControllersOfABlock (benchmark::State& state)
{
    const bool withMidi = state.range (0) != 0;
    std::vector<std::unique_ptr<BenchControl>> controls;
    MappingRack bench (1000, controls);

    for (int i = 0; i < 1000; ++i)
    {
        auto data = bench.dataOf ("c" + juce::String (i));
        data.kind = ZephrinMapping::midiKind;
        // Channel and controller repeat together every 128 mappings, so the 1,000 mappings share
        // 128 pairs. On channel 1 only multiples of 16 are mapped: of the block's controllers 0 to
        // 63, those are 0, 16, 32 and 48, with eight mappings each.
        data.midiMessage = juce::MidiMessage::controllerEvent (1 + i % 16, i % 128, 0);
        bench.mappings().AddMapping (data);
    }

    juce::MidiBuffer block;

    if (withMidi)
        for (int i = 0; i < 64; ++i)
            block.addEvent (juce::MidiMessage::controllerEvent (1, i, i), i);

    for (auto _ : state)
    {
        int used = 0;

        for (const auto event : block)
            used += bench.mappings().OnMIDIMessage (event.data, event.numBytes) ? 1 : 0;

        benchmark::DoNotOptimize (used);
    }

    // Runs outside the timed loop, and before release while the controls still exist.
    bench.mappings().DeliverAudioThreadWork();
    bench.release (controls);
}

BENCHMARK (BM_MappedControllersOfABlock)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->MinTime (BenchInstance::once() ? 0.01 : 1.0);

void BM_KnobsPaintedInLearnMode (benchmark::State& state)
{
    const bool learning = state.range (0) != 0;
    std::vector<std::unique_ptr<ZephrinKnob>> knobs;
    MappingRack bench (500, knobs);

    // Every second knob is mapped, so a frame holds 250 mapped knobs and 250 unmapped ones.
    for (int i = 0; i < 500; i += 2)
    {
        auto data = bench.dataOf ("c" + juce::String (i));
        data.kind = ZephrinMapping::midiKind;
        data.midiMessage = juce::MidiMessage::controllerEvent (1, i % 128, 0);
        bench.mappings().AddMapping (data);
    }

    bench.module->setBounds (0, 0, 320, 360);
    bench.mappings().SetLearnMode (learning, 0);
    juce::Image image (juce::Image::ARGB, 320, 360, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        bench.module->paintEntireComponent (g, true);
    }

    bench.mappings().SetLearnMode (false, 0);
    bench.release (knobs);
}

BENCHMARK (BM_KnobsPaintedInLearnMode)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->MinTime (BenchInstance::once() ? 0.01 : 1.0);
}

#include "jvm/support/InterfacePatchTest.h"

#include "performance/ControlMappingManager.h"
#include "performance/SnapshotManager.h"
#include "routing/BusManager.h"
#include "routing/PerformPanel.h"
#include "support/MessageLoop.h"
#include "widgets/ZephrinComponent.h"

// The seeds of the host-state fuzzer are blocks of real patches, written by the instance itself.
// Run by hand after the block's format changes:
//   zephrin_jvm_tests --gtest_also_run_disabled_tests --gtest_filter=HostStateSeeds.*
// ZEPHRIN_HOST_STATE_SEEDS names another folder than tests/corpus/host-state.

namespace
{
class HostStateSeeds : public InterfacePatchTest
{
protected:
    static juce::File seedFolder()
    {
        const auto chosen = juce::SystemStats::getEnvironmentVariable ("ZEPHRIN_HOST_STATE_SEEDS", {});
        return chosen.isNotEmpty() ? juce::File (chosen)
                                   : juce::File (ZEPHRIN_SOURCE_ROOT).getChildFile ("tests/corpus/host-state");
    }

    /** Writes the instance's block as the seed of that name, then empties the patch for the next. */
    void writeSeed (const char* name)
    {
        // Modules are written where they stand: every slide ends first.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
        pumpMessages (20);
        rack->undoManager.clearUndoHistory();

        juce::MemoryOutputStream block;
        ASSERT_TRUE (ui->SavePluginState (&block, "CurrentState")) << name;
        ASSERT_TRUE (seedFolder().getChildFile (name).replaceWithData (block.getData(), block.getDataSize())) << name;

        presets->ClearPreset();
        pumpMessages (20);
        cabinet = rack->Add (-1, false);
    }
};
}

TEST_F (HostStateSeeds, DISABLED_WriteTheBlocksOfRealPatches)
{
    ASSERT_TRUE (seedFolder().createDirectory());

    ASSERT_NO_FATAL_FAILURE (writeSeed ("bare-rack.state"));

    JavaModule* source = nullptr;
    JavaModule* gain = nullptr;
    ASSERT_NO_FATAL_FAILURE (loadHalfRampPatch (source, gain));
    cables->transparencyLevel = 0.4f;
    cables->randomCableColor = false;
    cables->cableColor = juce::Colour (0xff2080c0);
    ASSERT_NO_FATAL_FAILURE (writeSeed ("two-modules-cabled.state"));

    // Controls in two cabinets, a named bus, a renamed perform knob, a perform mapping, a host
    // parameter and two variations with the second active.
    source = load ("SourceModule");
    auto* controls = load ("ControlModule");
    auto* first = cabinet;
    cabinet = rack->Add (-1, false);
    gain = load ("GainModule");
    cabinet = first;
    ASSERT_NE (connect (subJack (source, "Out"), subJack (gain, "In")), nullptr);
    ASSERT_NE (connect (subJack (source, "Out", 1), subJack (gain, "In", 3)), nullptr);
    ASSERT_NE (connect (subJack (gain, "Out"), subJack (io, "Output 2L")), nullptr);

    auto* knob = controls->GetZephrinComponentByName ("cutoff");
    auto* slider = controls->GetZephrinComponentByName ("mix");
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (slider, nullptr);

    BusManager::_TBusInfo bus;
    bus.channel = 3;
    bus.name = "Drums";
    bus.color = juce::Colour (0xff336699);
    ASSERT_TRUE (rack->busManager->EditBus (BusManager::Mono, 3, bus, false));
    rack->performModule->UpdatePerformControlName ("Knob 1", "Brightness", false, false);

    knob->SetComponentNormalized (0.25, true, true, false);
    juce::String soft ("Soft"), loud ("Loud");
    ASSERT_TRUE (rack->snapshotManager->SaveCurrentSetUpAsSnapShot (soft));
    knob->SetComponentNormalized (0.75, true, true, false);
    slider->SetComponentNormalized (0.1, true, true, false);
    ASSERT_TRUE (rack->snapshotManager->SaveCurrentSetUpAsSnapShot (loud));
    ASSERT_TRUE (rack->snapshotManager->SetSnapshot (1));

    auto& mappings = *rack->controlMappingManager;
    mappings.MapToPerformanceControl (knob, "Knob 1");
    mappings.HandleMenuSelection (slider, 1 + 5);
    ASSERT_NO_FATAL_FAILURE (writeSeed ("controls-variations-mappings.state"));

    // MIDI and poly cables between two modules.
    auto* sender = load ("MidiModule");
    auto* receiver = load ("MidiModule");
    ASSERT_NE (connect (subJack (sender, "MIDI Out"), subJack (receiver, "MIDI In")), nullptr);
    ASSERT_NE (connect (subJack (sender, "Poly Out"), subJack (receiver, "Poly In")), nullptr);
    rack->ShowPerformModule (false);
    ASSERT_NO_FATAL_FAILURE (writeSeed ("midi-and-poly-cables.state"));
}

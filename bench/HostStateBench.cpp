#include "BenchInstance.h"

#include "core/JavaEngine.h"
#include "core/JavaModule.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "performance/SnapshotManager.h"
#include "presets/PresetManager.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "routing/CableMgr.h"
#include "routing/IOModule.h"
#include "store/Catalog.h"
#include "store/TCatItem.h"
#include "store/ZephrinWeb.h"
#include "widgets/ZephrinComponent.h"
#include "widgets/ZephrinMultiJack.h"

#include <benchmark/benchmark.h>

// A host saving and restoring a whole patch through the interface, on the message thread: 60 Java
// modules in 10 cabinets, 300 cables and 8 variations. The floor is JUCE writing and reading the
// same tree alone; the checked read is the bounded reader every host block goes through first.
// A restore counts until the patch is whole again: its deferred end run and the mix resumed.

namespace
{
constexpr int moduleCount = 60;
constexpr int modulesPerCabinet = 6;
constexpr int subJacks = 6;
constexpr int variationCount = 8;
constexpr int restoreWaitMs = 10000;

/** The patch built once in the second instance, its block and its tree. */
struct BenchPatch
{
    ZephrinInterface* ui = nullptr;
    PresetManager* presets = nullptr;
    CabinetMgr* rack = nullptr;
    juce::MemoryBlock block;
    juce::ValueTree tree;
    juce::String error;
};

/** A packed test module, listed in the catalog as an installed product so that a restore makes it again. */
JavaModule* addModule (ZephrinObjects& objects, Cabinet& cabinet, const juce::String& name)
{
    const auto path = juce::File (ZEPHRIN_BENCH_MODULES_DIR).getChildFile (name + ".module").getFullPathName();
    auto& catalog = *ZephrinWeb::getInstance()->catalog;
    TCatItem item;

    if (catalog.GetItemByFullyQualifiedPackageName ("zephrintest/" + name, item) < 0)
    {
        item.productID = name;
        item.name = name;
        item.productType = "modules";
        item.fullyQualifiedPackage = "zephrintest/" + name;
        item.filePath = path;
        item.bOwnedByUser = true;
        item.revisionNumber = 1;
        catalog.items.add (item);
    }

    auto module = std::make_unique<JavaModule> (&objects);

    if (! module->Load (path))
        return nullptr;

    return cabinet.Add (std::move (module), { -1, 0 }, false);
}

ZephrinJack* subJack (Module* module, const char* name, int index)
{
    auto* jacks = dynamic_cast<ZephrinMultiJack*> (module->GetZephrinComponentByName (name));
    return jacks != nullptr ? jacks->GetJack (index) : nullptr;
}

bool restored (const BenchPatch& patch)
{
    const auto* io = patch.rack->ioModule.get();
    return ! patch.presets->IsLoadingPreset() && (io == nullptr || ! io->IsMixingPaused());
}

bool waitUntilRestored (const BenchPatch& patch)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) restoreWaitMs;

    while (! restored (patch))
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return true;
}

/** The patch's size as the rack holds it, written like "60 modules, 300 cables, 8 variations". */
juce::String sizeOf (const BenchPatch& patch)
{
    return juce::String (patch.rack->NumModules (false)) + " modules, " + juce::String (patch.rack->cableMgr->cables.size())
           + " cables, " + juce::String (patch.rack->snapshotManager->GetNumSnapshots()) + " variations";
}

const juce::String wantedSize = juce::String (moduleCount) + " modules, 300 cables, " + juce::String (variationCount) + " variations";

/** Every sixth module has controls, the others cable each of their six outputs to another's input. */
void buildPatch (BenchPatch& patch, ZephrinObjects& objects)
{
    std::vector<Module*> cabled, controls;
    Cabinet* cabinet = nullptr;

    for (int m = 0; m < moduleCount; ++m)
    {
        if (m % modulesPerCabinet == 0 && (cabinet = patch.rack->Add (-1, false)) == nullptr)
            return;

        const bool withControls = m % modulesPerCabinet == modulesPerCabinet - 1;
        auto* module = addModule (objects, *cabinet, withControls ? "ControlModule" : "GainModule");

        if (module == nullptr)
            return;

        (withControls ? controls : cabled).push_back (module);
    }

    const int count = (int) cabled.size();

    // Input s of each module takes output s of the module 1 + s places before it.
    for (int i = 0; i < count; ++i)
    {
        for (int s = 0; s < subJacks; ++s)
        {
            auto* out = subJack (cabled[(size_t) i], "Out", s);
            auto* in = subJack (cabled[(size_t) ((i + 1 + s) % count)], "In", s);

            if (out != nullptr && in != nullptr)
                patch.rack->cableMgr->AddAndConnectCable (out->zephrinID, in->zephrinID, false, nullptr);
        }
    }

    for (int v = 0; v < variationCount; ++v)
    {
        for (size_t c = 0; c < controls.size(); ++c)
            for (const auto* name : { "cutoff", "mix" })
                if (auto* control = controls[c]->GetZephrinComponentByName (name))
                    control->SetComponentNormalized ((double) ((v + (int) c) % 9) / 8.0, true, true, false);

        auto name = "Variation " + juce::String (v + 1);
        patch.rack->snapshotManager->SaveCurrentSetUpAsSnapShot (name);
    }

    // Modules are saved where they stand: every slide ends first.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    patch.rack->undoManager.clearUndoHistory();
}

BenchPatch& benchPatch()
{
    static BenchPatch patch = []
    {
        BenchPatch made;
        auto* objects = BenchInstance::getSecond().getZephrinObjects();

        if (objects == nullptr || objects->mainInterface == nullptr || objects->presetManager == nullptr
            || objects->cabinetMgr == nullptr || JavaEngine::mEngine == nullptr || ! JavaEngine::mEngine->IsEngineOK())
        {
            made.error = "the Java runtime or the instance did not start";
            return made;
        }

        made.ui = objects->mainInterface;
        made.presets = objects->presetManager;
        made.rack = objects->cabinetMgr;
        buildPatch (made, *objects);

        if (sizeOf (made) != wantedSize)
        {
            made.error = "the patch holds " + sizeOf (made);
            return made;
        }

        juce::MemoryOutputStream out (made.block, false);

        if (! made.ui->SavePluginState (&out, "CurrentState"))
        {
            made.error = "no host block was written";
            return made;
        }

        out.flush();
        made.tree = juce::ValueTree::readFromData (made.block.getData(), made.block.getSize());

        // One restore first: the patch must come back whole for the figures to mean anything.
        juce::MemoryInputStream in (made.block, false);

        if (! made.ui->LoadPluginState (&in) || ! waitUntilRestored (made) || sizeOf (made) != wantedSize)
            made.error = "the restored patch holds " + sizeOf (made);

        return made;
    }();

    return patch;
}

/** Runs the step once per iteration on the patch, and counts the block's bytes as processed; a
    step that fails, or a patch that could not be built, skips the benchmark. */
template <typename Step>
void runOnPatch (benchmark::State& state, Step&& step)
{
    auto& patch = benchPatch();

    if (patch.error.isNotEmpty())
    {
        state.SkipWithError (patch.error.toRawUTF8());
        return;
    }

    for (auto _ : state)
    {
        if (! step (patch))
        {
            state.SkipWithError ("the step failed");
            return;
        }
    }

    state.counters["block_bytes"] = (double) patch.block.getSize();
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) patch.block.getSize());
}
}

static void BM_HostStateSave (benchmark::State& state)
{
    runOnPatch (state, [] (BenchPatch& patch)
    {
        juce::MemoryOutputStream out;
        const bool written = patch.ui->SavePluginState (&out, "CurrentState");
        benchmark::DoNotOptimize (out.getDataSize());
        return written;
    });
}
BENCHMARK (BM_HostStateSave)->Unit (benchmark::kMillisecond);

static void BM_HostStateRestore (benchmark::State& state)
{
    runOnPatch (state, [] (BenchPatch& patch)
    {
        juce::MemoryInputStream in (patch.block, false);
        return patch.ui->LoadPluginState (&in) && waitUntilRestored (patch) && sizeOf (patch) == wantedSize;
    });
}
BENCHMARK (BM_HostStateRestore)->Unit (benchmark::kMillisecond);

static void BM_HostStateTreeWritePlain (benchmark::State& state)
{
    runOnPatch (state, [] (BenchPatch& patch)
    {
        juce::MemoryOutputStream out;
        patch.tree.writeToStream (out);
        benchmark::DoNotOptimize (out.getDataSize());
        return true;
    });
}
BENCHMARK (BM_HostStateTreeWritePlain)->Unit (benchmark::kMillisecond);

static void BM_HostStateTreeReadPlain (benchmark::State& state)
{
    runOnPatch (state, [] (BenchPatch& patch)
    {
        juce::MemoryInputStream in (patch.block, false);
        return juce::ValueTree::readFromStream (in).isValid();
    });
}
BENCHMARK (BM_HostStateTreeReadPlain)->Unit (benchmark::kMillisecond);

static void BM_HostStateTreeReadChecked (benchmark::State& state)
{
    runOnPatch (state, [] (BenchPatch& patch)
    {
        juce::MemoryInputStream in (patch.block, false);
        return JavaModule::ReadCheckedTree (in).isValid();
    });
}
BENCHMARK (BM_HostStateTreeReadChecked)->Unit (benchmark::kMillisecond);

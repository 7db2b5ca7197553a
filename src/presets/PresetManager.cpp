#include "presets/PresetManager.h"

#include "presets/PresetDB.h"

#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "core/ZephrinConstants.h"
#include "routing/BusManager.h"
#include "routing/CableMgr.h"
#include "routing/IOModule.h"

PresetManager::PresetManager (ZephrinObjects* objects)
    : mZephrinObjects (objects),
      presetDB (PresetDB::getInstance())
{
    fxFilterButton.setClickingTogglesState (true);
}

PresetManager::~PresetManager() = default;

bool PresetManager::LoadPreset (const juce::ValueTree& preset, bool)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* rack = mZephrinObjects != nullptr ? mZephrinObjects->cabinetMgr : nullptr;

    if (rack == nullptr)
        return false;

    rack->UnselectAll();
    rack->Reset();

    auto* io = rack->ioModule.get();

    if (io != nullptr)
        io->PauseMixing (true, false);

    // The buses come first: the multi-jacks join them as their modules load.
    if (rack->busManager != nullptr)
        rack->busManager->LoadFromPresetTree (preset.getChildWithName (BUS_MANAGER_NODE));

    for (const auto& child : preset)
    {
        if (! child.getType().toString().startsWith ("cabinet_"))
            continue;

        Cabinet* cabinet = nullptr;

        if ((bool) child["isIoModuleCabinet"])
            cabinet = rack->GetCabinet (rack->ioCabinetID);
        else
            cabinet = rack->Add (-1, false);

        if (cabinet != nullptr)
            cabinet->LoadFromPresetTree (child);
    }

    if (auto cables = preset.getChildWithName ("cables"); cables.isValid() && rack->cableMgr != nullptr)
        rack->cableMgr->LoadFromPresetTree (cables, nullptr, false);

    rack->FixModulesAfterLoad();

    if (io != nullptr)
        io->PauseMixing (false, true);

    return true;
}

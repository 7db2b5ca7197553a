/*
 * Lets the variations code reach the rack through the SnapshotHost interface, mostly by passing
 * calls on to the CabinetMgr it holds. Modules are saved by index but loaded by the Uuid stored in
 * their tree, so a variation still finds its modules after their order has changed. The
 * constructor also installs two shared hooks on MappingHost, which work from the ZephrinObjects
 * given to them and not from this particular rack.
 */
#include "rack/CabinetSnapshotHost.h"

#include "core/JavaModule.h"
#include "core/ZephrinObjects.h"
#include "performance/ControlMappingManager.h"
#include "rack/CabinetMappingHost.h"
#include "rack/CabinetMgr.h"
#include "rack/ZephrinToolTipManager.h"
#include "routing/IOModule.h"

// The hooks capture nothing, so installing them again for another rack changes nothing for the
// racks already there.
CabinetSnapshotHost::CabinetSnapshotHost (CabinetMgr& rackToUse)
    : rack (rackToUse)
{
    // Every rack makes its variations' host before its mapping manager, which reaches the
    // instance's rack through what is installed here.
    MappingHost::forInstance = [] (ZephrinObjects& objects) -> std::unique_ptr<MappingHost>
    {
        if (objects.cabinetMgr == nullptr)
            return nullptr;

        return std::make_unique<CabinetMappingHost> (*objects.cabinetMgr);
    };

    MappingHost::managerOf = [] (ZephrinObjects& objects) -> ControlMappingManager*
    {
        return objects.cabinetMgr != nullptr ? objects.cabinetMgr->controlMappingManager.get() : nullptr;
    };
}

int CabinetSnapshotHost::numModules()
{
    return rack.NumModules (true);
}

// Returns false, with child untouched, for an index whose module is not a JavaModule or does not
// want to be saved.
bool CabinetSnapshotHost::saveModule (int index, juce::ValueTree& child)
{
    auto* module = dynamic_cast<JavaModule*> (rack.GetModuleByIndex (index));

    if (module == nullptr || ! module->ShouldSaveToPresetTree())
        return false;

    module->SaveToPresetTree (child);
    // Written after the module has saved its own data; loadModule looks the module up by this
    // property.
    child.setProperty ("module-id", module->uuid.toString(), nullptr);
    return true;
}

void CabinetSnapshotHost::loadModule (const juce::ValueTree& child)
{
    // A tree whose module is no longer in the rack, or is not a JavaModule, is passed over
    // silently.
    if (auto* module = dynamic_cast<JavaModule*> (rack.findModuleByUuid (child.getProperty ("module-id").toString())))
        module->LoadFromPresetTree (child);
}

void CabinetSnapshotHost::notifyModules()
{
    // A Java callback may add or delete modules: walk a copy and skip the ones gone meanwhile.
    juce::Array<juce::WeakReference<Module>> modules;

    for (int i = 0; i < rack.NumModules (true); ++i)
        modules.add (rack.GetModuleByIndex (i));

    for (auto& ref : modules)
        if (auto* module = dynamic_cast<JavaModule*> (ref.get()))
            module->OnShapshotListChanged();
}

void CabinetSnapshotHost::beginTransaction (const juce::String& name)
{
    rack.undoManager.beginNewTransaction (name);
}

void CabinetSnapshotHost::performUndoable (std::unique_ptr<juce::UndoableAction> step)
{
    rack.PerformUndoable (std::move (step));
}

juce::Component* CabinetSnapshotHost::dialogParent()
{
    return &rack;
}

ZephrinObjects* CabinetSnapshotHost::instanceObjects()
{
    return rack.objects;
}

ControlMappingManager* CabinetSnapshotHost::mappings()
{
    return rack.controlMappingManager.get();
}

ModulePanel* CabinetSnapshotHost::ioPanel()
{
    return rack.ioModule.get();
}

// An id counts as taken whether a module or a single component holds it.
bool CabinetSnapshotHost::idInUse (unsigned int id)
{
    return rack.findModuleByID (id) != nullptr || rack.GetZephrinComponent (id) != nullptr;
}

void CabinetSnapshotHost::suppressValueTips (bool suppress)
{
    auto* tips = rack.toolTipManager.get();

    if (tips == nullptr)
        return;

    tips->suspendTips = suppress;

    // The housekeeping timer stops along with the tips. Ending the suppression twice leaves a
    // running timer alone, as starting it again would restart its interval.
    if (suppress)
        tips->stopTimer (ZephrinToolTipManager::housekeepingTimerId);
    else if (! tips->isTimerRunning (ZephrinToolTipManager::housekeepingTimerId))
        tips->startTimer (ZephrinToolTipManager::housekeepingTimerId, ZephrinToolTipManager::housekeepingMs);
}

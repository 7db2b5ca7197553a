/*
 * Declares the adapter through which variations code saves, restores and notifies the modules of
 * one rack without depending on CabinetMgr itself.
 */
#pragma once

#include "performance/SnapshotHost.h"

class CabinetMgr;

/** The rack as its variations manager sees it. */
class CabinetSnapshotHost : public SnapshotHost
{
public:
    explicit CabinetSnapshotHost (CabinetMgr& rack);

    int numModules() override;
    /* False means that the module at index adds nothing to the variation. */
    bool saveModule (int index, juce::ValueTree& child) override;
    void loadModule (const juce::ValueTree& child) override;
    void notifyModules() override;
    void beginTransaction (const juce::String& name) override;
    void performUndoable (std::unique_ptr<juce::UndoableAction> step) override;
    juce::Component* dialogParent() override;
    ZephrinObjects* instanceObjects() override;
    ControlMappingManager* mappings() override;
    ModulePanel* ioPanel() override;
    bool idInUse (unsigned int id) override;
    void suppressValueTips (bool suppress) override;

private:
    /* Held by reference and not owned, so the rack must outlive this host. */
    CabinetMgr& rack;

    JUCE_DECLARE_NON_COPYABLE (CabinetSnapshotHost)
};

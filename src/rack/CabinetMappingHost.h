#pragma once

#include "performance/MappingHost.h"

class CabinetMgr;

/** The rack as its mapping manager sees it. */
class CabinetMappingHost : public MappingHost
{
public:
    explicit CabinetMappingHost (CabinetMgr& rack);

    ModulePanel* findModuleByUuid (const juce::String& uuidText) override;
    juce::String uuidOf (ModulePanel& module) override;
    ZephrinComponent* findControl (ModulePanel& module, const juce::String& controlName) override;
    ModulePanel* ioPanel() override;
    ModulePanel* performPanel() override;
    bool savedWithAppPreferences (ModulePanel& module, ZephrinComponent* control) override;
    juce::UndoManager* undoManager() override;
    void resetAllCachedImages() override;
    juce::String performControlShownName (const juce::String& controlName) override;
    void clearPerformControl (const juce::String& controlName) override;
    juce::Component* dialogParent() override;
    juce::String moduleClassName (ModulePanel& module) override;
    juce::String moduleLocation (ModulePanel& module) override;

private:
    CabinetMgr& rack;

    JUCE_DECLARE_NON_COPYABLE (CabinetMappingHost)
};

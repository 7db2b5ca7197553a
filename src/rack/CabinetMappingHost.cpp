#include "rack/CabinetMappingHost.h"

#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "routing/IOModule.h"
#include "routing/PerformPanel.h"

CabinetMappingHost::CabinetMappingHost (CabinetMgr& rackToUse)
    : rack (rackToUse)
{
}

ModulePanel* CabinetMappingHost::findModuleByUuid (const juce::String& uuidText)
{
    return rack.findModuleByUuid (uuidText);
}

juce::String CabinetMappingHost::uuidOf (ModulePanel& module)
{
    auto* rackModule = dynamic_cast<Module*> (&module);
    return rackModule != nullptr ? rackModule->uuid.toString() : juce::String();
}

ZephrinComponent* CabinetMappingHost::findControl (ModulePanel& module, const juce::String& controlName)
{
    auto* rackModule = dynamic_cast<Module*> (&module);
    return rackModule != nullptr ? rackModule->GetZephrinComponentByName (controlName) : nullptr;
}

ModulePanel* CabinetMappingHost::ioPanel()
{
    return rack.ioModule.get();
}

ModulePanel* CabinetMappingHost::performPanel()
{
    return rack.performModule.get();
}

bool CabinetMappingHost::savedWithAppPreferences (ModulePanel& module, ZephrinComponent* control)
{
    auto* rackModule = dynamic_cast<Module*> (&module);
    return rackModule != nullptr && rackModule->ControllerMappingsSavedWithAppPreferences (control);
}

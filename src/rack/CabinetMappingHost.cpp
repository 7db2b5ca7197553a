#include "rack/CabinetMappingHost.h"

#include "core/JavaModule.h"
#include "rack/Cabinet.h"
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

juce::UndoManager* CabinetMappingHost::undoManager()
{
    return &rack.undoManager;
}

void CabinetMappingHost::resetAllCachedImages()
{
    rack.ResetAllCachedImagesForAllControls();
}

juce::String CabinetMappingHost::performControlShownName (const juce::String& controlName)
{
    auto* panel = rack.performModule.get();
    const int index = panel != nullptr ? panel->ParamIndexByControlName (controlName) : -1;
    auto* parameter = index >= 0 ? panel->parameters[index] : nullptr;
    return parameter != nullptr ? parameter->displayName : juce::String();
}

void CabinetMappingHost::clearPerformControl (const juce::String& controlName)
{
    if (auto* panel = rack.performModule.get())
        panel->ClearControl (controlName);
}

juce::Component* CabinetMappingHost::dialogParent()
{
    return &rack;
}

juce::String CabinetMappingHost::moduleClassName (ModulePanel& module)
{
    auto* javaModule = dynamic_cast<JavaModule*> (&module);
    return javaModule != nullptr ? javaModule->ModuleClassName (true) : juce::String();
}

juce::String CabinetMappingHost::moduleLocation (ModulePanel& module)
{
    auto* javaModule = dynamic_cast<JavaModule*> (&module);
    auto* cabinet = javaModule != nullptr ? javaModule->GetCabinet() : nullptr;

    if (cabinet == nullptr)
        return {};

    const int c = rack.cabinetList.indexOf (cabinet) + 1;
    const int index = cabinet->modules.indexOf (javaModule);
    const int m = index >= 0 ? index + 1 : 1;
    return javaModule->ModuleClassName (true) + " [" + juce::translate ("Cabinet ") + juce::String (c) + " "
         + juce::translate ("Module") + " " + juce::String (m) + "]";
}

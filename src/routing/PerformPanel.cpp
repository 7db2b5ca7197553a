#include "routing/PerformPanel.h"

#include "PanelModuleFiles.h"

PerformPanelModule::PerformPanelModule (ZephrinObjects* objects)
    : JavaModule (objects)
{
    bBuiltIn = true;

    juce::MemoryInputStream file (PanelModuleFiles::Performer_module, (size_t) PanelModuleFiles::Performer_moduleSize, false);
    Load (&file);

    uuid = juce::Uuid (juce::String (fixedUuid));
    minimumWidth = getWidth();

    if (javaObject == nullptr)
        return;

    if (infoHeight <= 0)
        setSize (getWidth(), 75);
}

PerformPanelModule::~PerformPanelModule()
{
    masterReference.clear();
}

TPPM_Control_Type PerformPanelModule::KindOf (ZephrinComponent* control)
{
    const auto type = control != nullptr ? control->WantsSkinType() : juce::String();
    return type == "button" || type == "toggle" ? TPPM_Control_Type::buttons : TPPM_Control_Type::knobs;
}

juce::Array<ZephrinComponent*> PerformPanelModule::performControls (TPPM_Control_Type kind)
{
    juce::Array<ZephrinComponent*> found;

    for (auto& entry : components)
        if (auto* control = entry.get())
            if (control->performPanelFlag && KindOf (control) == kind)
                found.add (control);

    return found;
}

juce::StringArray PerformPanelModule::ListOfFriendlyControlNames (TPPM_Control_Type kind)
{
    juce::StringArray names;

    for (auto* control : performControls (kind))
        names.add (control->displayName.isNotEmpty() ? control->displayName : control->name);

    return names;
}

juce::StringArray PerformPanelModule::ListOfControlNames (TPPM_Control_Type kind)
{
    juce::StringArray names;

    for (auto* control : performControls (kind))
        names.add (control->name);

    return names;
}

int PerformPanelModule::GetControlIndex (ZephrinComponent* control, bool)
{
    return control != nullptr ? performControls (KindOf (control)).indexOf (control) : -1;
}

juce::String PerformPanelModule::GetDefaultNameFromZephrinComponent (ZephrinComponent* control)
{
    return GetControlIndex (control, false) >= 0 ? control->name : juce::String();
}

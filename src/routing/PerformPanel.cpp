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

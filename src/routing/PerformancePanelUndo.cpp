/*
 * Applies a recorded rename in either direction. The panel is looked up afresh each time a name is
 * applied and the control is found by its key, so the step holds no pointer to either.
 */
#include "routing/PerformancePanelUndo.h"

#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "routing/PerformPanel.h"

PerformancePanelUndo::PerformancePanelUndo (ZephrinObjects* context, juce::String oldNameToUse, juce::String newNameToUse, juce::String keyToUse)
    : objects (context),
      oldName (oldNameToUse),
      newName (newNameToUse),
      key (keyToUse)
{
}

void PerformancePanelUndo::rename (const juce::String& name)
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    // Passed as not undoable, so that undoing or redoing does not record a further step.
    if (auto* panel = rack != nullptr ? rack->performModule.get() : nullptr)
        panel->UpdatePerformControlName (key, name, false, true);
}

bool PerformancePanelUndo::perform()
{
    if (skipFirst)
    {
        skipFirst = false;
        return true;
    }

    rename (newName);
    return true;
}

bool PerformancePanelUndo::undo()
{
    rename (oldName);
    return true;
}

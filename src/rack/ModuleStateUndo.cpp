/*
 * Switches a module between two stored states, finding it again by Uuid on each call because it
 * may have been re-created.
 */
#include "rack/ModuleStateUndo.h"

#include "core/JavaModule.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"

// Copies of a ValueTree share one node, so the caller must not change these trees afterwards.
ModuleStateUndo::ModuleStateUndo (ZephrinObjects* context, juce::String uuidText, juce::ValueTree before, juce::ValueTree after)
    : objects (context),
      stateBefore (before),
      stateAfter (after),
      moduleUuid (uuidText)
{
}

bool ModuleStateUndo::perform()
{
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }

    return apply (stateAfter);
}

bool ModuleStateUndo::undo()
{
    return apply (stateBefore);
}

bool ModuleStateUndo::apply (const juce::ValueTree& state)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    // A module of another class counts as not found. Returning false during undo or redo makes the
    // UndoManager clear its history.
    auto* module = rack != nullptr ? dynamic_cast<JavaModule*> (rack->findModuleByUuid (moduleUuid)) : nullptr;

    if (module == nullptr)
        return false;

    module->LoadFromPresetTree (state);
    return true;
}

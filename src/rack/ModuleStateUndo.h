#pragma once

#include <juce_data_structures/juce_data_structures.h>

struct ZephrinObjects;

/** Undo record of a module's whole state, found by the module's Uuid text. The change is made
    before the record is performed, so its first perform changes nothing. */
class ModuleStateUndo : public juce::UndoableAction
{
public:
    ModuleStateUndo (ZephrinObjects* objects, juce::String moduleUuid, juce::ValueTree before, juce::ValueTree after);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override   { return 56; }

    ZephrinObjects* objects = nullptr;
    juce::ValueTree stateBefore;
    juce::ValueTree stateAfter;
    juce::String moduleUuid;
    bool skipFirstPerform = true;

private:
    bool apply (const juce::ValueTree& state);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleStateUndo)
};

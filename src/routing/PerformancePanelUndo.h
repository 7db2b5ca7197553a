#pragma once

#include <juce_data_structures/juce_data_structures.h>

struct ZephrinObjects;

/** One rename of a perform control, found again by the control's own name. Made after the rename,
    so its first perform does nothing. */
class PerformancePanelUndo : public juce::UndoableAction
{
public:
    PerformancePanelUndo (ZephrinObjects* objects, juce::String oldName, juce::String newName, juce::String key);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override  { return 112; }

    ZephrinObjects* objects = nullptr;
    juce::String oldName;
    juce::String newName;
    juce::String key;
    bool skipFirst = true;

private:
    void rename (const juce::String& name);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformancePanelUndo)
};

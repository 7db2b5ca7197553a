#pragma once

#include "rack/TapeStuff.h"

#include <juce_data_structures/juce_data_structures.h>

struct ZephrinObjects;

/** Undo record of a note tape added, removed or changed; it finds the module by its Uuid text
    and the tape by its id, and re-creates the tape rather than editing it. */
class ModuleTapeUndo : public juce::UndoableAction
{
public:
    enum Kind
    {
        kAdd = 0,
        kRemove = 1,
        kChange = 2
    };

    ModuleTapeUndo (ZephrinObjects* objects, bool skipNextPerform, int kind, juce::String moduleID,
                    int tapeID, TapeStuff before, TapeStuff after);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override   { return 80; }

    ZephrinObjects* objects = nullptr;
    bool skipNextPerform = false;
    int kind = kChange;
    juce::String moduleID;
    int tapeID = 0;
    TapeStuff before;
    TapeStuff after;

private:
    void apply (const TapeStuff& state, bool recreate);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleTapeUndo)
};

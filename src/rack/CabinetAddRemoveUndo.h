#pragma once

#include <juce_data_structures/juce_data_structures.h>

struct ZephrinObjects;

/** Undo record of an added or removed cabinet, found by its id. The rack makes the change itself,
    so the first perform changes nothing; later an addition re-creates the cabinet empty at its
    index with its old id, and the module records of the same transaction refill it. */
class CabinetAddRemoveUndo : public juce::UndoableAction
{
public:
    enum Kind
    {
        addition = 0,
        removal = 1
    };

    CabinetAddRemoveUndo (ZephrinObjects* objects, int kind, unsigned int cabinetID, int index, bool selected);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override   { return 24; }

    ZephrinObjects* objects = nullptr;
    int kind = addition;
    unsigned int cabinetID = 0;
    int index = -1;
    bool selected = false;
    bool skipFirstPerform = true;

private:
    bool createCabinet();
    bool removeCabinet();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabinetAddRemoveUndo)
};

#pragma once

#include <juce_data_structures/juce_data_structures.h>

struct ZephrinObjects;

/** Undo record of the order of cabinets, found by cabinet id. */
class CabinetPosition : public juce::UndoableAction
{
public:
    struct CabPos
    {
        unsigned int cabinetID = 0;
        int index = -1;
    };

    struct CabPosBeforeAfter
    {
        CabPos before;
        CabPos after;
    };

    explicit CabinetPosition (ZephrinObjects* objects);

    /** Copies both lists; the copy's first perform changes nothing. */
    CabinetPosition (const CabinetPosition& other);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override   { return 24; }

    void PrepareForMove();
    void MoveIsFinished();
    int GetNumMoves() const noexcept   { return moves.size(); }

    ZephrinObjects* objects = nullptr;
    juce::Array<CabPos> prepared;
    juce::Array<CabPosBeforeAfter> moves;
    bool skipFirstPerform = false;

private:
    bool MoveTo (bool undoing);

    CabinetPosition& operator= (const CabinetPosition&) = delete;
    JUCE_LEAK_DETECTOR (CabinetPosition)
};

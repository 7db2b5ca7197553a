#pragma once

#include <juce_data_structures/juce_data_structures.h>

struct ZephrinObjects;

/** Undo record of module moves, found by module Uuid and cabinet id. The rack keeps one as a
    tracker around gestures (PrepareForMove before, MoveIsFinished after) and performs a copy
    when anything moved. */
class ModulePosition : public juce::UndoableAction
{
public:
    struct CabModPos
    {
        unsigned int cabinetID = 0;
        juce::String moduleUuid;
        int x = 0;  // x of the rest position
    };

    struct CabModPosBeforeAfter
    {
        CabModPos before;
        CabModPos after;
    };

    explicit ModulePosition (ZephrinObjects* objects);

    /** Copies both lists; the copy's first perform changes nothing, the moves being made already. */
    ModulePosition (const ModulePosition& other);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override   { return 24; }

    /** Records cabinet, Uuid and rest x of every movable module. */
    void PrepareForMove();

    /** Keeps one entry for each prepared module whose cabinet or rest x changed. */
    void MoveIsFinished();

    int GetNumMoves() const noexcept   { return moves.size(); }

    ZephrinObjects* objects = nullptr;
    juce::Array<CabModPos> prepared;
    juce::Array<CabModPosBeforeAfter> moves;
    bool skipFirstPerform = false;

private:
    bool MoveTo (bool undoing);

    ModulePosition& operator= (const ModulePosition&) = delete;
    JUCE_LEAK_DETECTOR (ModulePosition)
};

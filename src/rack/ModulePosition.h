#pragma once

#include "rack/PositionRecord.h"

/** Where one module rested: its cabinet and the x of its rest position. */
struct CabModPos
{
    unsigned int cabinetID = 0;
    juce::String moduleUuid;
    int x = 0;  // x of the rest position
};

/** Undo record of module moves, found by module Uuid and cabinet id. */
class ModulePosition : public PositionRecord<CabModPos>
{
public:
    using CabModPosBeforeAfter = BeforeAfter;

    using PositionRecord::PositionRecord;

    ModulePosition (const ModulePosition& other) = default;

    /** Records cabinet, Uuid and rest x of every movable module. */
    void PrepareForMove();

    /** Keeps one entry for each prepared module whose cabinet or rest x changed. */
    void MoveIsFinished();

private:
    bool MoveTo (bool undoing) override;

    JUCE_LEAK_DETECTOR (ModulePosition)
};

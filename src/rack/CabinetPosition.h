#pragma once

#include "rack/PositionRecord.h"

/** Where one cabinet stood in the rack's order. */
struct CabPos
{
    unsigned int cabinetID = 0;
    int index = -1;
};

/** Undo record of the order of cabinets, found by cabinet id. */
class CabinetPosition : public PositionRecord<CabPos>
{
public:
    using CabPosBeforeAfter = BeforeAfter;

    using PositionRecord::PositionRecord;

    CabinetPosition (const CabinetPosition& other) = default;

    void PrepareForMove();
    void MoveIsFinished();

private:
    bool MoveTo (bool undoing) override;

    JUCE_LEAK_DETECTOR (CabinetPosition)
};

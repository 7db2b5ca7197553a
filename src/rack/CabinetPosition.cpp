/*
 * Records how the order of the rack's cabinets changes in a move, and plays that change backwards
 * or forwards. PrepareForMove notes each cabinet's id and index, MoveIsFinished keeps only those
 * whose index has changed, and MoveTo puts these back at the recorded places. The first two must
 * bracket the move in that order, since the second compares against the list made by the first and
 * then empties it.
 */
#include "rack/CabinetPosition.h"

#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"

#include <algorithm>

void CabinetPosition::PrepareForMove()
{
    prepared.clear();
    moves.clear();

    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    if (rack == nullptr)
        return;

    const juce::ScopedLock sl (rack->cabinetList.getLock());

    for (int i = 0; i < rack->cabinetList.size(); ++i)
        prepared.add ({ rack->cabinetList.getUnchecked (i)->zephrinID, i });
}

void CabinetPosition::MoveIsFinished()
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    if (rack != nullptr)
    {
        for (auto& entry : prepared)
        {
            auto* cabinet = rack->GetCabinet (entry.cabinetID);

            if (cabinet == nullptr)
                continue;

            const int now = rack->cabinetList.indexOf (cabinet);

            if (now != entry.index)
                moves.add ({ entry, { entry.cabinetID, now } });
        }
    }

    prepared.clear();
}

bool CabinetPosition::MoveTo (bool undoing)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    if (rack == nullptr)
        return false;

    std::vector<CabPosBeforeAfter> order (moves.begin(), moves.end());
    std::sort (order.begin(), order.end(), [undoing] (const CabPosBeforeAfter& a, const CabPosBeforeAfter& b)
    {
        return undoing ? a.before.index < b.before.index : a.after.index < b.after.index;
    });

    // Moving C to the front of A, B, C records A 0 to 1, B 1 to 2 and C 2 to 0. Undo detaches all
    // three first, then adds them at 0, 1 and 2.
    bool allFound = true;
    juce::Array<Cabinet*> detached;

    for (auto& entry : order)
    {
        auto* cabinet = rack->GetCabinet (entry.before.cabinetID);

        if (cabinet == nullptr)
            allFound = false;
        else
            rack->Remove (cabinet, false, false);

        // A missing cabinet is added as null, so that detached and order keep matching indexes.
        detached.add (cabinet);
    }

    // Ascending target order matters: each index counts the cabinets already standing in front of
    // it.
    for (size_t i = 0; i < order.size(); ++i)
        if (auto* cabinet = detached[(int) i])
            rack->Add (cabinet, undoing ? order[i].before.index : order[i].after.index, false);

    return allFound;
}

/*
 * Replays a change to the variations list, forwards and backwards, for the undo manager. Each
 * action holds copies of the records and the indices concerned, and undo mirrors perform through
 * manager calls that record no further step. If wasActive was set at construction, re-adding or
 * moving a variation also recalls it.
 */
#include "performance/SnapshotUndo.h"

#include <utility>

SnapshotUndo::SnapshotUndo (SnapshotManager& managerToUse, SnapshotUndoType kindToUse,
                            const SnapshotManager::_snapShotStruct& record, int indexToUse)
    : manager (managerToUse), kind (kindToUse), recordA (record), recordB (record), index (indexToUse), indexB (indexToUse),
      wasActive (indexToUse == managerToUse.GetActiveIndex())
{
}

SnapshotUndo::SnapshotUndo (SnapshotManager& managerToUse, const SnapshotManager::_snapShotStruct& a,
                            const SnapshotManager::_snapShotStruct& b, int indexToUse)
    : SnapshotUndo (managerToUse, a, b, indexToUse, indexToUse)
{
}

// Either index counts, so a move recalls its variation whether the active index reads as the old
// or the new place at construction.
SnapshotUndo::SnapshotUndo (SnapshotManager& managerToUse, const SnapshotManager::_snapShotStruct& a,
                            const SnapshotManager::_snapShotStruct& b, int indexA, int indexBToUse)
    : manager (managerToUse), kind (replacement), recordA (a), recordB (b), index (indexA), indexB (indexBToUse),
      wasActive (managerToUse.GetActiveIndex() == indexA || managerToUse.GetActiveIndex() == indexBToUse)
{
}

void SnapshotUndo::moveTo (const SnapshotManager::_snapShotStruct& record, int to)
{
    // By the record, not its name: a preset may bring two variations of one name.
    manager.MoveSnapshot (record, to, false, true);

    // Follows the move, because only then does this index stand for the moved variation.
    if (wasActive)
        manager.SetSnapshot (to);
}

bool SnapshotUndo::perform()
{
    // The undo manager calls perform as soon as it receives the action, so the first call that
    // acts is a redo.
    if (std::exchange (firstPerform, false))
        return true;

    switch (kind)
    {
        case addition:
            manager.AddSnapshot (recordA, index);

            if (wasActive)
                manager.SetSnapshot (index);

            break;

        case removal:
            manager.DeleteSnapshot (index, false);
            break;

        case replacement:
            // Differing indices mean a move: with 1 and 3, redo takes the variation to 3 and undo
            // returns it to 1.
            if (index != indexB)
            {
                moveTo (recordA, indexB);
                break;
            }

            manager.ReplaceSnapshot (index, recordB);
            manager.OnSnapshotListChanged();
            break;
    }

    return true;
}

bool SnapshotUndo::undo()
{
    switch (kind)
    {
        case addition:
            // The index alone picks the variation, so the list must be as the addition left it.
            manager.DeleteSnapshot (index, false);
            break;

        case removal:
            manager.AddSnapshot (recordB, index);

            if (wasActive)
                manager.SetSnapshot (index);

            break;

        case replacement:
            if (index != indexB)
            {
                moveTo (recordB, index);
                break;
            }

            manager.ReplaceSnapshot (index, recordA);
            manager.OnSnapshotListChanged();
            break;
    }

    return true;
}

#pragma once

#include "performance/SnapshotManager.h"

/** An undoable change of the variations list. Its first perform does nothing: the manager has
    already made the change. */
class SnapshotUndo : public juce::UndoableAction
{
public:
    enum SnapshotUndoType
    {
        addition = 0,
        removal = 1,
        replacement = 2
    };

    /** An addition or removal of the record at the index. */
    SnapshotUndo (SnapshotManager& manager, SnapshotUndoType kind, const SnapshotManager::_snapShotStruct& record, int index);

    /** A replacement of record a by record b at the index. */
    SnapshotUndo (SnapshotManager& manager, const SnapshotManager::_snapShotStruct& a,
                  const SnapshotManager::_snapShotStruct& b, int index);

    /** With different indices, a move of the variation from indexA to indexB; with equal ones, a
        replacement as above. */
    SnapshotUndo (SnapshotManager& manager, const SnapshotManager::_snapShotStruct& a,
                  const SnapshotManager::_snapShotStruct& b, int indexA, int indexB);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override  { return 200; }

private:
    void moveTo (const SnapshotManager::_snapShotStruct& record, int to);

    SnapshotManager& manager;
    SnapshotUndoType kind;
    bool firstPerform = true;
    SnapshotManager::_snapShotStruct recordA, recordB;
    int index, indexB;
    bool wasActive;

    JUCE_DECLARE_NON_COPYABLE (SnapshotUndo)
};

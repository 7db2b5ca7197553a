#pragma once

#include "ui/foundation/SafeDialogListener.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

class ControlMappingManager;
class SafeMsgDialog;
class SnapShotComponent;
class SnapshotHost;
class SnapshotManageDlg;
class ZephrinComponent;

/** The variations of one rack: named captures of every module's settings, recalled in one step.

    The list changes on the message thread only; readers on other threads take listLock, which
    the message thread holds while it changes the list (never while it calls into the rack). */
class SnapshotManager : public juce::AsyncUpdater,
                        public SafeDialogListener,
                        public juce::ChangeListener
{
public:
    /** One variation; copies share the data tree and the learnable control, which lives as long
        as any copy, undo records included. */
    struct _snapShotStruct
    {
        juce::String name;
        juce::ValueTree data;
        std::shared_ptr<SnapShotComponent> control;
    };

    explicit SnapshotManager (SnapshotHost& host);
    ~SnapshotManager() override;

    /** Recalls the variation at the index; false when out of range. Off the message thread the
        recall is queued (the last request wins) and true is returned at once. */
    bool SetSnapshot (int index);

    /** Trims the name in place and captures the rack into a new variation of that name, or into
        the existing one; false, doing nothing, for a name empty after trimming, and in a rack
        without an I/O panel, which the variations' controls belong to. Message thread. */
    bool SaveCurrentSetUpAsSnapShot (juce::String& name);

    /** Inserts a copy of the record at the index (negative or past the end appends). Message thread. */
    void AddSnapshot (const _snapShotStruct& record, int index);

    /** Removes one variation, with undoable as a "Remove Variation" step; false when out of range.
        Learn mode for its control ends, and every mapping of its control goes (recorded when
        undoable). */
    bool DeleteSnapshot (int index, bool undoable);

    /** The same for the first variation of that name; the step is always recorded, beginTransaction
        decides whether it opens a transaction of its own. */
    bool DeleteSnapshot (const juce::String& name, bool beginTransaction);

    /** The same for the variation whose control the record holds (several may share a name);
        false when it is not in the list. The step is always recorded. */
    bool DeleteSnapshot (const _snapShotStruct& record, bool beginTransaction);

    /** A copy of the record at the index; an empty record when out of range. */
    _snapShotStruct GetSnapshot (int index) const;

    /** The index of the variation whose control the record holds, or -1. */
    int IndexOfRecord (const _snapShotStruct& record) const;

    /** Puts the record at the index in place of the one there, with no recall. Message thread. */
    void ReplaceSnapshot (int index, const _snapShotStruct& record);

    /** Removes every variation, each control's mappings and the control from the I/O panel;
        undoable as one "Remove All Variations" step whose undo brings back the variations in
        their order with their mappings; only that step marks the patch changed (without undo the
        preset manager empties the list for a load or a new patch). Message thread. */
    void DeleteAllSnapshots (bool undoable);

    /** Writes "num-snaps", "active-snapshot" and a child "snapshot_" and the index per variation
        (its "name", its control's "id" and a copy of its data tree) into the preset's node. */
    void SavePresetSnapshots (juce::ValueTree& node);

    /** Replaces the list by the variations of a preset's node, without a recall. The node is
        outside input: only its existing children are read (up to "num-snaps"), a variation
        without data is skipped, an active index outside the list reads as none, and a stored
        control id that a live widget of the rack holds is replaced by a fresh one (the mapping
        manager's next Load then finds the variation under it). Message thread. */
    void LoadPresetSnapshots (const juce::ValueTree& node);

    /** The "active-snapshot" value of the last LoadPresetSnapshots (-1: none). */
    int GetPresetActiveIndex() const;

    /** Tells the modules that the list changed. */
    void OnSnapshotListChanged();

    /** The index of the first variation whose name equals the text exactly, or -1. Any thread. */
    int IndexOfSnapshot (const juce::String& name) const;

    /** The name at the index, empty when out of range. Any thread. */
    juce::String GetSnapshotName (int index) const;

    /** All names in list order. Any thread. */
    juce::StringArray GetSnapshotList() const;

    int GetNumSnapshots() const;

    /** The variation last recalled, saved or made current; -1 when none. Any thread. */
    int GetActiveIndex() const;

    /** The current variation's name, read with the index in one step; empty when none. Any thread. */
    juce::String GetActiveName() const;

    /** Asks for a name ("Variation " and the next number offered) and saves the current set-up
        under it, asking first before it replaces a variation of that name. Message thread. */
    void DoSaveDialog();

    bool OnSafeMsgButtonClicked (juce::String dialogId, int button) override;

    /** Moves a variation to another place in the list; the current one stays current. False when
        either index is out of range. Message thread. */
    bool MoveSnapshot (int from, int to);

    /** Moves the variation of that name to the new index (past either end: to the end), with
        undoable as a "Move Variation" step, which beginTransaction opens a transaction for.
        False when no variation has the name or it is at that index already. Message thread. */
    bool MoveSnapshot (const juce::String& name, int newIndex, bool undoable, bool beginTransaction);

    /** Moves the variation whose control the record holds, as the name's version does. */
    bool MoveSnapshot (const _snapShotStruct& record, int newIndex, bool undoable, bool beginTransaction);

    /** Gives the variation at the index a new name, with undoable as a "Rename Variation" step;
        the variation's control shows the new name. Message thread. */
    void RenameSnapshot (int index, const juce::String& name, bool undoable);

    void handleAsyncUpdate() override;

    /** The control of the variation at the index; null when out of range. Message thread. */
    ZephrinComponent* GetSnapShotComponent (int index) const;

    /** The index of the variation whose control has that component id, or -1. */
    int GetSnapIndex (unsigned int componentId) const;

    /** Opens a new transaction of the rack's undo manager under that name. */
    void BeginUndoTransaction (const juce::String& name);

    /** The instance's mapping manager; null when the rack has none. */
    ControlMappingManager* GetMappingManager() const;

    /** A variation's control was driven to its full value: recall that variation, unless learn
        mode is on (the message is then the learn's repaint). */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The Variations dialog, once the I/O panel has made it; kept for the life of the rack. */
    std::unique_ptr<SnapshotManageDlg> manageDialog;

    /** The box that asks for a new variation's name, and the one that asks before a variation of
        that name is overwritten. */
    std::unique_ptr<SafeMsgDialog> saveDialog;
    std::unique_ptr<SafeMsgDialog> questionDialog;

    /** Raised while a variation is handed to the modules, and while one is captured from them. */
    bool bRecalling = false;
    bool bSaving = false;

private:
    bool inRange (int index) const;
    int firstIndexOf (const juce::String& name) const;
    bool removeAt (int index, bool recordStep, bool beginTransaction, bool unlearnUndoably);
    void unlearn (ZephrinComponent* control, bool undoable);
    std::shared_ptr<SnapShotComponent> makeControl (const juce::String& name);
    void attachControl (ZephrinComponent* control, bool attach);

    SnapshotHost& host;
    mutable juce::CriticalSection listLock;
    juce::Array<_snapShotStruct> list;
    int activeIndex = -1;
    int presetActiveIndex = -1;
    std::atomic<int> pendingRecall { -1 };
    juce::String nameToReplace;

    /** Every control made here, to stop listening to those that outlive the manager. */
    std::vector<std::weak_ptr<SnapShotComponent>> madeControls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotManager)
};

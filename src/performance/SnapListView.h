#pragma once

#include "performance/SnapshotManager.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SnapListModel;
class SnapshotManageDlg;

/** The table of the Variations dialog, several rows selectable at once. Selecting a row recalls
    its variation, or in learn mode makes it the learn target. Moves, deletions and renames act on
    the selected rows' own records, never on whatever variation has their name. */
class SnapListView : public juce::TableListBox,
                     public juce::DragAndDropContainer,
                     public juce::TextEditor::Listener,
                     public juce::ChangeListener
{
public:
    SnapListView (const juce::String& name, SnapshotManageDlg* dialog);
    ~SnapListView() override;

    /** Enables the buttons for the selection, then retargets learning or recalls. */
    void selectedRowsChanged (int lastRowSelected) override;

    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

    /** The learn target learned a mapping: show it in the Mapping column. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Removes the selected variations as one "Remove Variation" step and selects the row after. */
    void OnDelete();

    /** Opens the rename editor over the first selected row's Name cell. */
    void OnEdit();

    /** Moves the selected variations one row up (down), as one "Move Variation" step, unless
        they stand at the top (bottom) already; they stay selected. */
    void OnUp();
    void OnDown();

    /** Stops learn mode when it is on; otherwise starts it (StartLearning). */
    void OnLearn();

    /** Makes the first selected row the learn target, all learning of one showing being one undo
        transaction. */
    void StartLearning();

    /** Makes the variation control of that row the learn target in learn mode until stopped;
        a row without a variation (-1 included) ends learn mode. */
    void SetLearnSnapshot (int row);

    /** Renames the first selected variation to the editor's text, unless it is empty or another
        variation has it; the editor goes in every case. */
    void OnEditFinished (bool);

    /** The selected rows within the list, ascending. */
    juce::Array<int> SelectedRows() const;

    std::unique_ptr<SnapListModel> model;

    /** The dialog the table belongs to. */
    SnapshotManageDlg* dialog = nullptr;

    /** Set once learning began during the current showing; cleared on each showing. */
    bool learnStarted = false;

    /** The rename editor, made at the first rename and reused. */
    std::unique_ptr<juce::TextEditor> editor;

private:
    SnapshotManager& manager() const;
    void stopListening();
    void removeEditor();
    void reselect (const juce::Array<SnapshotManager::_snapShotStruct>& records);
    void move (int by);

    juce::WeakReference<ZephrinComponent> listenedControl;
    bool finishingEdit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapListView)
};

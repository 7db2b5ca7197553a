#pragma once

#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SnapshotManageDlg;
class SnapshotManager;

/** The table of the Variations dialog. While learn mode started here lasts, the selected row's
    variation control is the learn target, and the table refreshes when that control learns. */
class SnapListView : public juce::TableListBox,
                     public juce::ChangeListener
{
public:
    SnapListView (const juce::String& name, juce::TableListBoxModel* model, SnapshotManageDlg* dialog);
    ~SnapListView() override;

    /** In learn mode the learn target follows the selection. */
    void selectedRowsChanged (int lastRowSelected) override;

    /** The learn target learned a mapping: show it in the Mapping column. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Stops learn mode when it is on; otherwise starts it for the first selected row, all learning
        of one showing being one undo transaction. */
    void OnLearn();

    /** Makes the variation control of that row the learn target in learn mode until stopped;
        a row without a variation (-1 included) ends learn mode. */
    void SetLearnSnapshot (int row);

    /** The dialog the table belongs to. */
    SnapshotManageDlg* dialog = nullptr;

    /** Set once learning began during the current showing; cleared on each showing. */
    bool learnStarted = false;

private:
    SnapshotManager& manager() const;
    void stopListening();

    juce::WeakReference<ZephrinComponent> listenedControl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapListView)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SnapshotManageDlg;

/** The table of the Variations dialog. */
class SnapListView : public juce::TableListBox
{
public:
    SnapListView (const juce::String& name, juce::TableListBoxModel* model, SnapshotManageDlg* dialog);

    /** The dialog the table belongs to. */
    SnapshotManageDlg* dialog = nullptr;

    /** Set while a learn started from the dialog waits for its control; cleared on each showing. */
    bool learnStarted = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapListView)
};

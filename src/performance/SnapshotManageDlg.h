#pragma once

#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/SafeDialogListener.h"
#include "ui/foundation/SafeMsgDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ControlMappingManager;
class SnapListView;
class SnapshotManager;

/** The Variations dialog: the table of a rack's variations and six buttons to order, rename,
    delete and learn them and to close. Built on first use, then kept by the variations manager.
    The learn button follows the mapping manager's learn mode, whoever ends it. Message thread only. */
class SnapshotManageDlg : public juce::Component,
                          public SafeDialogListener,
                          public juce::Button::Listener,
                          public juce::ChangeListener
{
public:
    explicit SnapshotManageDlg (SnapshotManager& manager);
    ~SnapshotManageDlg() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}
    bool OnSafeMsgButtonClicked (juce::String dialogId, int button) override;

    /** Closing the dialog (its OK button or its frame) ends learning and recalls the first
        selected variation. */
    bool OnDialogClose (juce::String dialogId) override;
    /** The learn button does what it says: "Stop" stops learning and never starts it, as learn
        mode may have ended after the text was drawn. */
    void buttonClicked (juce::Button* button) override;

    /** The mapping manager's learn mode changed. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Makes the frame and the question box on first showing, shows the dialog centred over
        parent and refreshes the table. learnMode chooses "Stop" or "Learn" for the learn button. */
    void Show (juce::Component* parent, bool learnMode);

    /** The learn button's text: "Stop" while learn mode is on, else "Learn". */
    void SetLearnButtonText (bool learnMode);

    /** Asks before the selected variations are deleted. */
    void AskDelete();

    SnapshotManager& manager;
    std::unique_ptr<SnapListView> table;
    juce::TextButton moveUpButton { "Move Up" };
    juce::TextButton moveDownButton { "Move Down" };
    juce::TextButton renameButton { "Rename" };
    juce::TextButton deleteButton { "Delete" };
    juce::TextButton learnButton { "Learn" };
    juce::TextButton okButton { "Ok" };
    std::unique_ptr<SafeDialog> frame;
    std::unique_ptr<SafeMsgDialog> msgDialog;

private:
    bool learning() const;

    /** The mapping manager heard, which outlives the dialog in the rack. */
    ControlMappingManager* mappings = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotManageDlg)
};

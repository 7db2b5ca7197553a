#pragma once

#include "rack/SaveCabinetWindow.h"
#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/SafeDialogListener.h"
#include "ui/foundation/SafeMsgDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;
class Cabinet;

/** The content of the in-window "Save Cabinet" dialog: it collects a name, a category and whether
    the cables inside the cabinet go with it, asks before replacing a saved cabinet of that name,
    and hands the save to the rack. The typed texts and the cables switch stay between uses.
    Message thread only. */
class SaveCabinetDialog : public juce::Component,
                          public juce::AsyncUpdater,
                          public SafeDialogListener,
                          public juce::Button::Listener,
                          public juce::ComboBox::Listener,
                          public SaveCabinetWindow
{
public:
    explicit SaveCabinetDialog (ZephrinObjects* objects);
    ~SaveCabinetDialog() override;

    void DoSaveWindow (Cabinet* cabinet, juce::Component* parent, juce::Point<int> topLeft) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void handleAsyncUpdate() override;
    bool OnDialogClose (juce::String id) override;
    bool OnSafeMsgButtonClicked (juce::String id, int button) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox*) override {}

    /** Makes the dialog that the rack's cabinet menu asks for. */
    static void installAsSaveCabinetWindow();

    ZephrinObjects* objects = nullptr;
    juce::WeakReference<SafeDialog> dialog;
    juce::WeakReference<Cabinet> cabinet;
    SafeMsgDialog questionBox;

    juce::Label categoryLabel;
    juce::ComboBox categoryDrop;
    juce::Label nameLabel;
    juce::TextEditor nameEditor;
    juce::ToggleButton cablesToggle;
    juce::TextButton saveButton;
    juce::TextButton cancelButton;

private:
    /** Saves when the cabinet still exists, then closes the dialog. */
    void saveAndClose();

    std::unique_ptr<SafeDialog> ownedDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveCabinetDialog)
};

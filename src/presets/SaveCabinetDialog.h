#pragma once

#include "presets/SaveDialogContent.h"
#include "rack/SaveCabinetWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;
class Cabinet;

/** The content of the in-window "Save Cabinet" dialog: it collects a name, a category and whether
    the cables inside the cabinet go with it, asks before replacing a saved cabinet of that name,
    and hands the save to the rack. The typed texts and the cables switch stay between uses.
    Message thread only. */
class SaveCabinetDialog : public SaveDialogContent,
                          public juce::Button::Listener,
                          public juce::ComboBox::Listener,
                          public SaveCabinetWindow
{
public:
    explicit SaveCabinetDialog (ZephrinObjects* objects);
    ~SaveCabinetDialog() override;

    void DoSaveWindow (Cabinet* cabinet, juce::Component* parent, juce::Point<int> topLeft) override;

    bool OnSafeMsgButtonClicked (juce::String id, int button) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox*) override {}

    /** Makes the dialog that the rack's cabinet menu asks for. */
    static void installAsSaveCabinetWindow();

    juce::WeakReference<Cabinet> cabinet;
    juce::ToggleButton cablesToggle;

private:
    /** Saves when the cabinet still exists, then closes the dialog. */
    void saveAndClose();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveCabinetDialog)
};

#pragma once

#include "presets/SaveDialogContent.h"
#include "presets/TPresetStruct.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;
class PresetManager;

/** A collection choice that handles no key, so Return reaches the Save button's shortcut. */
class ComboBox_IgnoreKeys : public juce::ComboBox
{
public:
    bool keyPressed (const juce::KeyPress&) override  { return false; }
};

/** The content of the in-window "Save Preset" dialog: collection, category, name, keywords and
    type of the patch to save. It decides where the file goes (a new file under the user preset
    root, the loaded preset's own file, or a user copy of an edited factory preset), keeps the
    identifier of a preset it overwrites, asks before overwriting and hands the record to the
    preset manager. A save that fails keeps the dialog open with what was typed. Message thread. */
class SavePresetWindow : public SaveDialogContent,
                         public juce::ComboBox::Listener,
                         public juce::Button::Listener
{
public:
    explicit SavePresetWindow (ZephrinObjects* objects);
    ~SavePresetWindow() override;

    bool OnSafeMsgButtonClicked (juce::String id, int button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    /** Fills the controls from the loaded preset and shows the dialog over the main interface;
        the component argument is not used. */
    void DoSaveWindow (juce::Component* unused);

    /** Switches the browser to the collection and refills the category choice. */
    void OnNewCollectionChosen (juce::String collection);

    /** Builds the record from the controls and saves it, or asks before overwriting. */
    void OnSave();

    /** The record to save, kept between uses, and the preset the dialog was opened for. */
    TPresetStruct presetToSave;
    TPresetStruct sourcePreset;

    /** The collection and category the dialog showed when it opened: what a refused text goes
        back to. */
    juce::String openedCollection, openedCategory;

    juce::Label collectionLabel;
    ComboBox_IgnoreKeys collectionDrop;
    juce::Label keywordsLabel;
    juce::TextEditor keywordsEditor;
    juce::Label typeLabel;
    juce::ToggleButton effectToggle;
    juce::ToggleButton instrumentToggle;

    static constexpr int kWidth = 425;
    static constexpr int kHeight = 310;

private:
    /** Puts back the collection or category the dialog opened with, where the typed one makes no
        usable folder, and says so; nothing is written. */
    void refuseFolders (bool collection, bool category);

    /** Saves the record; true when written. The dialog closes only then. */
    bool saveRecord();

    /** The identifier the database keeps for the file at the location, or empty. */
    static juce::String idOfFileInDatabase (const juce::String& location);

    /** The identifier of the preset file at the location: the shown list's, else the database's,
        else empty. */
    static juce::String idOfPresetFile (PresetManager& manager, const juce::String& location);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetWindow)
};

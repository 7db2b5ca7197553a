#pragma once

#include "interface/PrefPage.h"
#include "ui/foundation/SafeMsgDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PresetDB;
struct ZephrinObjects;

/** The settings dialog's "General" page: undo for mouse edits, the last preset at start, the save
    question, the usage log, the user preset folder (browse, type or default, with or without
    moving the presets) and the clearing of cached and downloaded files. */
class GeneralPrefs : public juce::Component,
                     public PrefPage,
                     public SafeDialogListener,
                     public juce::Button::Listener,
                     public juce::Label::Listener
{
public:
    explicit GeneralPrefs (ZephrinObjects* objects);
    ~GeneralPrefs() override;

    void UpdatePrefPage() override;
    bool OnSafeMsgButtonClicked (juce::String dialogId, int button) override;
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The preset database's user root, or the default preset folder when it has none. */
    static juce::String CurrentPresetFolder();

    /** The name of the folder made on the Desktop when the Desktop itself is chosen. */
    static constexpr const char* kDesktopFolderName = "Zephrin Zaviviv Presets";

    /** The notice that presets could not be moved; the old folder stays in use. */
    static constexpr const char* kMoveFailedDialogId = "move_presets_failed";
    static constexpr const char* kMoveFailedTitle = "Unable To Move Presets!";
    static constexpr const char* kMoveFailedMessage = "Your presets could not be copied to the new folder. Nothing was changed there, "
                                                      "and your presets are still used from the previous folder.";

    /** The page's own question box, which asks "move-presets". */
    std::unique_ptr<SafeMsgDialog> messageBox;

    juce::ToggleButton undoToggle;
    juce::ToggleButton lastPresetToggle;
    juce::ToggleButton askToSaveToggle;
    juce::ToggleButton logToggle;
    juce::TextButton showLogButton;
    juce::GroupComponent folderGroup;
    juce::Label folderField;
    juce::TextButton browseButton;
    juce::TextButton defaultButton;
    juce::TextButton clearCacheButton;
    juce::TextButton deleteModulesButton;

private:
    ZephrinObjects* objects = nullptr;

    void askToMove (const juce::String& folder, bool toDefault);
    void showInvalidFolder();
    void chooseFolder();
    void clearCache();
    void answerMove (const juce::String& folder, bool move);
    void moveFailed();

    /** Hears the preset database say that a move of the presets could not be made: the copy runs
        on the scanner thread after the question has been answered. */
    struct MoveListener : public juce::ActionListener
    {
        explicit MoveListener (GeneralPrefs& p) : page (p) {}
        void actionListenerCallback (const juce::String& message) override;
        GeneralPrefs& page;
    };

    MoveListener moveListener { *this };
    PresetDB* listenedDatabase = nullptr;

    /** The folder of a move asked for here that the database has not yet reported failed. */
    juce::String movingTo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneralPrefs)
};

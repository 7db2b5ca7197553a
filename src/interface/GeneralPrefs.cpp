/*
 * Builds the general settings page, copies the stored settings into its controls and writes a
 * toggle back when it is clicked. A new preset folder comes from the chooser, the typed field or
 * the default button; all three meet in askToMove, whose question carries the folder, and
 * OnSafeMsgButtonClicked hands the answer to answerMove. The database can accept a move and report
 * its failure later, which moveListener brings to moveFailed.
 */
#include "interface/GeneralPrefs.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "media/ZephSoundManager.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgr.h"
#include "settings/TimeStampLogger.h"
#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/MenuPresenter.h"
#include "ui/foundation/UrlOpener.h"
#include "ui/foundation/UtilityFunctions.h"

namespace
{
/** The full path of a folder text; a text that names no absolute path stays as it is. */
juce::String fullPathOf (const juce::String& text)
{
    // JUCE expects an absolute path here and asserts in debug builds on a relative one, so only
    // text that begins with a slash goes through File. File also drops a trailing slash: "/a/b/"
    // becomes "/a/b".
    return text.startsWithChar ('/') ? juce::File (text).getFullPathName() : text;
}

bool sameFolder (const juce::String& a, const juce::String& b)
{
    // Case is ignored, so "/Music/Presets/" and "/music/presets" count as one folder, and choosing
    // or typing one while the other is in use does nothing.
    return fullPathOf (a).equalsIgnoreCase (fullPathOf (b));
}

void setUpToggle (juce::ToggleButton& toggle, const juce::String& name, const juce::String& text, juce::Rectangle<int> bounds)
{
    toggle.setName (name);
    toggle.setButtonText (juce::translate (text));
    toggle.setBounds (bounds);
}

void setUpButton (juce::TextButton& button, const juce::String& name, const juce::String& text, juce::Rectangle<int> bounds)
{
    button.setName (name);
    button.setButtonText (juce::translate (text));
    button.setBounds (bounds);
}
}

GeneralPrefs::GeneralPrefs (ZephrinObjects* context)
    : objects (context)
{
    messageBox = std::make_unique<SafeMsgDialog> (this, this);

    setUpToggle (undoToggle, "Add Undo On Mouse Edits Of Controls", "Add Undo For Module Control Changes With the Mouse", { 16, 8, 400, 24 });
    setUpToggle (lastPresetToggle, "Load Last Preset", "Load Last Preset On Startup (Standalone Only)", { 16, 36, 400, 24 });
    setUpToggle (askToSaveToggle, "askToSavePresets", "Ask To Save Presets", { 16, 64, 400, 24 });
    setUpToggle (logToggle, "Log File", "Create A Log File For Usage", { 15, 91, 216, 24 });
    setUpButton (showLogButton, "Show Log Folder", "Show Log Folder", { 239, 91, 120, 24 });

    folderGroup.setName ("Preset Group");
    folderGroup.setText (juce::translate ("Preset Folder:"));
    folderGroup.setBounds (16, 136, 432, 120);
    addAndMakeVisible (folderGroup);

    folderField.setName ("Preset Folder Edit");
    folderField.setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    folderField.setJustificationType (juce::Justification::centredLeft);
    // Editable by single or double click. The last argument keeps the typed text when focus is
    // lost, so clicking elsewhere after a change also ends in labelTextChanged.
    folderField.setEditable (true, true, false);
    folderField.setColour (juce::Label::outlineColourId, juce::Colour (0xff948a8a));
    folderField.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    folderField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::aliceblue);
    folderField.setColour (juce::Label::textWhenEditingColourId, juce::Colours::black);
    folderField.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::aliceblue);
    folderField.setBounds (32, 160, 400, 24);
    folderField.addListener (this);
    addAndMakeVisible (folderField);

    setUpButton (browseButton, "Choose Folder", "Browse...", { 40, 208, 136, 24 });
    setUpButton (defaultButton, "Set Default Preset Folder", "Set Default", { 184, 208, 136, 24 });
    setUpButton (clearCacheButton, "Clear Cache", "Clear Cache Files", { 23, 279, 136, 24 });
    setUpButton (deleteModulesButton, "clearModules", "Delete Module Files", { 167, 279, 136, 24 });

    for (auto* button : std::initializer_list<juce::Button*> { &undoToggle, &lastPresetToggle, &askToSaveToggle, &logToggle,
                                                              &showLogButton, &browseButton, &defaultButton,
                                                              &clearCacheButton, &deleteModulesButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    setSize (600, 400);
    UpdatePrefPage();
}

// moveListener holds a reference to the page, so it must be taken off a living database before the
// page goes.
GeneralPrefs::~GeneralPrefs()
{
    // A database that went before the page took its listeners with it.
    if (listenedDatabase != nullptr && listenedDatabase == PresetManager::presetDB)
        listenedDatabase->removeActionListener (&moveListener);

    // An open question goes with the page.
    SafeDialogListener::masterReference.clear();
    messageBox.reset();
}

juce::String GeneralPrefs::CurrentPresetFolder()
{
    // An empty root counts the same as no database: both fall through to the default folder.
    if (auto* db = PresetManager::presetDB)
        if (const auto root = db->GetRootFolder(); root.isNotEmpty())
            return root;

    return PresetDB::GetDefaultPresetFolder().getFullPathName();
}

void GeneralPrefs::UpdatePrefPage()
{
    // Notifications are off throughout, so that filling the controls does not run buttonClicked or
    // labelTextChanged and write the values back.
    ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs)
    {
        const auto& s = prefs.settings;
        logToggle.setToggleState (s.LoggingOn, juce::dontSendNotification);
        askToSaveToggle.setToggleState (s.bAskToSavePresets, juce::dontSendNotification);
        showLogButton.setEnabled (s.LoggingOn);
        lastPresetToggle.setToggleState (s.LoadLastPresetStandalone, juce::dontSendNotification);
        undoToggle.setToggleState (s.AddUndoForControls, juce::dontSendNotification);
    });

    folderField.setText (CurrentPresetFolder(), juce::dontSendNotification);
}

void GeneralPrefs::buttonClicked (juce::Button* button)
{
    // JUCE flips a toggle before it reports the click, so this is the new state. For the plain
    // push buttons the value is not used.
    const auto on = button->getToggleState();

    if (button == &undoToggle)
        ZephrinPrefs::callIfAlive ([on] (ZephrinPrefs& prefs) { prefs.settings.AddUndoForControls = on; });
    else if (button == &lastPresetToggle)
        ZephrinPrefs::callIfAlive ([on] (ZephrinPrefs& prefs) { prefs.settings.LoadLastPresetStandalone = on; });
    else if (button == &askToSaveToggle)
        ZephrinPrefs::callIfAlive ([on] (ZephrinPrefs& prefs) { prefs.settings.bAskToSavePresets = on; });
    else if (button == &logToggle)
        ZephrinPrefs::callIfAlive ([this, on] (ZephrinPrefs& prefs)
        {
            // The log button follows the setting read back after EnableLogging, not the state
            // asked for, so it still matches if the setting ends up different.
            prefs.EnableLogging (on, true);
            showLogButton.setEnabled (prefs.settings.LoggingOn);
        });
    else if (button == &showLogButton)
    {
        // Revealed by the desktop's opener with an argument list, never through a shell.
        if (TimeStampLogger::isProcessLogRunning())
            UrlOpener::RevealFile (TimeStampLogger::getProcessLogFile());
    }
    else if (button == &browseButton)
        chooseFolder();
    else if (button == &defaultButton)
    {
        // The default folder goes to the question without the CanSetUserPresetPathTo test that
        // chosen and typed folders go through.
        const auto defaultFolder = PresetDB::GetDefaultPresetFolder().getFullPathName();

        // The root carries a trailing separator, the default folder none: compared as folders.
        if (juce::File (CurrentPresetFolder()) != juce::File (defaultFolder))
            askToMove (defaultFolder, true);
    }
    else if (button == &clearCacheButton)
        clearCache();
    else if (button == &deleteModulesButton)
    {
        if (auto* ui = objects != nullptr ? objects->mainInterface : nullptr)
            ui->DoMsgBox (DEL_MODULE_FILES_DIALOG_ID, juce::translate ("Delete Module Files?"),
                          juce::translate (DEL_MODULE_FILES_MESSAGE), SafeMsgDialog::QuestionIcon, true, {});
    }
}

// Opens the chooser at the current preset folder and treats the result like typed text: the same
// folder ends quietly, a refused one brings the notice, and an accepted one goes to askToMove. The
// field needs no reset here, since choosing has not changed it.
void GeneralPrefs::chooseFolder()
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    // Module code opens no dialogs of its own while the chooser is open.
    if (rack != nullptr)
        rack->bModalDialogShowing = true;

    juce::Component::SafePointer<GeneralPrefs> self (this);
    const auto chosen = MenuPresenter::get().chooseFolder (juce::translate ("Choose Preset Folder..."),
                                                           juce::File (fullPathOf (CurrentPresetFolder())));

    if (rack != nullptr && objects != nullptr && objects->cabinetMgr == rack)
        rack->bModalDialogShowing = false;

    if (self == nullptr || chosen == juce::File())
        return;

    // A result that is not an existing directory becomes an empty path, which skips the
    // same-folder test and goes straight to CanSetUserPresetPathTo.
    const auto path = chosen.isDirectory() ? chosen.getFullPathName() : juce::String();

    if (path.isNotEmpty() && sameFolder (path, CurrentPresetFolder()))
        return;

    if (PresetDB::CanSetUserPresetPathTo (path))
        askToMove (path, false);
    else
        showInvalidFolder();
}

void GeneralPrefs::labelTextChanged (juce::Label* label)
{
    if (label != &folderField)
        return;

    const auto typed = folderField.getText();

    if (sameFolder (typed, CurrentPresetFolder()))
        return;

    if (PresetDB::CanSetUserPresetPathTo (typed))
    {
        askToMove (typed, false);
        return;
    }

    showInvalidFolder();
    // The refused text gives way to the folder in use, without a notification that would call
    // labelTextChanged again.
    folderField.setText (CurrentPresetFolder(), juce::dontSendNotification);
}

// Only asks. The folder goes with the question as its last argument and is read back from
// messageBox->userData when the answer arrives, so no folder is switched before then.
void GeneralPrefs::askToMove (const juce::String& folder, bool toDefault)
{
    const auto title = toDefault ? "Move Presets to Default Location?" : "Move Presets to New Location?";
    const auto message = toDefault ? "Would you like to move your existing presets to the default location?"
                                   : "Would you like to move your existing presets to the new location?";
    messageBox->showYesNoCancelBox (MOVE_PRESETS_DIALOG_ID, SafeMsgDialog::QuestionIcon, juce::translate (title),
                                    juce::translate (message), {}, {}, {}, folder);
}

void GeneralPrefs::showInvalidFolder()
{
    if (auto* ui = objects != nullptr ? objects->mainInterface : nullptr)
        ui->DoMsgBox (INVALID_FOLDER_DIALOG_ID, juce::translate ("Unable To Set Folder!"),
                      juce::translate ("Selected folder was not allowed. Reverting to previous folder."),
                      SafeMsgDialog::InfoIcon, false, {});
}

// Yes and No both switch to the folder and differ only in whether the presets move with it. Any
// other button, or the answer to another question, changes nothing.
bool GeneralPrefs::OnSafeMsgButtonClicked (juce::String dialogId, int button)
{
    if (dialogId != MOVE_PRESETS_DIALOG_ID || (button != SafeMsgDialog::YesButton && button != SafeMsgDialog::NoButton))
        return true;

    answerMove (messageBox->userData.toString(), button == SafeMsgDialog::YesButton);
    return true;
}

// Makes sure the folder exists, then asks the database to use it. If the folder can't be created,
// the field goes back without a notice; if there is no database or it refuses the path, the notice
// is shown as well.
void GeneralPrefs::answerMove (const juce::String& chosen, bool move)
{
    auto folder = juce::File (fullPathOf (chosen));
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);

    // The Desktop itself is swapped for a subfolder, so the presets do not land directly among the
    // Desktop's files. The directory test below creates the subfolder if needed.
    if (folder.getFullPathName().equalsIgnoreCase (desktop.getFullPathName()))
        folder = desktop.getChildFile (kDesktopFolderName);

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
    {
        folderField.setText (CurrentPresetFolder(), juce::dontSendNotification);
        return;
    }

    auto* db = PresetManager::presetDB;

    // Registered before SetUserPresetPath is called, so a failure report can't come before the
    // page listens. listenedDatabase prevents a second registration with the same database; a
    // change without a move needs none.
    if (db != nullptr && move && listenedDatabase != db)
    {
        db->addActionListener (&moveListener);
        listenedDatabase = db;
    }

    if (db != nullptr && db->SetUserPresetPath (folder.getFullPathName(), move, true))
    {
        // Filled only for a move, because moveFailed ignores a report while this is empty: a
        // folder switched without moving has no failed copy to report.
        movingTo = move ? folder.getFullPathName() : juce::String();
        folderField.setText (folder.getFullPathName(), juce::dontSendNotification);
        return;
    }

    folderField.setText (CurrentPresetFolder(), juce::dontSendNotification);
    showInvalidFolder();
}

void GeneralPrefs::MoveListener::actionListenerCallback (const juce::String& message)
{
    if (message == PresetDB::moveFailedMessage)
        page.moveFailed();
}

void GeneralPrefs::moveFailed()
{
    if (movingTo.isEmpty())
        return;

    // Emptied first, so a second report of the same failure shows no second notice. The field then
    // rereads the folder the database gives now.
    movingTo = {};
    folderField.setText (CurrentPresetFolder(), juce::dontSendNotification);

    if (auto* ui = objects != nullptr ? objects->mainInterface : nullptr)
        ui->DoMsgBox (kMoveFailedDialogId, juce::translate (kMoveFailedTitle), juce::translate (kMoveFailedMessage),
                      SafeMsgDialog::WarningIcon, false, {});
}

void GeneralPrefs::clearCache()
{
    bool loggingWasOn = false;

    ZephrinPrefs::callIfAlive ([&loggingWasOn] (ZephrinPrefs& prefs)
    {
        // The state is saved before logging is switched off, because the last call needs it.
        // Logging stays off while the log folder is deleted and is then put back: on returns to
        // on, off stays off.
        loggingWasOn = prefs.settings.LoggingOn;
        prefs.EnableLogging (false, true);
        GetLogFolder().deleteRecursively();
        prefs.EnableLogging (loggingWasOn, true);
    });

    if (ZephrinWeb::mInstance != nullptr)
        ZephrinWeb::mInstance->DeleteCache (false, false);

    if (objects != nullptr && objects->soundManager != nullptr)
        objects->soundManager->ClearCache();

    if (auto* ui = objects != nullptr ? objects->mainInterface : nullptr)
        ui->DoMsgBox (DEL_CACHE_FILES_DIALOG_ID, juce::translate ("Cleared Cache!"),
                      juce::translate ("Your cached files have been cleared."), SafeMsgDialog::InfoIcon, false, {});
}

void GeneralPrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

// The constructor gives the controls fixed bounds, so a new size moves nothing.
void GeneralPrefs::resized()
{
}

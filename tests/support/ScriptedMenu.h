#pragma once

#include "ui/foundation/MenuPresenter.h"

#include <functional>

/** Stands in for the user at every menu, alert and file dialog: answers each menu with the choice
    set and each dialog with the file or folder set, and keeps what it was shown. Its hooks run
    while a menu or a dialog is open, as a message run by the real one's modal loop would (the
    menu and the dialog's arguments are recorded by then). */
class ScriptedMenu : public MenuPresenter
{
public:
    ScriptedMenu() = default;
    explicit ScriptedMenu (int answer) : choice (answer) {}

    int showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        shown = menu;
        target = options.getTargetScreenArea();
        ++menusShown;

        if (whileMenuOpen)
            whileMenuOpen();

        return choice;
    }

    void showAlert (juce::MessageBoxIconType, const juce::String& title, const juce::String& message) override
    {
        alertTitle = title;
        alertMessage = message;
        ++alertsShown;
    }

    void playAlertSound() override  { ++alertSounds; }

    juce::File chooseFileToOpen (const juce::String&, const juce::File& initial, const juce::String& patterns) override
    {
        return chooseFile (initial, patterns);
    }

    juce::File chooseFileToSave (const juce::String&, const juce::File& initial, const juce::String& patterns) override
    {
        return chooseFile (initial, patterns);
    }

    juce::File chooseFolder (const juce::String& title, const juce::File& initial) override
    {
        folderTitle = title;
        folderStart = initial;
        ++foldersAsked;
        runDialogHook();
        return folder;
    }

    /** The answer to every menu (0: dismissed). */
    int choice = 0;
    /** Run inside each menu, and inside each file or folder dialog, before it answers. */
    std::function<void()> whileMenuOpen;
    std::function<void()> whileDialogOpen;

    juce::PopupMenu shown;
    juce::Rectangle<int> target;
    int menusShown = 0;
    int alertsShown = 0;
    int alertSounds = 0;

    /** The last alert's title and message. */
    juce::String alertTitle, alertMessage;

    /** The file dialogs' answer (a default File: cancelled), where each started and its patterns. */
    juce::File fileChoice;
    juce::Array<juce::File> fileStarts;
    juce::String lastPatterns;

    /** The folder dialog's answer (a default File: cancelled), its title and where it started. */
    juce::File folder;
    juce::String folderTitle;
    juce::File folderStart;
    int foldersAsked = 0;

private:
    juce::File chooseFile (const juce::File& initial, const juce::String& patterns)
    {
        fileStarts.add (initial);
        lastPatterns = patterns;
        runDialogHook();
        return fileChoice;
    }

    void runDialogHook()
    {
        if (whileDialogOpen)
            whileDialogOpen();
    }
};

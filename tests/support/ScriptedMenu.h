#pragma once

#include "ui/foundation/MenuPresenter.h"

/** Answers every menu with the choice set and keeps the last menu shown and where it was shown. */
class ScriptedMenu : public MenuPresenter
{
public:
    int showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        shown = menu;
        target = options.getTargetScreenArea();
        ++menusShown;
        return choice;
    }

    void showAlert (juce::MessageBoxIconType, const juce::String&, const juce::String&) override {}

    juce::File chooseFolder (const juce::String& title, const juce::File& initial) override
    {
        folderTitle = title;
        folderStart = initial;
        ++foldersAsked;

        if (whileChoosingFolder)
            whileChoosingFolder();

        return folder;
    }

    int choice = 0;
    juce::PopupMenu shown;
    juce::Rectangle<int> target;
    int menusShown = 0;

    /** The folder chooser's answer (a default File: cancelled), and a look at the rack while it is open. */
    juce::File folder;
    std::function<void()> whileChoosingFolder;
    juce::String folderTitle;
    juce::File folderStart;
    int foldersAsked = 0;
};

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

    int choice = 0;
    juce::PopupMenu shown;
    juce::Rectangle<int> target;
    int menusShown = 0;
};

#pragma once

#include "ui/foundation/MenuPresenter.h"

#include <vector>

/** Answers every menu with a scripted result and keeps the menus it was shown. */
struct ScriptedMenus : public MenuPresenter
{
    int showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) override
    {
        shown.push_back (menu);
        return answer;
    }

    void showAlert (juce::MessageBoxIconType, const juce::String&, const juce::String&) override {}

    int answer = 0;
    std::vector<juce::PopupMenu> shown;
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The rows of a message box's list choice: one string each. */
class StringListModel : public juce::ListBoxModel
{
public:
    explicit StringListModel (juce::StringArray items);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void returnKeyPressed (int lastRowSelected) override;

    const juce::StringArray strings;

    /** Called for the Return key on a selected row: the list takes that key for itself, so a
        button's Return shortcut never sees it. */
    std::function<void()> onReturnKey;
};

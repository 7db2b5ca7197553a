#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The rows of a message box's list choice: one string each. */
class StringListModel : public juce::ListBoxModel
{
public:
    explicit StringListModel (juce::StringArray items);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;

    const juce::StringArray strings;
};

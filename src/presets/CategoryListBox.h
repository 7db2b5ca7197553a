#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The category column of the preset browser: a list box that remembers the row under the
    mouse, kept up to date by the browser panel, so its model can paint the hover. */
class CategoryListBox : public juce::ListBox
{
public:
    CategoryListBox();
    ~CategoryListBox() override;

    /** The row under the mouse; -1 when none. */
    int hoveredRow = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CategoryListBox)
};

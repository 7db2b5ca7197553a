/*
 * Declares a list model that passes a column's calls on to a range of a larger model, with limits
 * that stay fixed for its whole life.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MultiColumnListBox;

/** One column's window onto a shared list model: rows firstRow … lastRow of it. */
class LimitedListModel : public juce::ListBoxModel
{
public:
    LimitedListModel (juce::ListBoxModel* source, MultiColumnListBox* owner, int firstRow, int lastRow);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;
    juce::String getTooltipForRow (int row) override;

    /* Neither pointer is owned, and either may be null; otherwise the objects must outlive the use
       of this model. */
    juce::ListBoxModel* const sourceModel;
    MultiColumnListBox* const owner;
    const int firstRow;
    const int lastRow;
};

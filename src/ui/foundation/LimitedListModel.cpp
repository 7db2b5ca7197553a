/*
 * Turns a column's row numbers into rows of the shared list by adding firstRow before each call
 * goes to the source model: in a column that starts at 9, row 2 is item 11.
 */
#include "ui/foundation/LimitedListModel.h"

#include "ui/foundation/MultiColumnListBox.h"

LimitedListModel::LimitedListModel (juce::ListBoxModel* source, MultiColumnListBox* ownerBox, int first, int last)
    : sourceModel (source), owner (ownerBox), firstRow (first), lastRow (last)
{
}

int LimitedListModel::getNumRows()
{
    // Both limits are included, so 9 to 17 makes 9 rows. An empty column has lastRow below
    // firstRow, as 0 and -1 for an empty list.
    return lastRow < firstRow ? 0 : lastRow - firstRow + 1;
}

void LimitedListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (sourceModel != nullptr)
        sourceModel->paintListBoxItem (row + firstRow, g, width, height, selected);
}

void LimitedListModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    const auto item = row + firstRow;

    // Each column is a list box with its own selection, so the others are cleared before the
    // source hears of the click.
    if (owner != nullptr)
        owner->deselectOtherColumns (item);

    if (sourceModel != nullptr)
        sourceModel->listBoxItemClicked (item, e);
}

void LimitedListModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    if (sourceModel != nullptr)
        sourceModel->listBoxItemDoubleClicked (row + firstRow, e);
}

void LimitedListModel::deleteKeyPressed (int lastRowSelected)
{
    if (sourceModel != nullptr)
        sourceModel->deleteKeyPressed (lastRowSelected + firstRow);
}

void LimitedListModel::returnKeyPressed (int lastRowSelected)
{
    if (sourceModel != nullptr)
        sourceModel->returnKeyPressed (lastRowSelected + firstRow);
}

juce::String LimitedListModel::getTooltipForRow (int row)
{
    return sourceModel != nullptr ? sourceModel->getTooltipForRow (row + firstRow) : juce::String();
}

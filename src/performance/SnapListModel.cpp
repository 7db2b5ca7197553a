#include "performance/SnapListModel.h"

#include "performance/SnapshotManager.h"

SnapListModel::SnapListModel (SnapshotManager& managerToUse)
    : manager (managerToUse)
{
}

int SnapListModel::getNumRows()
{
    return manager.GetNumSnapshots();
}

void SnapListModel::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    g.fillAll (selected ? juce::Colour (0xff3a5f8a) : (row % 2 == 0 ? juce::Colour (0xff2a2a2a) : juce::Colour (0xff323232)));
}

juce::String SnapListModel::cellText (int row, int column) const
{
    if (row < 0 || row >= manager.GetNumSnapshots())
        return {};

    switch (column)
    {
        case 1:  return juce::String (row + 1);
        case 2:  return manager.GetSnapshotName (row);
        default: return {};
    }
}

void SnapListModel::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    g.drawText (cellText (row, column), 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}

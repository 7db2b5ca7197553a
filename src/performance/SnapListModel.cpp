#include "performance/SnapListModel.h"

#include "performance/ControlMappingManager.h"
#include "performance/SnapshotManager.h"
#include "widgets/ZephrinComponent.h"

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
        case 3:  return mappingText (row);
        default: return {};
    }
}

juce::String SnapListModel::mappingText (int row) const
{
    auto* mappings = manager.GetMappingManager();
    auto* control = manager.GetSnapShotComponent (row);

    if (mappings == nullptr || control == nullptr)
        return {};

    if (auto* mapping = mappings->GetMappingForSnapshot (control->zephrinID))
        return mapping->GetTypeString() + " " + mapping->GetDataDisplayString (false);

    return {};
}

bool SnapListModel::isLearnTarget (int row) const
{
    auto* mappings = manager.GetMappingManager();
    auto* control = manager.GetSnapShotComponent (row);
    return mappings != nullptr && control != nullptr && mappings->learnMode && mappings->learnControl.get() == control;
}

void SnapListModel::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    g.drawText (cellText (row, column), 4, 0, width - 8, height, juce::Justification::centredLeft, true);

    if (isLearnTarget (row))
        g.fillAll (juce::Colours::blue.withAlpha ((juce::uint8) 0x4c));
}

/*
 * Serves a fixed string array to a JUCE list box, one painted row per string, and passes the
 * Return key to a callback.
 */
#include "ui/foundation/StringListModel.h"

StringListModel::StringListModel (juce::StringArray items)
    : strings (std::move (items))
{
}

int StringListModel::getNumRows()
{
    return strings.size();
}

void StringListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A list box also asks for the empty rows below the last string, so row can lie past the end.
    if (! juce::isPositiveAndBelow (row, strings.size()))
        return;

    g.fillAll (selected ? juce::Colours::yellow : juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.drawText (strings[row], juce::Rectangle<int> (2, 2, juce::jmax (width - 4, 0), juce::jmax (height - 4, 0)),
                juce::Justification::centredLeft, true);
}

void StringListModel::returnKeyPressed (int)
{
    if (onReturnKey)
        onReturnKey();
}

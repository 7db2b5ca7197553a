#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SnapshotManager;

/** The rows of the Variations table: one per variation, its number, name and mapping. */
class SnapListModel : public juce::TableListBoxModel
{
public:
    explicit SnapListModel (SnapshotManager& manager);

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;

    /** The text of one cell: the number from 1, the name, or the mapping (empty: none). */
    juce::String cellText (int row, int column) const;

    /** True while learn mode is on and the row's variation control is the learn target. */
    bool isLearnTarget (int row) const;

    SnapshotManager& manager;

private:
    juce::String mappingText (int row) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapListModel)
};

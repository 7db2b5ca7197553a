#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SnapListView;
class SnapshotManager;
struct ZephrinObjects;

/** The rows of the Variations table: one per variation, its number, name and mapping; the rows'
    context menu, double click and Delete key. */
class SnapListModel : public juce::TableListBoxModel
{
public:
    SnapListModel (SnapshotManager& manager, SnapListView& view);

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;

    /** A context click opens the rows' menu at the pointer; other clicks do nothing here. */
    void cellClicked (int row, int column, const juce::MouseEvent& e) override;
    void cellDoubleClicked (int row, int column, const juce::MouseEvent& e) override;

    /** Removes the selected variations without asking. */
    void deleteKeyPressed (int lastRowSelected) override;

    /** The text of one cell: the number from 1, the name, or the mapping (empty: none). */
    juce::String cellText (int row, int column) const;

    /** True while learn mode is on and the row's variation control is the learn target. */
    bool isLearnTarget (int row) const;

    /** Whether the row's variation control has a mapping. */
    bool hasMapping (int row) const;

    /** Builds the rows' menu for a click on the row (ids 1 to 9, two separators). */
    juce::PopupMenu menuFor (int row) const;

    /** Carries out a choice of the rows' menu made on the row. */
    void chooseMenuItem (int row, int item);

    enum MenuItems
    {
        renameItem = 1,
        moveUpItem = 2,
        moveDownItem = 3,
        learnItem = 5,
        unlearnItem = 6,
        unlearnAllItem = 7,
        deleteItem = 9
    };

    SnapshotManager& manager;
    SnapListView& view;

private:
    juce::String mappingText (int row) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapListModel)
};

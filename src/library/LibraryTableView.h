#pragma once

#include "store/TCatItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LibraryTable;
class ZephLibrary;

/** The table model of one group panel shown as a table: name, maker, category and price
    columns over the tab's panel record, read by the panel's name. */
class LibraryTableView : public juce::TableListBoxModel
{
public:
    LibraryTableView (ZephLibrary* tab, juce::String panelName);
    ~LibraryTableView() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& event) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent& event) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    void SetTable (LibraryTable* table);

    /** Selects the row of the item's product id, adding it to the selection. */
    void SelectItem (TCatItem& item);

    ZephLibrary* tab = nullptr;
    juce::String panelName;
    LibraryTable* table = nullptr;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryTableView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryTableView)
};

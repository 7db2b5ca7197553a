#include "library/LibraryTable.h"

#include "library/LibraryTableView.h"

LibraryTable::LibraryTable (ZephLibrary* owner)
    : tab (owner)
{
    setRowHeight (22);
    setMultipleSelectionEnabled (true);
    setRowSelectedOnMouseDown (false);

    auto& columns = getHeader();
    columns.addColumn (juce::translate ("Name"), 1, 140);
    columns.addColumn (juce::translate ("Manufacturer"), 2, 100);
    columns.addColumn (juce::translate ("Category"), 3, 90);
    columns.addColumn (juce::translate ("Price"), 4, 60);
}

LibraryTable::~LibraryTable()
{
    setModel (nullptr);
}

LibraryTableView* LibraryTable::GetModel() const
{
    return dynamic_cast<LibraryTableView*> (getModel());
}

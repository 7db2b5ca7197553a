#pragma once

#include "store/TCatItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LibraryTable;
class ZephLibrary;

/** The model of one group panel shown as a table: every call reads its row's item afresh from
    the tab's panel record by the panel's name. It paints rows and cells, builds the action
    column's buttons, and turns clicks, double clicks and drags into the tab's actions. Message
    thread only. */
class LibraryTableView : public juce::TableListBoxModel
{
public:
    LibraryTableView (ZephLibrary* tab, juce::String panelName);
    ~LibraryTableView() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& event) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent& event) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    void SetTable (LibraryTable* table);

    /** Adds the first row holding the item's product id to the selection and scrolls to it;
        false, and nothing changed, when no row holds it. */
    bool SelectItem (TCatItem& item);

    /** The text a cell shows; empty for the action column and unknown ids. */
    static juce::String CellText (const TCatItem& item, int columnId);

    ZephLibrary* library = nullptr;
    LibraryTable* table = nullptr;
    juce::String panelName;

private:
    TCatItem itemOf (int row);

    /** After a successful action: a new item with a file loses its mark. */
    void clearNewMark (TCatItem& item);

    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryTableView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryTableView)
};

#pragma once

#include "store/TCatSortType.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LibraryTableView;
class ZephLibrary;

/** The table of one group panel of a library tab: up to eight sortable, movable, hideable and
    resizable columns whose layout the tab's settings keep, a header sort that stands for the
    tab's sort order, and the drag image of a row. Message thread only. */
class LibraryTable : public juce::TableListBox
{
public:
    explicit LibraryTable (ZephLibrary* tab);
    ~LibraryTable() override;

    /** The attached model when it is a library table model, else null. */
    LibraryTableView* GetModel() const;

    juce::ScaledImage createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y) override;
    void tableColumnsChanged (juce::TableHeaderComponent* header) override;
    void tableSortOrderChanged (juce::TableHeaderComponent* header) override;

    /** Writes the header's columns (order, visibility, width) as the tab's "tv" layout. */
    void SaveTablePrefs (juce::TableHeaderComponent* header);

    /** The sort type a header sort stands for; catSortNumTypes for no column or an unknown one. */
    static TCatSortType SortTypeForColumn (int columnId, bool forwards);

    /** The column and direction that show a sort type; false for a type outside 0 to 15. */
    static bool ColumnForSortType (int sortType, int& columnId, bool& forwards);

    /** The column names, translated once. */
    static const juce::StringArray& ColumnNames();

    static constexpr int kNumColumns = 8;
    static constexpr int kMinColumnWidth = 30;
    /** Restored widths stay below this: the header sums the widths in an int. */
    static constexpr int kMaxRestoredWidth = 10000;

    ZephLibrary* library = nullptr;
    bool bSkipNextSortChange = true;
    bool bSkipNextColumnsChange = true;

private:
    /** Removes, hides and renames columns for the tab type and grouping; whether any went. */
    bool applyTabRules();
    void restoreLayout();

    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryTable)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryTable)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LibraryTableView;
class ZephLibrary;

/** The table of one group panel: rows of 22 pixels under a header of name, maker, category and
    price columns; several rows selectable. */
class LibraryTable : public juce::TableListBox
{
public:
    explicit LibraryTable (ZephLibrary* tab);
    ~LibraryTable() override;

    LibraryTableView* GetModel() const;

    ZephLibrary* tab = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryTable)
};

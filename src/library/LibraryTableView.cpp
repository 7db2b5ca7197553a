#include "library/LibraryTableView.h"

#include "library/LibraryTable.h"
#include "library/ZephLibrary.h"

LibraryTableView::LibraryTableView (ZephLibrary* owner, juce::String name)
    : tab (owner),
      panelName (name)
{
}

LibraryTableView::~LibraryTableView() = default;

void LibraryTableView::SetTable (LibraryTable* newTable)
{
    table = newTable;
}

int LibraryTableView::getNumRows()
{
    return tab != nullptr ? tab->GetNumItemsOnList (panelName) : 0;
}

void LibraryTableView::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    g.fillAll (selected ? juce::Colour (0xff5a5a5a) : juce::Colour ((row % 2) != 0 ? 0xff272727 : 0xff3f3f3f));
}

void LibraryTableView::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    const auto* item = tab != nullptr ? tab->FindItemOnList (panelName, row) : nullptr;

    if (item == nullptr)
        return;

    juce::String text;

    switch (columnId)
    {
        case 1: text = item->name; break;
        case 2: text = item->manufacturer; break;
        case 3: text = item->category; break;
        case 4: text = item->priceInUSCents != 0 ? item->localizedDisplayPrice : juce::translate ("Free"); break;
        default: break;
    }

    g.setColour (juce::Colours::white);
    g.setFont (13.0f);
    g.drawText (text, 4, 0, juce::jmax (0, width - 8), height, juce::Justification::centredLeft, true);
}

void LibraryTableView::cellClicked (int row, int, const juce::MouseEvent& event)
{
    if (tab == nullptr)
        return;

    tab->OnSelectedTableItem (table);
    tab->OnItemClicked (panelName, row, event, table);
}

void LibraryTableView::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    if (tab != nullptr)
        tab->OnItemDoubleClicked (panelName, row, table);
}

juce::var LibraryTableView::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    return tab != nullptr ? tab->DragDescriptionFor (panelName, rows) : juce::String();
}

void LibraryTableView::SelectItem (TCatItem& item)
{
    if (tab == nullptr || table == nullptr)
        return;

    for (int row = 0; row < getNumRows(); ++row)
    {
        if (const auto* listed = tab->FindItemOnList (panelName, row); listed != nullptr && listed->productID == item.productID)
        {
            table->selectRow (row, false, false);
            return;
        }
    }
}

/*
 * Serves one panel's rows to a JUCE table by asking the tab for the item at a row, so no item is
 * held here between calls. Painting reads the tab's record in place, while clicks, drags and the
 * action cell work on a copy whose changes go back through the tab's UpdateItem. The table arrives
 * separately through SetTable, and selecting a row or refreshing after an action does nothing
 * until then. Without a tab the model reports no rows.
 */
#include "library/LibraryTableView.h"

#include "core/ZephrinConstants.h"
#include "library/LibraryTable.h"
#include "library/TableActionButtonComponent.h"
#include "library/ZephLibrary.h"

#include <cmath>

LibraryTableView::LibraryTableView (ZephLibrary* tab, juce::String name)
    : library (tab),
      panelName (name)
{
}

LibraryTableView::~LibraryTableView() = default;

void LibraryTableView::SetTable (LibraryTable* newTable)
{
    table = newTable;
}

TCatItem LibraryTableView::itemOf (int row)
{
    TCatItem item;

    if (library != nullptr)
        library->GetItemOnList (panelName, row, item);

    return item;
}

int LibraryTableView::getNumRows()
{
    return library != nullptr ? library->GetNumItemsOnList (panelName) : 0;
}

void LibraryTableView::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    // Rows alternate from the lighter grey: row 0 gets 0xff3f3f3f, row 1 gets 0xff272727.
    g.fillAll (juce::Colour ((row % 2) != 0 ? 0xff272727 : 0xff3f3f3f));

    if (selected)
    {
        g.setColour (juce::Colours::white);
        // The frame sits one pixel inside the row, so a 200 by 22 row gets a 198 by 20 frame. The
        // jmax keeps the size from going negative in a row under two pixels.
        g.drawRect (1, 1, juce::jmax (width, 2) - 2, juce::jmax (height, 2) - 2, 1);
    }
}

juce::String LibraryTableView::CellText (const TCatItem& item, int columnId)
{
    switch (columnId)
    {
        case 1: return item.name;
        case 2: return item.category;
        // Three known product types get a display name; any other type shows its raw text.
        case 3:
            if (item.productType == "modules")  return "Module";
            if (item.productType == "presets")  return "Presets";
            if (item.productType == "bundles")  return "Bundle";
            return item.productType;
        case 4: return item.manufacturer;
        // A rating of exactly 0 shows as a dash, and others keep one decimal, so 4 shows as 4.0.
        case 5: return item.ratings == 0.0f ? juce::String ("-") : juce::String (item.ratings, 1);
        case 6: return item.metaTags;
        case 7: return item.acquiredDate.formatted ("%x");
        default: return {};
    }
}

void LibraryTableView::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    // Read in place: a paint copies no item.
    const auto* item = library != nullptr ? library->FindItemOnList (panelName, row) : nullptr;
    // A row that no longer resolves to an item is painted from a blank one, so the code below
    // needs no null checks.
    const TCatItem empty;
    const auto& shown = item != nullptr ? *item : empty;
    const auto text = CellText (shown, columnId);

    g.setColour (juce::Colours::white);
    g.drawText (text, 1, 0, width - 2, height, juce::Justification::centredLeft, true);

    if (columnId != 1 || ! shown.isNewProduct)
        return;

    // The dot starts five pixels after the name, measured in the font that drew it: a name 80.3
    // wide rounds up to 81 and puts the dot at 86.
    const auto x = (float) std::ceil (g.getCurrentFont().getStringWidthFloat (text)) + 5.0f;
    const juce::Rectangle<float> dot (x, 2.0f, 7.0f, 7.0f);
    g.setColour (juce::Colour (0xfffee600));

    // A filled dot marks a new item that has a file path, an outlined one a new item without.
    if (shown.filePath.isNotEmpty())
        g.fillEllipse (dot);
    else
        g.drawEllipse (dot, 1.0f);
}

juce::Component* LibraryTableView::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    // Only column 8 hosts a component. JUCE hands over the old component and expects it back or
    // deleted, so the other columns return it.
    if (columnId != 8)
        return existing;

    // Built anew on every refresh, so texts, state and star follow the item as last fetched.
    if (dynamic_cast<TableActionButtonComponent*> (existing) != nullptr)
        delete existing;

    auto item = itemOf (row);
    return new TableActionButtonComponent (library, table, item);
}

// The mark is cleared in the copy, then stored through the tab, and only then is the table
// refreshed, so that the redraw reads the stored state.
void LibraryTableView::clearNewMark (TCatItem& item)
{
    if (! item.isNewProduct || item.filePath.isEmpty() || library == nullptr)
        return;

    item.isNewProduct = false;
    library->UpdateItem (item, false);

    if (table != nullptr)
        table->updateContent();
}

void LibraryTableView::cellClicked (int row, int, const juce::MouseEvent& event)
{
    if (library == nullptr)
        return;

    // The tab hears which table is in use before it handles the click on the item.
    library->OnSelectedTableItem (table);
    library->OnItemClicked (panelName, row, event, table);
}

void LibraryTableView::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    if (library == nullptr)
        return;

    // Unlike a tile, an owned module too goes through the tab's action.
    auto item = itemOf (row);

    // A failed action leaves the new mark in place.
    if (library->DoAction (item))
        clearNewMark (item);
}

juce::var LibraryTableView::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // JUCE starts no drag when the description is an empty string, so each refusal here returns
    // one.
    if (library == nullptr || rows.isEmpty())
        return juce::String();

    // With several rows selected, the first alone decides what is dragged.
    const auto item = itemOf (rows[0]);

    if (! item.bOwnedByUser || ! ZephLibrary::ItemFileExists (item))
        return juce::String();

    // The prefix tells modules from all other product types; the product id follows it directly.
    return (item.productType == "modules" ? LIBRARY_MODULE_DRAG_PREFIX : CABINET_DRAG_PREFIX) + item.productID;
}

bool LibraryTableView::SelectItem (TCatItem& item)
{
    if (library == nullptr || table == nullptr)
        return false;

    const auto count = getNumRows();

    for (int row = 0; row < count; ++row)
    {
        // Rows are matched by product id, so a copy with outdated fields still finds its row.
        if (const auto* listed = library->FindItemOnList (panelName, row); listed != nullptr && listed->productID == item.productID)
        {
            // The last argument keeps the rows already selected, so repeated calls build up a
            // multiple selection.
            table->selectRow (row, false, false);
            table->scrollToEnsureRowIsOnscreen (row);
            return true;
        }
    }

    return false;
}

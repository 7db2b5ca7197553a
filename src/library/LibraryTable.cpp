/*
 * Shows a library tab as a sortable table and keeps its column layout in the preferences. The
 * constructor adds all columns, takes away those the tab type and grouping do not use, puts the
 * saved layout back and marks the current sort, in that order. Later changes arrive through the
 * header's callbacks, which save the layout and pass a new sort to the library. Two one-shot flags
 * keep the table's own changes from being taken for the user's. Column ids tie the name, width and
 * sort tables together.
 */
#include "library/LibraryTable.h"

#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "library/LibraryTableView.h"
#include "library/ZephLibrary.h"
#include "rack/CabinetMgrViewport.h"
#include "settings/ZephrinPrefs.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"

#include <map>

namespace
{
// The place in this list plus one is the column id, and defaultWidths and sortTypesOfColumns
// follow the same order. applyTabRules writes ids as bare numbers, so a column inserted here would
// shift what they mean.
const char* const LT_ColNames[LibraryTable::kNumColumns] = { "Name", "Category", "Type", "Manufacturer",
                                                              "Rating", "Tags", "Date", "Action" };
const int defaultWidths[LibraryTable::kNumColumns] = { 130, 60, 60, 90, 40, 60, 60, 80 };

/** Sort types by column id - 1: forwards, backwards. Rating runs high to low first. */
const TCatSortType sortTypesOfColumns[LibraryTable::kNumColumns][2] = {
    { catSortNameAtoZ, catSortNameZtoA },
    { catSortCategoryAtoZ, catSortCategoryZtoA },
    { catSortTypeAtoZ, catSortTypeZtoA },
    { catSortManufacturerAtoZ, catSortManufacturerZtoA },
    { catSortRatingHighToLow, catSortRatingLowToHigh },
    { catSortTagsAtoZ, catSortTagsZtoA },
    { catSortDateNewestToOldest, catSortDateOldestToNewest },
    { catSortPriceLowToHigh, catSortPriceHighToLow },
};

/** The header of a library table. The look draws the sort arrow in a translucent black that the
    table's black header hides: the arrow is drawn again over it in the header's text colour. */
class LibraryTableHeader : public juce::TableHeaderComponent
{
public:
    void paint (juce::Graphics& g) override
    {
        // The base paints first, so the arrow lands on top of its background and text.
        juce::TableHeaderComponent::paint (g);

        // Counts visible columns, so a hidden sort column gives -1 and no arrow.
        const auto index = getIndexOfColumnId (getSortColumnId(), true);

        if (getSortColumnId() == 0 || index < 0)
            return;

        // The look's own place for it: the right end of the column, half the header's height wide.
        const auto box = getColumnPosition (index).reduced (4, 0).removeFromRight (getHeight() / 2).reduced (2).toFloat();
        juce::Path arrow;
        // The y axis runs downwards, so the tip at -0.8 points up for a forward sort. With a
        // header 20 high the box is 6 by 16, and the 1 by 0.8 triangle is fitted into it as 6 by
        // 4.8.
        arrow.addTriangle (0.0f, 0.0f, 0.5f, isSortedForwards() ? -0.8f : 0.8f, 1.0f, 0.0f);
        g.setColour (findColour (textColourId));
        g.fillPath (arrow, arrow.getTransformToScaleToFit (box, true));
    }
};

// The returned ValueTree shares its data with the one in the preferences, so a change to it is a
// change to the settings. It is invalid when there is no entry for the tab, which both callers
// test.
juce::ValueTree tabSettings (int tabType)
{
    juce::ValueTree tree;

    ZephrinPrefs::callIfAlive ([&tree, tabType] (ZephrinPrefs& prefs)
    {
        if (juce::isPositiveAndBelow (tabType, prefs.settings.libpref.size()))
            tree = prefs.settings.libpref.getReference (tabType);
    });

    return tree;
}
} // namespace

const juce::StringArray& LibraryTable::ColumnNames()
{
    // Translated once, on the first call; a later change of language does not reach these names.
    // They also end up in the saved layout, where columns are found again by name.
    static const juce::StringArray names = []
    {
        juce::StringArray translated;

        for (auto* name : LT_ColNames)
            translated.add (juce::translate (name));

        return translated;
    }();

    return names;
}

TCatSortType LibraryTable::SortTypeForColumn (int columnId, bool forwards)
{
    // Covers id 0, which the header reports when no column is sorted; catSortNumTypes then stands
    // for no sort type.
    if (columnId < 1 || columnId > kNumColumns)
        return catSortNumTypes;

    return sortTypesOfColumns[columnId - 1][forwards ? 0 : 1];
}

// The reverse of SortTypeForColumn: catSortDateNewestToOldest gives column 7 and forwards. On
// false both outputs keep their old values.
bool LibraryTable::ColumnForSortType (int sortType, int& columnId, bool& forwards)
{
    for (int column = 0; column < kNumColumns; ++column)
    {
        for (int direction = 0; direction < 2; ++direction)
        {
            if (sortTypesOfColumns[column][direction] == sortType)
            {
                columnId = column + 1;
                forwards = direction == 0;
                return true;
            }
        }
    }

    return false;
}

LibraryTable::LibraryTable (ZephLibrary* tab)
    : library (tab)
{
    setName ({});
    // Must come before getHeader below, because it replaces the header object that the columns and
    // colours are put on.
    setHeader (std::make_unique<LibraryTableHeader>());
    setHeaderHeight (20);
    setMultipleSelectionEnabled (true);
    setAutoSizeMenuOptionShown (false);

    auto& columns = getHeader();
    columns.setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (0xff000000));
    columns.setColour (juce::TableHeaderComponent::outlineColourId, juce::Colour (0xff000000));
    // The default header text is black, which a black header would hide.
    columns.setColour (juce::TableHeaderComponent::textColourId, juce::Colours::white);

    // Ids start at 1 because the header uses 0 for no column.
    for (int i = 0; i < kNumColumns; ++i)
        columns.addColumn (ColumnNames()[i], i + 1, defaultWidths[i], kMinColumnWidth);

    // The tab rules go first: they rename column 8 to Price on the Store tab, and restoreLayout
    // finds columns by their current names.
    const auto removedAny = applyTabRules();
    restoreLayout();

    int sortColumn = 0;
    bool forwards = true;
    bool indicated = false;

    // The sort is marked only if its column survived the tab rules.
    if (library != nullptr && ColumnForSortType ((int) library->sortType, sortColumn, forwards)
        && columns.getIndexOfColumnId (sortColumn, false) >= 0)
    {
        columns.setSortColumnId (sortColumn, forwards);
        indicated = true;
    }

    // The header reports a sort only when something about it changed; a flag waiting for a
    // report that never comes would swallow the user's first click.
    bSkipNextSortChange = removedAny || indicated;
}

LibraryTable::~LibraryTable()
{
    // The model is let go first, so the base class does not call it while it is being torn down.
    setModel (nullptr);
}

LibraryTableView* LibraryTable::GetModel() const
{
    return dynamic_cast<LibraryTableView*> (getModel());
}

bool LibraryTable::applyTabRules()
{
    auto& columns = getHeader();
    bool removed = false;

    // Ids already gone are passed over. On the Cabinets tab grouped by manufacturer, column 4 is
    // asked for twice and removed once.
    const auto remove = [&columns, &removed] (std::initializer_list<int> ids)
    {
        for (auto id : ids)
        {
            if (columns.getIndexOfColumnId (id, false) >= 0)
            {
                columns.removeColumn (id);
                removed = true;
            }
        }
    };

    const auto tabType = library != nullptr ? (int) library->GetType() : (int) ZEPH_LIB_STORE;

    if (tabType == ZEPH_LIB_STORE)
    {
        remove ({ 7, 6 });
        columns.setColumnName (8, "Price");
    }
    else if (tabType == ZEPH_LIB_MODULES)
    {
        remove ({ 5, 3 });
        // Date and Tags are hidden here, not removed, so a saved layout can show them again. A
        // removed column cannot come back that way.
        columns.setColumnVisible (7, false);
        columns.setColumnVisible (6, false);
    }
    else if (tabType == ZEPH_LIB_CABINETS)
    {
        remove ({ 4, 5, 3, 6 });
    }

    // The column that the tab is grouped by is taken out as well.
    const auto grouping = library != nullptr ? (int) library->filterType : (int) ZEPH_FILTER_NONE;

    if (grouping == ZEPH_FILTER_CATEGORY)
        remove ({ 2 });
    else if (grouping == ZEPH_FILTER_MANUFACTURER)
        remove ({ 4 });

    return removed;
}

void LibraryTable::restoreLayout()
{
    if (library == nullptr)
        return;

    const auto layout = tabSettings ((int) library->GetType()).getChildWithName ("tv");

    if (! layout.isValid())
        return;

    auto& columns = getHeader();
    const auto numColumns = columns.getNumColumns (false);
    std::map<int, bool> visibility;

    // The header moves columns by visible position: all are shown while the saved order, which
    // counts hidden columns too, is put back. A position past the last column moves to the end.
    for (int i = 0; i < numColumns; ++i)
    {
        const auto id = columns.getColumnIdOfIndex (i, false);
        // Remembers what the tab rules decided, for columns that the saved layout does not
        // mention.
        visibility[id] = columns.isColumnVisible (id);
        columns.setColumnVisible (id, true);
    }

    for (int position = 0; position < layout.getNumChildren(); ++position)
    {
        const auto child = layout.getChild (position);
        const auto name = child["name"].toString();
        int id = 0;

        for (int i = 0; i < numColumns && id == 0; ++i)
            if (columns.getColumnName (columns.getColumnIdOfIndex (i, false)) == name)
                id = columns.getColumnIdOfIndex (i, false);

        // A saved name with no matching column, for example one removed by the grouping, is
        // skipped.
        if (id == 0)
            continue;

        columns.moveColumn (id, position);
        visibility[id] = (bool) child["visible"];
        // A missing width reads as 0 and is raised to kMinColumnWidth; a missing visible property
        // reads as false and hides the column.
        columns.setColumnWidth (id, juce::jlimit (kMinColumnWidth, kMaxRestoredWidth, (int) child["width"]));
    }

    // Hiding comes last, since a column hidden earlier would shift the visible positions used by
    // moveColumn.
    for (const auto& [id, visible] : visibility)
        columns.setColumnVisible (id, visible);
}

//==============================================================================
void LibraryTable::tableSortOrderChanged (juce::TableHeaderComponent* header)
{
    // The base class passes the new order to the model, and this happens even when the report is
    // skipped below.
    juce::TableListBox::tableSortOrderChanged (header);

    // The header gathers changes and reports them later, so the sort set in the constructor
    // arrives here after construction. The flag swallows that one report, which would otherwise be
    // sent to the library as a user's choice.
    if (bSkipNextSortChange)
    {
        bSkipNextSortChange = false;
        return;
    }

    SaveTablePrefs (header);

    if (library != nullptr && header != nullptr)
        library->SetSortType (SortTypeForColumn (header->getSortColumnId(), header->isSortedForwards()), true);
}

void LibraryTable::tableColumnsChanged (juce::TableHeaderComponent* header)
{
    juce::TableListBox::tableColumnsChanged (header);

    if (bSkipNextColumnsChange)
    {
        bSkipNextColumnsChange = false;
        return;
    }

    SaveTablePrefs (header);
}

void LibraryTable::SaveTablePrefs (juce::TableHeaderComponent* header)
{
    // Either flag blocks saving, so a columns report that comes in while the constructor's sort
    // report is still due does not overwrite the stored layout.
    if (bSkipNextSortChange || bSkipNextColumnsChange || library == nullptr || header == nullptr)
        return;

    const auto tabType = (int) library->GetType();
    auto tree = tabSettings (tabType);

    if (! tree.isValid())
        return;

    // The old layout is removed before the new one is added, so the tab keeps a single tv child.
    // No undo manager is involved.
    tree.removeChild (tree.getChildWithName ("tv"), nullptr);
    juce::ValueTree layout ("tv");
    tree.appendChild (layout, nullptr);

    // Hidden columns are written too, because restoreLayout uses a child's place in the list as
    // the column's position.
    for (int i = 0; i < header->getNumColumns (false); ++i)
    {
        const auto id = header->getColumnIdOfIndex (i, false);
        juce::ValueTree column ("col" + juce::String (i));
        column.setProperty ("name", header->getColumnName (id), nullptr);
        column.setProperty ("visible", header->isColumnVisible (id), nullptr);
        column.setProperty ("width", header->getColumnWidth (id), nullptr);
        layout.appendChild (column, nullptr);
    }

    ZephrinPrefs::callIfAlive ([&tree, tabType] (ZephrinPrefs& prefs)
    {
        // The index is checked again, as this is a separate call into the preferences.
        if (juce::isPositiveAndBelow (tabType, prefs.settings.libpref.size()))
            prefs.settings.libpref.set (tabType, tree);
    });
}

//==============================================================================
juce::ScaledImage LibraryTable::createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y)
{
    auto* model = GetModel();
    TCatItem item;

    // Without a row or a library the item stays empty, both picture ids are blank and the base
    // class's snapshot is used.
    if (library != nullptr && ! rows.isEmpty())
        library->GetItemOnList (model != nullptr ? model->panelName : juce::String(), rows[0], item);

    auto& catalog = *ZephrinWeb::getInstance()->catalog;
    juce::Image image;
    // The placeholder is tried first and is used at its own size; the zoom below applies to the
    // item's picture alone.
    bool found = item.placeholder_id.isNotEmpty() && catalog.GetImage (item, item.placeholder_id, image, false, false);

    if (! found && item.imageID.isNotEmpty() && catalog.GetImage (item, item.imageID, image, false, false))
    {
        found = true;
        auto* ui = library != nullptr && library->objects != nullptr ? library->objects->mainInterface : nullptr;
        auto* viewport = ui != nullptr ? ui->GetCabinetMgrViewport() : nullptr;
        const auto factor = viewport != nullptr ? viewport->zoomPercent / 100.0 : 1.0;

        // At a zoomPercent of 50 a picture 200 wide becomes 100 wide. The minimum of 1 keeps a
        // very small picture from shrinking to nothing, and a factor of 0 or less leaves the size
        // alone.
        if (factor != 1.0 && factor > 0.0)
            image = image.rescaled (juce::jmax (1, (int) (image.getWidth() * factor)),
                                    juce::jmax (1, (int) (image.getHeight() * factor)));
    }

    if (! found || ! image.isValid())
        return juce::TableListBox::createSnapshotOfRows (rows, x, y);

    const auto pointer = getMouseXYRelative();
    // Puts the picture's top right corner at the pointer: with the pointer at 300 and a width of
    // 120, x is 180.
    x = pointer.x - image.getWidth();
    y = pointer.y;
    return juce::ScaledImage (image, 1.0);
}

/*
 * Fills the library's concertina with a panel for each group of catalog items that has something
 * to list under the current tab, filter, sort and search. UpdatePanels drives it: it notes the
 * selection, the open panel and the scroll places, empties the concertina, builds the panels again
 * and puts those places back. Groups that need only a count are deferred, and fillPanel reads
 * their items once the panel gets a height. The panels map ties a group's name to its items,
 * component, model and header. The search steps let a keystroke reuse the open panel's list, and
 * scheduleCatalogRebuild spaces out rebuilds during a sync.
 */
#include "library/ZephLibrary.h"

#include "library/BigLibModel.h"
#include "library/BigLibView.h"
#include "library/LibraryTable.h"
#include "library/LibraryTableView.h"
#include "library/SingleClickConcertinaPanelHeader.h"
#include "settings/ZephrinPrefs.h"
#include "store/CatItemSortByCompanyNameAtoZ.h"
#include "store/CatItemSortByDateNewestToOldest.h"
#include "store/CatItemSortByNameAtoZ.h"
#include "store/CatItemSortByPriceLowToHigh.h"
#include "store/CatItemSortByRatingLowToHigh.h"
#include "store/CatItemSortBySubTypeAtoZ.h"
#include "store/CatItemSortByTagAtoZ.h"
#include "store/CatItemSortByTypeAtoZ.h"
#include "store/Catalog.h"

#include <algorithm>
#include <unordered_map>

namespace
{
// Seven days in milliseconds: 7 x 24 x 60 x 60 x 1000. UpdatePanels takes it from the current time
// to get the earliest acquired date for "New Or Updated".
constexpr juce::int64 kNewForMs = 604800000;

// The least time between two rebuilds for the pages of one sync.
constexpr int kMinCatalogRebuildGapMs = 250;

// The panels and countGroups both use this test, so a closed panel's count agrees with the rows it
// lists once it is opened.
bool isHiddenId (const TCatItem& item)
{
    return item.productID == "154" || item.productID == "157";
}

void removeHiddenIds (juce::Array<TCatItem>& items)
{
    items.removeIf (isHiddenId);
}

// Lays a group's condition over the tab's filter. Only the five kinds of condition below are
// carried across, so a new kind set in MakeGroups has to be added here as well, or the group would
// list items it should not. What the group leaves unset keeps the base's value.
TCatItemFilter withCondition (TCatItemFilter base, const TCatItemFilter& group)
{
    if (group.useCategory)
    {
        base.useCategory = true;
        base.wantCategory = group.wantCategory;
    }

    if (group.usePrice)
    {
        base.usePrice = true;
        base.minPrice = group.minPrice;
        base.maxPrice = group.maxPrice;
    }

    if (group.useRating)
    {
        base.useRating = true;
        base.minRating = group.minRating;
        base.maxRating = group.maxRating;
    }

    if (group.wantManufacturer.isNotEmpty())
        base.wantManufacturer = group.wantManufacturer;

    if (group.useFirstLetter)
    {
        base.useFirstLetter = true;
        base.firstLetterFrom = group.firstLetterFrom;
        base.firstLetterTo = group.firstLetterTo;
    }

    return base;
}

/** The groups that need no more than their category, or nothing, to list their items. */
bool countedInOnePass (const ZephLibrary::TGroup& group)
{
    // A price, rating, letter or maker condition is not tallied by countGroups, so such a group
    // gets -1 there and its items are read at once.
    const auto& c = group.condition;
    return ! c.usePrice && ! c.useRating && ! c.useFirstLetter && c.wantManufacturer.isEmpty();
}

/** Compares two items' keys of a sort, either way round; null for a sort that keeps the catalog's order. */
using KeyComparison = int (*) (const TCatItem&, const TCatItem&);

// Both directions of a sort share one function because the caller only asks whether two keys are
// equal, never which comes first.
KeyComparison keyComparisonFor (TCatSortType sort)
{
    switch (sort)
    {
        case catSortNameAtoZ:           case catSortNameZtoA:           return CatItemSortByNameAtoZ::compareElements;
        case catSortPriceLowToHigh:     case catSortPriceHighToLow:     return CatItemSortByPriceLowToHigh::compareElements;
        case catSortRatingLowToHigh:    case catSortRatingHighToLow:    return CatItemSortByRatingLowToHigh::compareElements;
        case catSortTypeAtoZ:           case catSortTypeZtoA:           return CatItemSortByTypeAtoZ::compareElements;
        case catSortCategoryAtoZ:       case catSortCategoryZtoA:       return CatItemSortBySubTypeAtoZ::compareElements;
        case catSortDateNewestToOldest: case catSortDateOldestToNewest: return CatItemSortByDateNewestToOldest::compareElements;
        case catSortManufacturerAtoZ:   case catSortManufacturerZtoA:   return CatItemSortByCompanyNameAtoZ::compareElements;
        case catSortTagsAtoZ:           case catSortTagsZtoA:           return CatItemSortByTagAtoZ::compareElements;
        case catSortNumTypes:
        default:                        return nullptr;
    }
}

/** Whether a sorted list narrowed in place keeps the order that reading the catalog gives. The
    catalog's sorted insertion puts an item after the one item of its key already there, so with
    no more than two items of a key the order is the keys' and then the catalog's, in every part
    of the list; among three or more alike the order depends on the rest of the list. */
bool narrowingKeepsOrder (const juce::Array<TCatItem>& items, TCatSortType sort)
{
    const auto compare = keyComparisonFor (sort);

    if (compare == nullptr)
        return true;

    // In a sorted list equal keys stand next to each other, so looking at each row with the two
    // before it finds any run of three. Keys a, a, b, b pass; a, b, b, b fail at row 3. Lists of
    // fewer than three items always pass.
    for (int row = 2; row < items.size(); ++row)
        if (compare (items.getReference (row - 2), items.getReference (row - 1)) == 0
            && compare (items.getReference (row - 1), items.getReference (row)) == 0)
            return false;

    return true;
}

/** Takes the items that the terms do not match out of the list, in order, into removed with
    the rows they held. Items are moved, never copied (a copy is some thirty texts), through a
    spare list that keeps its storage: memory fresh from the system for each key cost a busy
    machine tens of milliseconds in page faults. */
void narrowInPlace (juce::Array<TCatItem>& items, const juce::StringArray& terms,
                    std::vector<std::pair<int, TCatItem>>& removed, juce::Array<TCatItem>& spare)
{
    spare.clearQuick();
    spare.ensureStorageAllocated (items.size());

    for (int row = 0; row < items.size(); ++row)
    {
        // The match is tested before the item is moved, since a moved item has no text left to
        // search. The rows logged are those of the list before the narrowing, in rising order,
        // which widenInPlace relies on.
        auto& item = items.getReference (row);

        if (Catalog::MatchesSearch (item, terms))
            spare.add (std::move (item));
        else
            removed.emplace_back (row, std::move (item));
    }

    // After the swap the spare list holds only emptied items; clearQuick drops them and keeps the
    // storage for the next keystroke.
    items.swapWith (spare);
    spare.clearQuick();
}

/** Puts a narrowing's items back at their rows, through the spare list as narrowInPlace. */
void widenInPlace (juce::Array<TCatItem>& items, std::vector<std::pair<int, TCatItem>>& removed,
                   juce::Array<TCatItem>& spare)
{
    spare.clearQuick();
    spare.ensureStorageAllocated (items.size() + (int) removed.size());
    int from = 0;

    // Kept items are added until the next removed item's row is reached, then that item goes in.
    // With A, C kept and (1, B), (3, D) removed: A fills row 0, B goes to row 1, C fills row 2 and
    // D goes to row 3. Steps must be undone last first, as a row only has meaning in the list its
    // own step started from.
    for (auto& [row, item] : removed)
    {
        while (spare.size() < row && from < items.size())
            spare.add (std::move (items.getReference (from++)));

        spare.add (std::move (item));
    }

    while (from < items.size())
        spare.add (std::move (items.getReference (from++)));

    items.swapWith (spare);
    spare.clearQuick();
    removed.clear();
}

/** How many items each group lists, for the groups countedInOnePass, read in one pass that
    copies nothing (the others -1): a closed panel shows only its count. As GetItemsSorted, with
    the hidden ids left out as the panels leave them out. */
std::vector<int> countGroups (Catalog& catalog, const juce::Array<ZephLibrary::TGroup>& groups,
                              const TCatItemFilter& base, const juce::String& search)
{
    // The -1 that stays for a group outside the one pass tells UpdatePanels that it has no count
    // and cannot be deferred.
    std::vector<int> counts ((size_t) groups.size(), -1);
    std::unordered_map<juce::String, int> byCategory;
    int all = 0;
    const auto terms = Catalog::SearchTerms (search);

    {
        // Held for the pass over the items only; the groups are matched to their tallies after it
        // is released.
        const juce::ScopedLock sl (catalog.lock);

        for (const auto& item : catalog.items)
        {
            if (isHiddenId (item) || ! Catalog::FilterAllowsItem (base, item))
                continue;

            if (! terms.isEmpty() && ! Catalog::MatchesSearch (item, terms))
                continue;

            ++all;
            // Categories are tallied in upper case and looked up the same way below, so a
            // difference in case between an item's category and the group's does not lose the
            // item.
            ++byCategory[item.category.toUpperCase()];
        }
    }

    for (int g = 0; g < groups.size(); ++g)
    {
        const auto& group = groups.getReference (g);

        if (! countedInOnePass (group))
            continue;

        // A group without a category condition, such as "All", lists whatever passed the base
        // filter and the search. A category that no item had is absent from the map and counts 0,
        // which keeps its panel out of the concertina.
        if (! group.condition.useCategory)
            counts[(size_t) g] = all;
        else if (const auto found = byCategory.find (group.condition.wantCategory.toUpperCase()); found != byCategory.end())
            counts[(size_t) g] = found->second;
        else
            counts[(size_t) g] = 0;
    }

    return counts;
}
}

//==============================================================================
TCatItemFilter ZephLibrary::BaseFilter (int tabType)
{
    TCatItemFilter filter;
    // Every tab leaves out items under development and decides on owned and local; the switch sets
    // which values it wants. Modules are owned and not local, cabinets owned and local. The
    // default case, used for the store, takes items not owned that are sold individually and not
    // hidden, of any product type.
    filter.useUnderDevelopment = true;
    filter.wantUnderDevelopment = false;
    filter.useLocal = true;
    filter.useOwned = true;

    switch (tabType)
    {
        case ZEPH_LIB_MODULES:
            filter.wantOwned = true;
            filter.wantLocal = false;
            filter.wantProductType = "modules";
            break;

        case ZEPH_LIB_CABINETS:
            filter.wantOwned = true;
            filter.wantLocal = true;
            filter.wantProductType = "cabinets";
            break;

        default:
            filter.wantOwned = false;
            filter.wantLocal = false;
            filter.useNotSoldIndividually = true;
            filter.wantNotSoldIndividually = false;
            filter.useHidden = true;
            filter.wantHidden = false;
            break;
    }

    return filter;
}

// Turns the filter mode into named groups, each with the one condition that sets it apart;
// UpdatePanels adds the tab's base filter. Names also serve as keys of the panels map, so two
// groups of one name would share a record. An unknown mode gives no groups.
juce::Array<ZephLibrary::TGroup> ZephLibrary::MakeGroups (int mode, const juce::StringArray& categories,
                                                          const juce::StringArray& manufacturers)
{
    juce::Array<TGroup> groups;

    switch (mode)
    {
        case ZEPH_FILTER_NONE:
            groups.add ({ "All", {} });
            break;

        case ZEPH_FILTER_CATEGORY:
        {
            groups.add ({ "All", {} });
            // A category that comes twice in the list gives one group, at the place where it first
            // appears.
            juce::StringArray seen;

            for (const auto& category : categories)
            {
                if (seen.contains (category))
                    continue;

                seen.add (category);
                TGroup group { category, {} };
                group.condition.useCategory = true;
                group.condition.wantCategory = category;
                groups.add (group);
            }

            break;
        }

        case ZEPH_FILTER_PRICE:
            for (int band = 0; band < 6; ++band)
            {
                // Six bands, each starting where the one before ends. Band 0 runs from 0 to 1000
                // and is named "Free - $10", band 1 from 1000 to 2000 is "$10 - $20", and band 5
                // from 5000 has a far higher top and is "$50 - Max". The name shows the limits
                // divided by 100.
                const auto low = band * 1000;
                const auto high = band == 5 ? 10005001 : low + 1000;
                TGroup group;
                group.name = (band == 0 ? juce::String ("Free") : "$" + juce::String (low / 100)) + " - "
                             + (band == 5 ? juce::String ("Max") : "$" + juce::String (high / 100));
                group.condition.usePrice = true;
                group.condition.minPrice = low;
                group.condition.maxPrice = high;
                groups.add (group);
            }

            break;

        case ZEPH_FILTER_RATING:
            for (int n = 0; n < 6; ++n)
            {
                TGroup group;
                // n = 0 gives "No ratings" with the range 0 to 1, n = 1 gives "1 - 2 star" with 1
                // to 2, and so on up to n = 5.
                group.name = n == 0 ? juce::String ("No ratings") : juce::String (n) + " - " + juce::String (n + 1) + " star";
                group.condition.useRating = true;
                group.condition.minRating = (float) n;
                group.condition.maxRating = (float) (n + 1);
                groups.add (group);
            }

            break;

        case ZEPH_FILTER_MANUFACTURER:
            for (const auto& maker : manufacturers)
            {
                TGroup group { maker, {} };
                group.condition.wantManufacturer = maker;

                // An empty maker name would add no condition at all.
                if (maker.isNotEmpty())
                    groups.add (group);
            }

            break;

        case ZEPH_FILTER_NAME:
            for (char first = 'A'; first <= 'Y'; first += 3)
            {
                TGroup group;
                // The name shows the last letter of the group, while firstLetterTo is one past it.
                // The first group is "A - C" with limits A and D. The last starts at Y, where both
                // are held back: the name ends at Z and the limit is the character after Z.
                const auto last = (char) juce::jmin ((int) 'Z', first + 2);
                group.name = juce::String::charToString (first) + " - " + juce::String::charToString (last);
                group.condition.useFirstLetter = true;
                group.condition.firstLetterFrom = (juce::int8) first;
                group.condition.firstLetterTo = (juce::int8) juce::jmin (first + 3, 'Z' + 1);
                groups.add (group);
            }

            break;

        default:
            break;
    }

    return groups;
}

// Looks the name up without regard to case and gives the title stored for it, or the name itself
// when there is none. Only the header shows the title; the record, model and map go on using the
// name.
juce::String ZephLibrary::TitleFor (const juce::String& name) const
{
    const auto& keys = categoryNames.getAllKeys();

    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].equalsIgnoreCase (name))
            return categoryNames.getAllValues()[i];

    return name;
}

//==============================================================================
juce::ListBox* ZephLibrary::listOf (const TPanelView& record) const
{
    if (viewType == LIB_VIEW_TABLE)
        return record.table.getComponent();

    return record.tileList.getComponent();
}

// The component that stands in the concertina for this record. Unlike listOf it does not ask for
// the view type, so it still finds the right one while the panels of the former view are being
// removed.
juce::Component* ZephLibrary::componentOf (const TPanelView& record) const
{
    if (record.tileList != nullptr)
        return record.tileList.getComponent();

    return record.table.getComponent();
}

// Takes the panels out of the concertina and then deletes them, in that order, so the concertina
// never holds a deleted component. UpdatePanels must have read the selection, open panel and
// reusable items by then, as the records go too.
void ZephLibrary::removeAllPanels()
{
    // The headers are collected first, as the concertina gives back only the panel's component and
    // not the header that belongs to it.
    juce::Array<std::pair<juce::Component*, SingleClickConcertinaPanelHeader*>> headers;

    for (juce::HashMap<juce::String, TPanelView>::Iterator it (panels); it.next();)
    {
        const auto& record = panels.getReference (it.getKey());
        headers.add ({ componentOf (record), record.header.getComponent() });
    }

    // Backwards, so that removing a panel does not shift the index of those still to come.
    for (int i = concertina.getNumPanels(); --i >= 0;)
    {
        auto* panel = concertina.getPanel (i);

        // The holder listens to its header's mouse: that link goes before the holder does.
        for (const auto& [component, header] : headers)
            if (component == panel && header != nullptr)
                if (auto* holder = header->getParentComponent())
                    header->removeMouseListener (holder);

        concertina.setCustomPanelHeader (panel, nullptr, false);
        concertina.removePanel (panel);
    }

    // pendingPanel points at one of the components about to be deleted. The tables go before
    // tableModels, since each table was given its model by pointer.
    pendingPanel = nullptr;
    panelParts.clear();
    tableModels.clear();
    panels.clear();
}

// Finds the record of that name or adds an empty one. The reference points into the map, so it
// must not be used after removeAllPanels has cleared it.
ZephLibrary::TPanelView& ZephLibrary::recordFor (const juce::String& name)
{
    if (! panels.contains (name))
    {
        TPanelView record;
        record.name = name;
        panels.set (name, record);
    }

    return panels.getReference (name);
}

// Makes the list, model and header for the current view type, unless the record has them already.
// The library listens to each list it makes: the resize that comes when a closed panel opens is
// what makes componentMovedOrResized fill it.
void ZephLibrary::makeComponents (TPanelView& record)
{
    const auto title = TitleFor (record.name);

    if (viewType == LIB_VIEW_TABLE)
    {
        if (record.table == nullptr || record.tableModel == nullptr)
        {
            auto* model = tableModels.add (new LibraryTableView (this, record.name));
            auto* table = static_cast<LibraryTable*> (panelParts.add (new LibraryTable (this)));
            auto* header = static_cast<SingleClickConcertinaPanelHeader*> (panelParts.add (
                new SingleClickConcertinaPanelHeader (&concertina, table, title)));
            model->SetTable (table);
            table->setModel (model);
            table->addComponentListener (this);
            record.table = table;
            record.tableModel = model;
            record.header = header;
        }

        return;
    }

    if (record.tileList == nullptr || record.tileModel == nullptr)
    {
        auto* model = new BigLibModel (this, record.name);
        auto* list = static_cast<BigLibView*> (panelParts.add (new BigLibView (model)));
        list->setName (record.name);
        auto* header = static_cast<SingleClickConcertinaPanelHeader*> (panelParts.add (
            new SingleClickConcertinaPanelHeader (&concertina, list, title)));
        // View and model need each other: the view takes the model when constructed, so the model
        // can learn its list only afterwards.
        model->list = list;
        list->addComponentListener (this);
        record.tileList = list;
        record.tileModel = model;
        record.header = header;
    }
}

// Repaints the header only when the number changes. A record without a header is left alone.
void ZephLibrary::setCount (TPanelView& record, int count)
{
    if (auto* header = record.header.getComponent(); header != nullptr && header->itemCount != count)
    {
        header->itemCount = count;
        header->repaint();
    }
}

// Has the list ask its model for the rows again after the items changed. With tilesFirstOnly the
// table is refreshed only when there is no tile list.
void ZephLibrary::refreshContents (TPanelView& record, bool tilesFirstOnly)
{
    if (record.tileList != nullptr)
    {
        record.tileList->updateContent();

        if (tilesFirstOnly)
            return;
    }

    if (record.table != nullptr)
        record.table->updateContent();
}

// Appends the panel at the end, so panels stand in the order in which UpdatePanels builds them. A
// component already in the concertina is not added twice.
void ZephLibrary::AddPanelIfNotThereAlready (TPanelView& record)
{
    auto* component = componentOf (record);

    if (component == nullptr)
        return;

    for (int i = 0; i < concertina.getNumPanels(); ++i)
        if (concertina.getPanel (i) == component)
            return;

    // The last argument, false here and for the header, leaves ownership with panelParts;
    // removeAllPanels deletes them there.
    concertina.addPanel (-1, component, false);
    concertina.setCustomPanelHeader (component, record.header.getComponent(), false);
    concertina.setPanelHeaderSize (component, 20);

    if (auto* header = record.header.getComponent())
        header->setBounds (0, 0, getWidth(), 20);
}

// Builds a panel together with its items. When found is given, its list is taken by swapping and
// the catalog is not read; otherwise the group's own filter and the search are applied. A group
// that ends up empty keeps its record but gets no panel.
void ZephLibrary::buildGroupPanel (const TGroup& group, const TCatItemFilter& base, const juce::String& search,
                                   juce::Array<TCatItem>* found)
{
    auto& record = recordFor (group.name);
    makeComponents (record);
    record.filled = true;

    // The search is applied while the catalog is read: copying every item of the group and then
    // removing the misses one by one moved the rest each time, half a second a keystroke.
    if (found != nullptr)
    {
        record.items.swapWith (*found);
    }
    else
    {
        auto filter = withCondition (base, group.condition);
        GetCatalog().GetItemsSorted (record.items, sortType, &filter, search);
    }

    // Done for a handed-over list as well, and before the count is set, so the header's number and
    // the rows agree.
    if (! record.items.isEmpty())
        removeHiddenIds (record.items);

    setCount (record, record.items.size());
    refreshContents (record, false);

    if (! record.items.isEmpty())
        AddPanelIfNotThereAlready (record);
}

// Builds a panel that shows only its count. The filter and search are stored in the record, so
// that fillPanel later reads what this build would have read, even if the search text has changed
// by then.
void ZephLibrary::deferGroupPanel (const TGroup& group, const TCatItemFilter& base, const juce::String& search, int count)
{
    auto& record = recordFor (group.name);
    makeComponents (record);
    record.items.clearQuick();
    record.filled = false;
    record.filter = withCondition (base, group.condition);
    record.search = search;
    setCount (record, count);

    if (count > 0)
        AddPanelIfNotThereAlready (record);
}

void ZephLibrary::fillPanel (TPanelView& record)
{
    if (record.filled)
        return;

    // Set before the list is refreshed, so that a resize that comes of the refresh finds the
    // record filled and does not read the catalog again.
    record.filled = true;
    GetCatalog().GetItemsSorted (record.items, sortType, &record.filter, record.search);

    if (! record.items.isEmpty())
        removeHiddenIds (record.items);

    // Replaces the count from the deferred build, as the catalog may have gained items since.
    setCount (record, record.items.size());
    refreshContents (record, false);
}

// Fills a deferred panel when it opens. A mere move, or a list with no height, shows no rows and
// is ignored. While UpdatePanels builds, resizes are ignored too; it fills what shows at its end.
void ZephLibrary::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (! wasResized || buildingPanels || component.getHeight() <= 0)
        return;

    for (juce::HashMap<juce::String, TPanelView>::Iterator it (panels); it.next();)
    {
        auto& record = panels.getReference (it.getKey());

        if (componentOf (record) == &component)
        {
            fillPanel (record);
            return;
        }
    }
}

// Builds one of the fixed panels such as "Favorites" or "Store". These are read at once and never
// deferred, so their filter need not be stored. The filter passed to the catalog is a copy, which
// leaves the caller's as it was.
void ZephLibrary::AddPanelType (juce::String name, TCatItemFilter& filter, juce::String searchText)
{
    auto& record = recordFor (name);
    record.name = name;
    makeComponents (record);
    record.filled = true;

    auto copy = filter;
    auto count = GetCatalog().GetItemsSorted (record.items, sortType, &copy, searchText);

    if (count > 0)
    {
        removeHiddenIds (record.items);
        count = record.items.size();
    }

    setCount (record, count);
    refreshContents (record, true);

    if (count != 0)
        AddPanelIfNotThereAlready (record);
}

//==============================================================================
void ZephLibrary::scheduleCatalogRebuild (bool lastPage)
{
    // Set before the early return, so the request is remembered while a hold lasts or the tab is
    // out of sight.
    bRebuildWaiting = true;

    // A hold's end or the tab's showing builds it.
    if (rebuildHolds > 0 || outOfSight())
        return;

    const auto sinceLast = juce::Time::getMillisecondCounter() - lastCatalogBuildMs;
    // At least 250 ms, or three times what the last build cost if that is longer, which leaves the
    // message loop most of its time during a sync. A build of 40 ms gives a gap of 250; one of 120
    // ms gives 360, and a page that comes 100 ms after the last build then waits 260 ms.
    const auto gap = juce::jmax ((juce::uint32) kMinCatalogRebuildGapMs, 3 * lastBuildCostMs);

    // Built from the message loop, after what waits there already: two builds for two messages
    // in a row would keep the loop twice as long.
    if (lastPage || lastCatalogBuildMs == 0 || sinceLast >= gap)
        triggerAsyncUpdate();
    else if (! rebuildTimer.isTimerRunning())
        rebuildTimer.startTimer ((int) (gap - sinceLast));
}

// Goes through scheduleCatalogRebuild again instead of building here, so a hold that began or a
// tab hidden in the meantime still puts the build off. If UpdatePanels has run since, nothing
// waits and nothing happens.
void ZephLibrary::RebuildTimer::timerCallback()
{
    stopTimer();

    if (owner.bRebuildWaiting)
        owner.scheduleCatalogRebuild (false);
}

// Rebuilds all panels from the current settings. The order of the steps matters: whatever is read
// from the old panels comes before removeAllPanels, and whatever needs heights and rows comes
// after the concertina has its bounds back.
void ZephLibrary::UpdatePanels()
{
    // Cleared even when a hold stops the build, so the build made after the hold counts as a full
    // one and reads the catalog anew.
    const auto bySearch = std::exchange (searchRebuild, false);

    if (rebuildHolds > 0)
    {
        bRebuildWaiting = true;
        return;
    }

    // A rebuild that waits may bring a changed catalog: the search reads it.
    const auto othersWaiting = std::exchange (bRebuildWaiting, false);
    rebuildTimer.stopTimer();
    ++panelBuilds;
    const auto buildStartMs = juce::Time::getMillisecondCounter();
    const auto search = searchHeader.searchText;

    // What was selected and which panel was open, found again by product id and name.
    juce::Array<std::pair<TCatItem, juce::String>> kept;
    juce::StringArray keptIds;
    juce::String openPanel;

    for (juce::HashMap<juce::String, TPanelView>::Iterator it (panels); it.next();)
    {
        const auto& record = panels.getReference (it.getKey());
        juce::ListBox* list = viewType == LIB_VIEW_TILES
                                ? (record.tileList != nullptr ? (juce::ListBox*) record.tileList.getComponent() : (juce::ListBox*) record.table.getComponent())
                                : (juce::ListBox*) record.table.getComponent();

        if (list != nullptr)
        {
            const auto rows = list->getSelectedRows();

            for (int r = 0; r < rows.size(); ++r)
            {
                const auto row = rows[r];
                // A selected row beyond the record's items gives an empty item instead of a read
                // past the end.
                const auto item = (juce::isPositiveAndBelow (row, record.items.size())) ? record.items.getReference (row) : TCatItem();

                // A product selected in several panels is kept once, for the first of them met
                // here.
                if (keptIds.contains (item.productID))
                    continue;

                keptIds.add (item.productID);
                kept.add ({ item, record.name });
            }
        }

        if (openPanel.isEmpty())
            if (auto* component = componentOf (record); component != nullptr && component->getHeight() >= 21)
                openPanel = record.name;
    }

    // Must come while the old lists still exist; restoreScrollPlaces uses it at the end.
    const auto places = keepScrollPlaces();

    auto& catalog = GetCatalog();
    juce::StringArray categories, makers;
    bool ownedReceived = false;
    int catalogSize = 0;

    {
        // The client's thread appends to these lists: copied under the catalog's lock.
        const juce::ScopedLock sl (catalog.lock);
        // The cabinets tab groups by the categories of local items, the others by the catalog's.
        categories = libType == ZEPH_LIB_CABINETS ? catalog.localCategories : catalog.categories;
        makers = catalog.manufacturers;
        ownedReceived = catalog.bOwnedReceived;
        catalogSize = catalog.items.size();
    }

    const auto base = BaseFilter (libType);
    const auto groups = MakeGroups (filterType, categories, makers);
    juce::StringArray groupNames;

    for (const auto& group : groups)
        groupNames.add (group.name);

    // A keystroke that only narrows or widens the last search, with nothing else changed, takes
    // the open panel's list as it is: its first letter and the BackSpace that empties the field
    // read, sorted and copied every item once more.
    juce::Array<TCatItem> reused;
    // takeOpenPanelItems stands last because it changes the record: it narrows or widens the list
    // and moves it into reused. The selection was read from that list above, so it must not run
    // any earlier. An equal item count and equal group names stand for an unchanged catalog.
    const auto reusing = bySearch && ! othersWaiting && catalogSize == searchSteps.catalogSize
                      && groupNames == searchSteps.groups && takeOpenPanelItems (openPanel, search, reused);
    // Stays false until the build is done; the steps describe a list that is between two owners
    // meanwhile.
    searchSteps.valid = false;

    if (reusing)
        ++searchesInPlace;

    // Emptied and built with no height to share: each panel removed or added would otherwise lay
    // the others out again over the whole height, each building and throwing away a screenful of
    // rows it never shows.
    const auto shownBounds = concertina.getBounds();
    // Keeps componentMovedOrResized from filling panels whose heights are still changing.
    buildingPanels = true;
    concertina.setBounds (shownBounds.withHeight (0));
    removeAllPanels();

    if (libType == ZEPH_LIB_MODULES)
    {
        TCatItemFilter favourites;
        favourites.useOwned = true;
        favourites.wantOwned = true;
        favourites.useFavorite = true;
        favourites.wantFavorite = true;
        favourites.useLocal = true;
        favourites.wantLocal = false;
        favourites.wantProductType = "modules";
        AddPanelType ("Favorites", favourites, search);
    }

    // Only what shows is read: a closed panel of everything or of a category shows its count,
    // counted for all in one pass, and reads its items when it opens. A search that lists all
    // (its first letter, the emptied field) copied and sorted every item once for "All" and once
    // more for its category, though one panel shows.
    const auto counts = countGroups (catalog, groups, base, search);
    std::vector<bool> deferred ((size_t) groups.size(), false);

    for (int g = 0; g < groups.size(); ++g)
    {
        const auto& name = groups.getReference (g).name;
        // A group is deferred if it has a count, was not the open panel and held none of the kept
        // selection. The last condition is there because restoreSelection looks for the product
        // among the record's items, and a deferred record has none.
        deferred[(size_t) g] = counts[(size_t) g] >= 0 && name != openPanel
                            && std::none_of (kept.begin(), kept.end(), [&name] (const auto& k) { return k.second == name; });
    }

    // The category groups that show, which hold nothing but their category, are read in one
    // pass: a pass for each read every item once a category.
    juce::StringArray groupCategories;

    // The reused list is already in hand, so its category is left out of the pass below.
    const auto isReused = [&] (const TGroup& group) { return reusing && group.name == openPanel; };

    for (int g = 0; g < groups.size(); ++g)
        if (const auto& group = groups.getReference (g); group.condition.useCategory && ! deferred[(size_t) g] && ! isReused (group))
            groupCategories.add (group.condition.wantCategory);

    std::vector<juce::Array<TCatItem>> inCategories;

    if (! groupCategories.isEmpty())
        GetCatalog().GetItemsSortedByCategory (inCategories, groupCategories, sortType, base, search);

    // Walks inCategories alongside the groups. This works only while the loop above picks the same
    // groups in the same order as the last branch below: not deferred, not reused, with a
    // category. If "All" is deferred and two categories show, they take entries 0 and 1.
    size_t nextCategory = 0;

    for (int g = 0; g < groups.size(); ++g)
    {
        const auto& group = groups.getReference (g);

        if (deferred[(size_t) g])
            deferGroupPanel (group, base, search, counts[(size_t) g]);
        else if (isReused (group))
            buildGroupPanel (group, base, search, &reused);
        else
            buildGroupPanel (group, base, search, group.condition.useCategory ? &inCategories[nextCategory++] : nullptr);
    }

    if (libType == ZEPH_LIB_MODULES)
    {
        // Stays false if the callback does not run, so the store's items are then offered.
        bool hideStore = false;
        ZephrinPrefs::callIfAlive ([&hideStore] (ZephrinPrefs& prefs) { hideStore = prefs.settings.HideStoreOnLib; });

        // The modules tab lists products not owned only during a search, below what the user has.
        if (search.isNotEmpty() && ! hideStore)
        {
            TCatItemFilter store;
            store.useOwned = true;
            store.wantOwned = false;
            store.useNotSoldIndividually = true;
            store.wantNotSoldIndividually = false;
            store.useHidden = true;
            store.wantHidden = false;
            store.useLocal = true;
            store.wantLocal = false;
            store.wantProductType = "modules";
            AddPanelType ("Store", store, search);
        }

        TCatItemFilter recent;
        recent.useMinAcquiredDate = true;
        // Moves with the clock: each build works the limit out afresh from the current time.
        recent.minAcquiredDate = currentTimeMillis() - kNewForMs;
        recent.wantProductType = "modules";
        AddPanelType ("New Or Updated", recent, search);

        TCatItemFilter development;
        development.useUnderDevelopment = true;
        development.wantUnderDevelopment = true;
        development.wantProductType = "modules";
        AddPanelType ("In Development", development, search);

        TCatItemFilter beta;
        beta.useInBeta = true;
        beta.wantInBeta = true;
        beta.wantProductType = "modules";
        AddPanelType ("In Beta", beta, search);

        TCatItemFilter approval;
        approval.useNeedsApproval = true;
        approval.wantNeedsApproval = true;
        approval.wantProductType = "modules";
        AddPanelType ("Needs Approval", approval, search);
    }
    else if (libType == ZEPH_LIB_STORE)
    {
        TCatItemFilter purchased;
        purchased.useOwned = true;
        purchased.wantOwned = true;
        purchased.useNotSoldIndividually = true;
        purchased.wantNotSoldIndividually = false;
        purchased.useLocal = true;
        purchased.wantLocal = false;
        purchased.allowedProductTypes = { "bundles", "modules", "presets" };
        AddPanelType ("Purchased", purchased, search);
    }

    // The height has to be back before showPanels, which gives the open panel the concertina's
    // whole height.
    concertina.setBounds (shownBounds);
    restoreSelection (kept);
    showPanels (openPanel);
    buildingPanels = false;

    // Reads the items of a deferred panel that did get a height, such as the first one when the
    // former open panel is gone. Its resize came while buildingPanels was set and was ignored.
    for (juce::HashMap<juce::String, TPanelView>::Iterator it (panels); it.next();)
        if (auto& record = panels.getReference (it.getKey()); ! record.filled)
            if (auto* component = componentOf (record); component != nullptr && component->getHeight() > 0)
                fillPanel (record);

    // Last, because the lists must have their rows by now and because selecting a row may have
    // scrolled them.
    restoreScrollPlaces (places, kept);

    // Records what this build was made from, for takeOpenPanelItems to compare at the next
    // keystroke.
    searchSteps.valid = true;
    searchSteps.text = search;
    searchSteps.sort = sortType;
    searchSteps.view = viewType;
    searchSteps.filter = filterType;
    searchSteps.catalogSize = catalogSize;
    searchSteps.groups = groupNames;

    // The lists were read anew, so the logged steps no longer fit them. An empty panel name makes
    // the next keystroke start afresh with whichever panel is open.
    if (! reusing)
    {
        searchSteps.panel.clear();
        searchSteps.forget();
    }

    // Stops the library's own timer, not rebuildTimer, once the owned products have arrived.
    if ((libType == ZEPH_LIB_STORE || libType == ZEPH_LIB_MODULES) && ownedReceived)
        stopTimer();

    // Sets the gap that scheduleCatalogRebuild leaves before the next build.
    lastBuildCostMs = juce::Time::getMillisecondCounter() - buildStartMs;
}

// Tries to turn the open panel's list into the one for the new search without reading the catalog.
// On true the list has been swapped into items and the record no longer holds it; on false the
// record's items are untouched and the caller reads them as usual.
bool ZephLibrary::takeOpenPanelItems (const juce::String& openPanel, const juce::String& search, juce::Array<TCatItem>& items)
{
    auto& steps = searchSteps;

    // The steps hold only for the same sort, view and filter, and only for a panel that is one of
    // the groups; fixed panels such as "Favorites" are always read anew.
    if (! steps.valid || steps.sort != sortType || steps.view != viewType || steps.filter != filterType
        || ! steps.groups.contains (openPanel) || ! panels.contains (openPanel))
        return false;

    auto& record = panels.getReference (openPanel);

    // A deferred record has no items yet, so there is nothing to narrow.
    if (! record.filled)
        return false;

    if (steps.panel != openPanel)
    {
        // Another panel opened since: its list is the last search's, with no steps yet.
        steps.panel = openPanel;
        steps.forget();
        steps.orderChecked = false;
    }

    // Back to a text it narrowed from: the steps since are undone, last first.
    for (auto back = steps.depth; back-- > 0;)
    {
        // Each step holds the text from before its narrowing. After "a", "ab", "abc" the steps
        // hold "a" and "ab"; going back to "a" matches step 0, so step 1 is undone, then step 0,
        // and the depth is 0 again. Nothing is compared or sorted.
        if (steps.steps[back].text != search)
            continue;

        while (steps.depth > back)
            widenInPlace (record.items, steps.steps[--steps.depth].removed, steps.spare);

        items.swapWith (record.items);
        return true;
    }

    // What matches the longer text matches the shorter one: each of its terms holds one of the
    // shorter text's terms.
    if (! search.startsWith (steps.text))
        return false;

    if (! steps.orderChecked)
    {
        // Checked once per panel: taking items out of a sorted list with no three alike cannot
        // bring three alike together, so later steps need no new check. Undoing steps does not, as
        // it restores a list that was there before.
        steps.orderKept = narrowingKeepsOrder (record.items, sortType);
        steps.orderChecked = true;
    }

    if (! steps.orderKept)
        return false;

    // A step's log keeps its storage when it is undone, as the spare list does.
    if (steps.depth == steps.steps.size())
        steps.steps.emplace_back();

    auto& step = steps.steps[steps.depth++];
    // The text being left, not the new one: it is what the search must return to for this step to
    // be undone.
    step.text = steps.text;
    step.removed.clear();
    narrowInPlace (record.items, Catalog::SearchTerms (search), step.removed, steps.spare);
    items.swapWith (record.items);
    return true;
}

// Gives the first row with that product, or -1 if the panel does not list it, for instance because
// the new search leaves it out.
int ZephLibrary::rowOfProduct (const TPanelView& panel, const juce::String& productID)
{
    for (int row = 0; row < panel.items.size(); ++row)
        if (panel.items.getReference (row).productID == productID)
            return row;

    return -1;
}

// Selects the kept products again, in the panel each was selected in. Products are found by id,
// since their rows may have changed. Panels that are gone and products no longer listed are passed
// over.
void ZephLibrary::restoreSelection (const juce::Array<std::pair<TCatItem, juce::String>>& kept)
{
    for (const auto& [item, name] : kept)
    {
        if (! panels.contains (name))
            continue;

        auto& record = panels.getReference (name);

        if (viewType == LIB_VIEW_TABLE)
        {
            if (auto* model = record.tableModel.get())
            {
                auto copy = item;
                model->SelectItem (copy);
            }

            continue;
        }

        if (record.tileModel == nullptr || record.tileList == nullptr)
            continue;

        // The last false keeps rows already selected, so a selection of several products comes
        // back whole.
        if (const auto row = rowOfProduct (record, item.productID); row >= 0)
            record.tileList->selectRow (row, false, false);
    }
}

// Shows either the label for an empty library or the concertina with one panel opened. Called
// while buildingPanels is set, so opening a panel here does not fill it; UpdatePanels does that
// next.
void ZephLibrary::showPanels (const juce::String& openPanel)
{
    if (concertina.getNumPanels() == 0)
    {
        noItemsLabel->setText (noItemsText(), juce::dontSendNotification);
        viewport->addAndMakeVisible (*noItemsLabel);
        viewport->setViewedComponent (nullptr, false);
        resized();
        return;
    }

    if (noItemsLabel->getParentComponent() != nullptr)
        noItemsLabel->getParentComponent()->removeChildComponent (noItemsLabel.get());

    if (viewport->getViewedComponent() != &concertina)
        viewport->setViewedComponent (&concertina, false);

    concertina.setVisible (true);
    // Comes before the panel sizes are set, as the height read at the end must be that of the
    // finished layout.
    resized();

    juce::Component* toOpen = nullptr;

    for (int i = 0; i < concertina.getNumPanels(); ++i)
    {
        auto* panel = concertina.getPanel (i);
        juce::String name;

        // The concertina gives only components, so the group's name is read from the model of
        // whichever kind of list it is.
        if (auto* tiles = dynamic_cast<BigLibView*> (panel); tiles != nullptr && tiles->GetModel() != nullptr)
            name = tiles->GetModel()->panelName;
        else if (auto* table = dynamic_cast<LibraryTable*> (panel); table != nullptr && table->GetModel() != nullptr)
            name = table->GetModel()->panelName;

        if (name.isEmpty() || ! panels.contains (name))
            continue;

        if (name == openPanel)
            toOpen = panel;

        concertina.setMaximumPanelSize (panel, 20000);
    }

    // The former open panel may have no items now, or none may have been open. The first panel is
    // opened instead, and noted in pendingPanel with an async update to follow once the message
    // loop runs.
    if (toOpen == nullptr)
    {
        toOpen = concertina.getPanel (0);
        pendingPanel = toOpen;
        triggerAsyncUpdate();
    }

    // Asks for the full height, which leaves the other panels closed down to their headers, and
    // does so without animation, so the heights are final when UpdatePanels checks them.
    concertina.setPanelSize (toOpen, concertina.getHeight(), false);
}

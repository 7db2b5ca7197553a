/*
 * Builds the lists behind the preset browser and answers questions about them. RebuildAll reads
 * the database under its lock, tests entries against the search and type filter, sorts them once
 * and deals them into one list per category and a list of all, then adds recents and favourites.
 * The lookups work on the list at currentCategoryIndex, and a row is an index into that list, so a
 * rebuild or a change of category makes earlier rows meaningless. The setters for search, type and
 * collection record the new choice first and then rebuild.
 */
#include "presets/PresetManager.h"

#include "presets/PresetDB.h"

#include "core/ZephrinConstants.h"
#include "settings/ZephrinPrefs.h"

#include <algorithm>

namespace
{
// Case is ignored and runs of digits compare as numbers, so "Pad 2" comes before "Pad 10".
int natural (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false);
}

/** The browser's order: presets by display name, each followed by its variations by name. */
struct PresetAlphabetizerNew
{
    static int compareElements (const TPresetStruct& a, const TPresetStruct& b)
    {
        const bool aVariation = a.mainPresetID.isNotEmpty();
        const bool bVariation = b.mainPresetID.isNotEmpty();

        if (! aVariation && ! bVariation)
            return natural (a.displayName, b.displayName);

        // Grouping goes by the preset's display name, not its identifier, so the variations of two
        // presets sharing a name are sorted together.
        if (aVariation && bVariation)
            return a.mainPresetDisplayName != b.mainPresetDisplayName ? natural (a.mainPresetDisplayName, b.mainPresetDisplayName)
                                                                       : natural (a.displayName, b.displayName);

        // With a preset "Bass" and its variation "Soft", this gives 1 and puts "Soft" behind
        // "Bass". Against a preset "Cello" it compares "Bass" with "Cello", so "Soft" stays ahead
        // of the next preset. The last case mirrors this one; the two must agree or the sort has
        // no consistent order.
        if (aVariation)
            return a.mainPresetDisplayName == b.displayName ? 1 : natural (a.mainPresetDisplayName, b.displayName);

        return a.displayName == b.mainPresetDisplayName ? -1 : natural (a.displayName, b.mainPresetDisplayName);
    }
};

/** What an entry's place in the order depends on, with what tells entries of one name apart,
    hashed: two entries alike in all of it have one place. */
uint64_t orderKey (const TPresetStruct& entry)
{
    // The fields are folded in one after another, so the key depends on which field holds which
    // text. Unsigned arithmetic wraps on overflow, which is harmless here.
    uint64_t key = 1469598103934665603ull;

    for (const auto* text : { &entry.location, &entry.presetID, &entry.displayName, &entry.mainPresetDisplayName })
        key = (key ^ (uint64_t) text->hash()) * 1099511628211ull + (uint64_t) text->length();

    return key;
}

// Category names that differ only in case tie here but are separate lists, since GetCatPresetList
// compares exactly. The stable sort in RebuildAll leaves them in order of creation.
struct CategoryAlphabetizer
{
    static int compareElements (const TCatPresetList& a, const TCatPresetList& b)
    {
        return a.name.compareIgnoreCase (b.name);
    }
};

/** A variation entry of a preset: in category lists its own identifier is the preset's followed
    by the variation's name, and it lists no variations; the recents and favourites keep both. */
TPresetStruct variationEntry (const TPresetStruct& preset, const juce::String& variation, bool pseudoList)
{
    auto entry = preset;
    entry.displayName = variation;
    entry.mainPresetDisplayName = preset.displayName;
    entry.mainPresetID = preset.presetID;

    // For preset "X1" and variation "Soft", a category list gets presetID "X1Soft" with
    // mainPresetID "X1". In recents and favourites presetID stays "X1", so only mainPresetID and
    // displayName tell the variation from its preset there.
    if (! pseudoList)
    {
        entry.name = preset.presetID + variation;
        entry.presetID = preset.presetID + variation;
        entry.snapshotNames.clear();
    }

    return entry;
}

// A record whose own type is all shows under that filter only, not under a narrower one.
bool typeShown (TPresetType filter, TPresetType type)
{
    return filter == TPresetType::all || filter == type;
}
}

//==============================================================================
const TCatPresetList* PresetManager::shownList() const
{
    // Points into categoryLists, so it must not be kept across a call that adds, clears or sorts
    // lists. It is null while the index is out of range, which callers have to handle.
    return juce::isPositiveAndBelow (currentCategoryIndex, categoryLists.size()) ? &categoryLists.getReference (currentCategoryIndex)
                                                                                 : nullptr;
}

// Finds a list by exact, case-sensitive name. A new list goes at the end, so indices already
// handed out stay valid until the lists are sorted or cleared. The name joins categoryNames only
// when the list is created here with addName set.
int PresetManager::GetCatPresetList (juce::String name, bool create, bool addName)
{
    for (int i = 0; i < categoryLists.size(); ++i)
        if (categoryLists.getReference (i).name == name)
            return i;

    if (! create)
        return -1;

    categoryLists.add ({ name, {} });

    if (addName)
        categoryNames.add (name);

    return categoryLists.size() - 1;
}

// Remembers the shown category by name, because its index is lost with the old lists, and returns
// to it at the end if it still has a name in the browser, otherwise to the list of all.
void PresetManager::RebuildAll (juce::String collection)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto shownName = CurrentCategory (false);
    // Keeps the allocated storage for the refill. From here until SetCategory near the end,
    // currentCategoryIndex refers to the old layout and must not be used.
    categoryLists.clearQuick();
    categoryNames.clearQuick();
    // Created first, so the list of all exists and is named even without a database or a single
    // match.
    GetCatPresetList (ALL_CATEGORY, true, true);
    searchCounts.clear();

    bool showVariations = false;
    ZephrinPrefs::callIfAlive ([&showVariations] (ZephrinPrefs& prefs) { showVariations = prefs.settings.bShowVariations; });

    auto* db = presetDB;

    if (db != nullptr)
    {
        // The scanner replaces trees and items while it runs: the rebuild reads them under the
        // database's lock, which the scanner takes only to apply a change.
        const juce::ScopedLock sl (db->getLock());
        // SetSearchString raises reuseFileFacts for the length of its rebuild; the other setters
        // leave it as it is.
        db->PrepareFileFacts (fileFacts, reuseFileFacts);

        juce::Array<int> chosen;
        // A negative result has the same effect as COLLECTION_ALL: every collection is read.
        const int named = collection == COLLECTION_ALL ? -1 : db->GetCollectionByName (collection);

        if (named >= 0)
            chosen.add (named);
        else
            for (int c = 0; c < db->collections.size(); ++c)
                chosen.add (c);

        // Every entry is read, shown or not, so that the order of a full rebuild covers what a
        // later keystroke can show.
        struct ReadEntry
        {
            TPresetStruct entry;
            // Index into categoryLists. It holds because lists are only appended until the sort
            // near the end.
            int listIndex;
            bool variation;
            bool shown;
        };

        std::vector<ReadEntry> read;

        for (const int c : chosen)
        {
            const auto tree = db->collections.getReference (c).presetTree;

            for (int k = 0; k < tree.getNumChildren(); ++k)
            {
                // Categories of one name in several collections share a list. It is created before
                // anything is known to show in it, so its name is withheld until then.
                const int listIndex = GetCatPresetList (tree.getChild (k).getType().toString(), true, false);
                const int presets = tree.getChild (k).getNumChildren();

                for (int p = 0; p < presets; ++p)
                {
                    TPresetStruct record;

                    // Skipping here drops the variations along with the preset.
                    if (! db->GetPresetInfo (c, k, p, record, &fileFacts) || record.bIsDeletedFactoryPreset)
                        continue;

                    // A copy, empty while variations are hidden. It also decides whether the
                    // record may be moved from below: with variations still to build from it, it
                    // has to stay whole.
                    const auto variations = showVariations ? record.snapshotNames : juce::StringArray();

                    // A record without a location gets no row of its own, yet its variations are
                    // still read.
                    if (record.location.isNotEmpty())
                    {
                        const bool shown = MatchesSearch (record) && typeShown (typeFilter, record.presetType);
                        read.push_back ({ variations.isEmpty() ? std::move (record) : record, listIndex, false, shown });
                    }

                    for (const auto& variation : variations)
                    {
                        auto entry = variationEntry (record, variation, false);
                        // A variation is searched by its own name and the category and keywords
                        // taken over from the preset, so a match on the preset's name alone does
                        // not bring it in.
                        const bool shown = MatchesSearch (entry) && typeShown (typeFilter, entry.presetType);
                        read.push_back ({ std::move (entry), listIndex, true, shown });
                    }
                }
            }
        }

        std::vector<uint64_t> keys;
        keys.reserve (read.size());

        for (const auto& r : read)
            keys.push_back (orderKey (r.entry));

        // Indices are sorted instead of entries, so read and keys stay in step and no record
        // moves. An order of {2, 0, 1} means that read[2] comes first.
        std::vector<int> order (read.size());

        for (size_t i = 0; i < order.size(); ++i)
            order[i] = (int) i;

        // Typing changes no entry: when every entry read has its place, the places are the order.
        std::vector<int> places;
        places.reserve (keys.size());
        bool placed = reuseFileFacts && ! placeInOrder.empty();

        for (size_t i = 0; placed && i < keys.size(); ++i)
        {
            // One unknown key ends the loop and forces the full sort.
            const auto found = placeInOrder.find (keys[i]);
            placed = found != placeInOrder.end();

            if (placed)
                places.push_back (found->second);
        }

        if (placed)
        {
            // Places {5, 0, 3} turn the order {0, 1, 2} into {1, 2, 0}. Entries sharing a place
            // stay in the order they were read.
            std::stable_sort (order.begin(), order.end(), [&places] (int a, int b) { return places[(size_t) a] < places[(size_t) b]; });
        }
        else
        {
            // Stable: entries of one name keep the database's order, in every list alike.
            std::stable_sort (order.begin(), order.end(), [&read] (int a, int b)
            {
                return PresetAlphabetizerNew::compareElements (read[(size_t) a].entry, read[(size_t) b].entry) < 0;
            });

            // Refilled from all entries read, hidden ones included, so the next keystroke can find
            // a place for those it brings into view.
            placeInOrder.clear();

            for (size_t place = 0; place < order.size(); ++place)
                placeInOrder.emplace (keys[(size_t) order[place]], (int) place);
        }

        // Lists are filled in that order, so each is sorted without sorting it.
        const int allIndex = GetCatPresetList (ALL_CATEGORY, false, false);
        // Counting first lets each list reserve its storage once, and the same numbers become the
        // search counts.
        std::vector<int> shownIn ((size_t) categoryLists.size(), 0);

        for (const auto& r : read)
            shownIn[(size_t) r.listIndex] += r.shown ? 1 : 0;

        int shown = 0;

        for (size_t i = 0; i < shownIn.size(); ++i)
        {
            categoryLists.getReference ((int) i).presets.ensureStorageAllocated (shownIn[i]);
            shown += shownIn[i];
        }

        // The reference stays good because no list is added to categoryLists until the recents and
        // favourites are filled below.
        auto& all = categoryLists.getReference (allIndex).presets;
        all.ensureStorageAllocated (all.size() + shown);

        for (const int i : order)
        {
            auto& r = read[(size_t) i];

            if (! r.shown)
                continue;

            // Copy first, then move: the other way round the list of all would receive an emptied
            // entry. The flags and the index read below are not affected by the move.
            all.add (r.entry);
            categoryLists.getReference (r.listIndex).presets.add (std::move (r.entry));
        }

        // A category is named in the browser when a preset of its own, not a variation, shows.
        std::vector<bool> categoryShown ((size_t) categoryLists.size(), false);

        for (const auto& r : read)
            if (r.shown && ! r.variation)
                categoryShown[(size_t) r.listIndex] = true;

        for (size_t i = 0; i < categoryShown.size(); ++i)
            if (categoryShown[i])
                categoryNames.addIfNotAlreadyThere (categoryLists.getReference ((int) i).name);

        // Variations count as results too. Categories without any get no count, which
        // NumSearchResultsForCategory reports as 0.
        for (size_t i = 0; i < shownIn.size(); ++i)
            if (shownIn[i] > 0)
                searchCounts.set (categoryLists.getReference ((int) i).name, shownIn[i]);

        if (shown > 0)
            searchCounts.set (ALL_CATEGORY, shown);

        juce::Array<std::pair<juce::String, juce::String>> recents, favourites;

        for (const auto& item : db->recentPresets)
            recents.add ({ item.presetID, item.snapName });

        for (const auto& item : db->favorites)
            favourites.add ({ item.id, item.snapName });

        // Still under the lock, since fillPseudoList looks each preset up in the database.
        fillPseudoList (RECENT_CATEGORY, recents);
        fillPseudoList (FAVORITE_CATEGORY, favourites);
    }
    else
    {
        fillPseudoList (RECENT_CATEGORY, {});
        fillPseudoList (FAVORITE_CATEGORY, {});
    }

    // Sorting moves the lists, so every index taken above is void from here on; SetCategory finds
    // its list again by name.
    if (categoryLists.size() >= 2)
    {
        // Compared in place: the array's own sort hands the comparator copies, whole lists of presets.
        std::stable_sort (categoryLists.begin(), categoryLists.end(), [] (const TCatPresetList& a, const TCatPresetList& b)
        {
            return CategoryAlphabetizer::compareElements (a, b) < 0;
        });
    }

    // Sorted apart from categoryLists and by another rule, so a position in one says nothing about
    // the other.
    categoryNames.sortNatural();

    SetCategory (categoryNames.contains (shownName) ? shownName : ALL_CATEGORY);
    dropList.RefreshAll();
    FindLoadedPresetRow();
}

// Tries the entry's identity first and its file path second, which still finds a preset whose
// identifier has changed. On success loadedPreset is overwritten with the listed entry and
// listeners are told; on failure nothing changes.
bool PresetManager::FindLoadedPresetRow()
{
    int row = rowOfEntry (loadedPreset);

    if (row < 0 && loadedPreset.location.isNotEmpty())
        row = GetPresetIndexFromFilePath (loadedPreset.location);

    if (row < 0)
        return false;

    loadedPresetRow = row;
    GetPresetInfo (row, loadedPreset);
    showLoadedRow();
    sendChangeMessage();
    return true;
}

void PresetManager::fillPseudoList (const juce::String& name, const juce::Array<std::pair<juce::String, juce::String>>& items)
{
    const int index = GetCatPresetList (name, true, true);
    auto& entries = categoryLists.getReference (index).presets;
    entries.clearQuick();

    for (const auto& [id, variation] : items)
    {
        TPresetStruct preset;

        if (presetDB == nullptr || ! presetDB->GetPresetByID (id, preset) || preset.bIsDeletedFactoryPreset)
            continue;

        auto entry = variation.isNotEmpty() ? variationEntry (preset, variation, true) : preset;

        // Only the search narrows these lists; typeFilter is not applied. The preset placed ahead
        // of a matching variation is not tested on its own.
        if (searchTerms.size() > 0 && ! MatchesSearch (entry))
            continue;

        if (variation.isNotEmpty())
        {
            // A variation needs its preset above it. Favourites holding just "Soft" and "Hard" of
            // one preset become three rows: the preset, "Soft", "Hard".
            bool mainListed = false;

            for (const auto& e : entries)
                mainListed = mainListed || (e.mainPresetID.isEmpty() && e.presetID == preset.presetID);

            if (! mainListed)
                entries.add (preset);
        }

        entries.add (entry);
    }

    searchCounts.set (name, entries.size());
}

bool PresetManager::SetCategory (juce::String name)
{
    if (name.isEmpty())
        return true;

    // Has to come before rowOfEntry, which searches the shown list. A name without a list gets an
    // empty one.
    currentCategoryIndex = GetCatPresetList (name, true, true);
    loadedPresetRow = rowOfEntry (loadedPreset);
    dropList.RefreshAll();

    const int nameRow = categoryNames.indexOf (name);

    if (nameRow >= 0)
        dropList.categoryList.scrollToEnsureRowIsOnscreen (nameRow);

    showLoadedRow();
    return true;
}

juce::String PresetManager::CurrentCategory (bool ofLoadedPreset) const
{
    if (ofLoadedPreset)
        return loadedPreset.category;

    const auto* list = shownList();
    return list != nullptr ? list->name : juce::String();
}

int PresetManager::NumPresetsInCurrentCategory() const
{
    const auto* list = shownList();
    return list != nullptr ? list->presets.size() : 0;
}

void PresetManager::GetPresetInfo (int row, TPresetStruct& out) const
{
    const auto* list = shownList();
    // An invalid row resets the output to a default entry instead of leaving the old content.
    out = list != nullptr && juce::isPositiveAndBelow (row, list->presets.size()) ? list->presets.getReference (row) : TPresetStruct();
}

juce::String PresetManager::GetPresetName (int row) const
{
    const auto* list = shownList();
    return list != nullptr && juce::isPositiveAndBelow (row, list->presets.size()) ? list->presets.getReference (row).name : juce::String();
}

// The first match decides: if it is a deleted factory preset and skipDeleted is set, the answer is
// -1 without looking further.
int PresetManager::GetPresetIndexFromID (juce::String id, bool skipDeleted) const
{
    if (const auto* list = shownList())
        for (int i = 0; i < list->presets.size(); ++i)
            if (list->presets.getReference (i).presetID == id)
                return skipDeleted && list->presets.getReference (i).bIsDeletedFactoryPreset ? -1 : i;

    return -1;
}

// Variations carry their preset's location, so several rows can match and the lowest wins.
int PresetManager::GetPresetIndexFromFilePath (juce::String path) const
{
    if (const auto* list = shownList())
        for (int i = 0; i < list->presets.size(); ++i)
            if (list->presets.getReference (i).location.equalsIgnoreCase (path))
                return i;

    return -1;
}

int PresetManager::rowOfEntry (const TPresetStruct& entry) const
{
    if (entry.presetID.isEmpty())
        return -1;

    if (const auto* list = shownList())
        for (int i = 0; i < list->presets.size(); ++i)
        {
            const auto& e = list->presets.getReference (i);

            // The identifier alone is not enough, because in recents and favourites a preset
            // shares it with its variations. If no row matches in all three, the identifier alone
            // decides below.
            if (e.presetID == entry.presetID && e.mainPresetID == entry.mainPresetID && e.displayName == entry.displayName)
                return i;
        }

    return GetPresetIndexFromID (entry.presetID, false);
}

// All terms must occur in the same field. For "warm pad" the name "Warm Pad" matches, but a preset
// "Warm Strings" in category "Pads" does not unless its keywords hold both words.
bool PresetManager::MatchesSearch (const TPresetStruct& record) const
{
    if (searchTerms.isEmpty())
        return true;

    for (const auto* text : { &record.category, &record.keywords, &record.displayName })
    {
        if (text->trim().isEmpty())
            continue;

        bool all = true;

        for (const auto& term : searchTerms)
            all = all && text->containsIgnoreCase (term);

        if (all)
            return true;
    }

    return false;
}

void PresetManager::SetSearchString (juce::String text)
{
    if (text == searchString)
        return;

    searchTerms.clearQuick();
    // Text such as " Warm  pad " ends up as the two terms "Warm" and "pad"; text of spaces alone
    // leaves no terms, and everything matches.
    searchTerms.addTokens (text, " ", {});
    searchTerms.trim();
    searchTerms.removeEmptyStrings (true);
    searchCounts.clear();
    searchString = text;

    // Restored when the function returns, so later rebuilds sort in full again.
    const juce::ScopedValueSetter<bool> typing (reuseFileFacts, true);
    RebuildAll (CurrentCollection());
}

void PresetManager::ShowPresetsOfType (TPresetType type)
{
    if (type == typeFilter)
        return;

    typeFilter = type;
    RebuildAll (CurrentCollection());
}

void PresetManager::SetCollection (juce::String name)
{
    // Returns before any rebuild when the name is already current or the database has no index for
    // it.
    if (name == COLLECTION_ALL || name == CurrentCollection() || presetDB == nullptr || presetDB->GetCollectionIndex (name) < 0)
        return;

    dropList.header.SetCurrentCollection (name);
    RebuildAll (name);
}

int PresetManager::NumSearchResultsForCategory (juce::String name) const
{
    return searchCounts.contains (name) ? searchCounts[name] : 0;
}

//==============================================================================
void PresetManager::SetFavoritePreset (const TPresetStruct& entry, bool favourite)
{
    if (presetDB == nullptr)
        return;

    // A variation is filed under its preset's identifier plus its own name, the pair RebuildAll
    // reads back, because its presetID in a category list is a composite.
    if (entry.mainPresetID.isNotEmpty())
        presetDB->SetFavorite (entry.mainPresetID, entry.displayName, favourite);
    else
        presetDB->SetFavorite (entry.presetID, {}, favourite);
}

bool PresetManager::IsFavorite (juce::String presetID, juce::String snapshotName)
{
    return presetDB != nullptr && presetDB->IsFavorite (presetID, snapshotName);
}

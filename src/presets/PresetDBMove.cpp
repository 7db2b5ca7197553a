#include "presets/PresetDB.h"

#include "presets/PresetFolderCopy.h"

#include <algorithm>
#include <set>

// Moving the presets into another folder: the copy, the database following its files, and the
// merge of that folder's own presets, favourites and recents.

bool PresetDB::movePresets (const juce::String& folder)
{
    const juce::File root (GetRootFolder());
    const juce::File target (folder);

    // A copy into a folder of its own tree would copy its own copies without end.
    if (target == root || target.isAChildOf (root))
    {
        juce::Logger::writeToLog ("Refused to move presets into a folder inside the preset folder: " + folder);
        return false;
    }

    // What the target holds of its own is read before anything is copied beside it.
    const auto targetCollections = readIndexFiles (target, false);
    const auto targetFavorites = readFavoritesFile (target);

    PresetFolderCopy copy (root, target, [this] { return shouldStopScanning(); });
    copy.skippedTopFiles = rootCacheFiles();

    if (! copy.run())
        return false;

    // The database's own files belong to the move as much as the presets: until the new folder
    // holds them whole, it is not the root, and what the lists held before comes back.
    const juce::ScopedLock sl (lock);
    auto keptCollections = collections;

    for (auto& collection : keptCollections)
        collection.presetTree = collection.presetTree.createCopy();

    const auto keptFavorites = favorites;
    const auto keptRecents = recentPresets;
    const auto keptWaitingFavorites = waitingFavorites.createCopy();
    const auto keptAliases = movedAliases;
    const auto keptRoot = GetRootFolder();

    adoptMovedPresets (target, copy.placed(), targetCollections, targetFavorites);

    if (saveWholeOrNothing())
        return true;

    collections = keptCollections;
    favorites = keptFavorites;
    recentPresets = keptRecents;
    waitingFavorites = keptWaitingFavorites;
    movedAliases = keptAliases;

    {
        const juce::ScopedLock rl (rootLock);
        userPresetRoot = keptRoot;
    }

    copy.takeBack();
    return false;
}

void PresetDB::adoptMovedPresets (const juce::File& target, const std::map<juce::String, juce::File>& placed,
                                  const juce::Array<TCollectionStruct>& targetCollections, const juce::ValueTree& targetFavorites)
{
    static const juce::Identifier idProperty ("id"), locationProperty ("location"), fileDateProperty ("file_date"),
                                  factoryProperty ("isfactorypreset");
    const juce::ScopedLock sl (lock);

    {
        const juce::ScopedLock rl (rootLock);
        userPresetRoot = target.getFullPathName() + "/";
    }

    for (auto& collection : collections)
    {
        for (auto category : collection.presetTree)
        {
            for (int i = category.getNumChildren(); --i >= 0;)
            {
                const auto node = category.getChild (i);
                const auto found = placed.find (node[locationProperty].toString());

                if (found == placed.end())
                    continue;

                // A node is named after its file: one whose copy took another name is remade
                // under that name, keeping its identity, so favourites and recents stay with it.
                const auto& copy = found->second;
                const auto key = copy.getFileNameWithoutExtension();
                auto moved = node;

                if (key != node.getType().toString())
                {
                    moved = juce::ValueTree (key);
                    moved.copyPropertiesFrom (node, nullptr);
                    category.removeChild (i, nullptr);
                    category.addChild (moved, i, nullptr);
                }

                moved.setProperty (locationProperty, copy.getFullPathName(), nullptr);

                // A node as new as its file is as new as the copy: the pass need not read it again.
                if (juce::Time::fromISO8601 (node[fileDateProperty].toString()) >= juce::File (found->first).getLastModificationTime())
                    moved.setProperty (fileDateProperty, copy.getLastModificationTime().toISO8601 (false), nullptr);
            }
        }

        // The index files are written into the new root from now on; the old folder keeps its own.
        if (juce::File::isAbsolutePath (collection.indexFile))
            collection.indexFile = target.getChildFile (juce::File (collection.indexFile).getFileName()).getFullPathName();

        collection.changed = true;
    }

    // An identity in use stays with the preset that carries it: a folder that was moved from
    // before may list the same presets.
    std::set<juce::String> identities;

    for (const auto& collection : collections)
        for (const auto& category : collection.presetTree)
            for (const auto& node : category)
                identities.insert (node[idProperty].toString());

    // The target's own presets keep the identities its index gave them, so that its favourites
    // and recents find them.
    for (const auto& theirs : targetCollections)
    {
        int index = GetCollectionByName (theirs.name);

        if (index < 0)
        {
            index = appendCollection (theirs.name);

            if (theirs.id.isNotEmpty())
                collections.getReference (index).id = theirs.id;
        }

        auto& mine = collections.getReference (index);

        if (! mine.presetTree.isValid())
            mine.presetTree = juce::ValueTree (theirs.presetTree.getType());

        for (const auto& category : theirs.presetTree)
        {
            for (const auto& node : category)
            {
                // Factory nodes are the database's already, and an index may name files elsewhere.
                if ((bool) node[factoryProperty] || ! juce::File (node[locationProperty].toString()).isAChildOf (target))
                    continue;

                auto ours = mine.presetTree.getChildWithName (category.getType());

                if (! ours.isValid())
                {
                    ours = juce::ValueTree (category.getType());
                    mine.presetTree.appendChild (ours, nullptr);
                }

                const auto id = node[idProperty].toString();

                if (const auto known = ours.getChildWithName (node.getType()); known.isValid())
                    movedAliases[id] = known[idProperty].toString();
                else if (identities.insert (id).second)
                    ours.appendChild (node.createCopy(), nullptr);
            }
        }
    }

    if (! targetFavorites.isValid())
        return;

    if (! waitingFavorites.isValid())
        waitingFavorites = juce::ValueTree (targetFavorites.getType());

    for (const auto& list : targetFavorites)
    {
        auto waiting = waitingFavorites.getOrCreateChildWithName (list.getType(), nullptr);

        for (const auto& item : list)
            waiting.appendChild (item.createCopy(), nullptr);
    }
}

void PresetDB::mergeWaitingFavorites()
{
    const juce::ScopedLock sl (lock);

    if (! waitingFavorites.isValid())
        return;

    // A preset that both folders held is known by the identity it had before the move.
    auto aliased = [this] (const juce::ValueTree& item, const juce::Identifier& key)
    {
        const auto alias = movedAliases.find (item[key].toString());

        if (alias == movedAliases.end())
            return item;

        auto copy = item.createCopy();
        copy.setProperty (key, alias->second, nullptr);
        return copy;
    };

    for (const auto& item : waitingFavorites.getChildWithName ("Favorites"))
        if (TFavItem favorite; resolveFavorite (aliased (item, "id"), favorite) && ! IsFavorite (favorite.id, favorite.snapName))
            favorites.add (favorite);

    for (const auto& item : waitingFavorites.getChildWithName ("RecentPresets"))
    {
        TRecentItem recent;

        if (! resolveRecent (aliased (item, "presetID"), recent))
            continue;

        auto* known = std::find_if (recentPresets.begin(), recentPresets.end(), [&recent] (const TRecentItem& r)
        {
            return r.presetID == recent.presetID && r.snapName == recent.snapName;
        });

        if (known == recentPresets.end())
            recentPresets.add (recent);
        else
            known->timeUsed = juce::jmax (known->timeUsed, recent.timeUsed);
    }

    std::stable_sort (recentPresets.begin(), recentPresets.end(), [] (const TRecentItem& a, const TRecentItem& b)
    {
        return a.timeUsed > b.timeUsed;
    });

    recentPresets.removeRange (maxRecents, recentPresets.size());
    waitingFavorites = {};
    movedAliases.clear();
}


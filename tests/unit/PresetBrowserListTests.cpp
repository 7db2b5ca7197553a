/*
 * Runs a PresetManager against a small database and compares the lists it builds with expected
 * ones, written as display names joined by "|". A test changes the search text, a setting or a
 * record, has the lists rebuilt, then picks a category and reads its rows back. RebuildAll is one
 * way to rebuild; SetSearchString and SetCollection also bring the lists up to date by themselves.
 * The database is reached through a static pointer and the variations setting through global
 * preferences, so both are shared with the manager under test. The last test rebuilds while a
 * second thread keeps the database's scanner busy.
 */
#include "unit/PresetDatabaseFixture.h"

#include "core/ZephrinConstants.h"
#include "presets/PresetManager.h"
#include "settings/ZephrinPrefs.h"

#include <atomic>
#include <cstring>
#include <new>
#include <thread>

// The preset browser's lists: built whole from the database on every change, filtered by
// collection, type, search text and the variations setting, sorted, and found again.

namespace
{
class PresetBrowserLists : public PresetDatabaseTest
{
protected:
    void SetUp() override
    {
        // The preferences need a reference before setVariations writes to them, and the database
        // pointer is read only once a manager exists. TearDown undoes these steps in reverse.
        PresetDatabaseTest::SetUp();
        ZephrinPrefs::addInstanceReference();
        setVariations (true);
        manager = std::make_unique<PresetManager> (nullptr);
        db = PresetManager::presetDB;

        // The entries are chosen to expose ordering mistakes: "Deep 10" is entered before "Deep 9"
        // and "Zed" before "Yak", so entry order cannot pass for sorted order. "Bass" exists in
        // both collections, and "Deep 9" is the one effect.
        add ("Mine", "Bass", "Deep 10", "warm round", 2);
        add ("Mine", "Bass", "Deep 9", "", 1);
        add ("Mine", "Lead", "Saw", "bright", 2, { "Zed", "Yak" });
        add ("Mine", "1 Keys", "Piano", "", 2);
        add ("Other", "Bass", "Other Bass", "", 2);
    }

    void TearDown() override
    {
        manager.reset();
        ZephrinPrefs::releaseInstanceReference();
        PresetDatabaseTest::TearDown();
    }

    static void setVariations (bool on)
    {
        // Writes the setting and nothing else; a test that switches it rebuilds the lists
        // afterwards.
        ZephrinPrefs::get()->settings.bShowVariations = on;
    }

    /** A preset file on disk, entered in the database as a save enters it; identified by its name. */
    void add (const juce::String& collection, const juce::String& category, const juce::String& name,
              const juce::String& keywords, int type, const juce::StringArray& variations = {})
    {
        // The file has to exist, since a full rebuild leaves out a preset whose file is gone. The
        // identifier is made from the name alone, so two presets in one test need different names
        // even in different collections.
        const auto file = userRoot().getChildFile (collection).getChildFile (category).getChildFile (name + ".zephrinpreset");
        file.getParentDirectory().createDirectory();
        // A failed ASSERT returns from this helper, not from the test: the record is then not
        // entered, and the test runs on.
        ASSERT_TRUE (file.replaceWithText ("a preset"));

        TPresetStruct record;
        record.collection = collection;
        record.category = category;
        record.name = record.displayName = name;
        record.keywords = keywords;
        record.presetType = (TPresetType) type;
        record.presetID = "id-" + name;
        record.location = file.getFullPathName();
        record.snapshotNames = variations;
        db->AddPreset (record);
    }

    /** The display names of the shown list, "|" between them. */
    juce::String shown() const
    {
        juce::StringArray names;

        // Reads row by row through the manager's own lookups, so the order is compared as well as
        // the content. An empty list gives an empty string.
        for (int i = 0; i < manager->NumPresetsInCurrentCategory(); ++i)
        {
            TPresetStruct entry;
            manager->GetPresetInfo (i, entry);
            names.add (entry.displayName);
        }

        return names.joinIntoString ("|");
    }

    juce::String listOf (const juce::String& category)
    {
        // The category stays selected after the call, and later row lookups read from it. A name
        // without a list would get an empty one here, so a misspelt category shows up as an empty
        // result.
        manager->SetCategory (category);
        return shown();
    }

    std::unique_ptr<PresetManager> manager;
    PresetDB* db = nullptr;
};
}

// The drop list is made inside the manager's constructor, and its category list counts the
// manager's category names then: they must exist already, whatever the memory held before.
TEST_F (PresetBrowserLists, AManagerMadeInUsedMemoryStartsWithAnEmptyCategoryList)
{
    struct Place { alignas (PresetManager) unsigned char bytes[sizeof (PresetManager)]; };
    auto place = std::make_unique<Place>();
    // Fills the storage with nonzero bytes, so that a member read before its construction does not
    // happen to look like zero or null.
    std::memset (place->bytes, 0x01, sizeof (place->bytes));

    auto* made = new (place->bytes) PresetManager (nullptr);
    auto& categories = made->dropList.categoryList;
    // Both heights are taken while the manager is alive; the checks below use only these copies.
    const auto shownHeight = categories.getViewport()->getViewedComponent()->getHeight();
    const auto rowHeight = categories.getRowHeight();
    // The manager was built by placement new, so its destructor has to be called by hand; the
    // unique_ptr frees only the bytes.
    made->~PresetManager();

    EXPECT_EQ (shownHeight, 0) << "rows counted: " << shownHeight / rowHeight;
}

TEST_F (PresetBrowserLists, AnEmptyDatabaseGivesTheThreePseudoListsAndShowsAllPresets)
{
    // The fixture's manager goes first. The one made after it is expected to start without the
    // five presets entered in SetUp.
    manager.reset();
    PresetManager empty (nullptr);
    ASSERT_NE (PresetManager::presetDB, nullptr);
    empty.RebuildAll (COLLECTION_ALL);

    EXPECT_EQ (empty.categoryNames, juce::StringArray ({ "<All Presets>", "<Favorites>", "<Recent>" }));
    EXPECT_EQ (empty.categoryLists.size(), 3);
    EXPECT_EQ (empty.CurrentCategory (false), "<All Presets>");
    EXPECT_EQ (empty.NumPresetsInCurrentCategory(), 0);
}

TEST_F (PresetBrowserLists, FiltersSortingAndSearchGiveTheseLists)
{
    // One row of the table: the first four settings go into the rebuild, names is the category
    // column expected from it. The field expected is compared only if category is among names;
    // otherwise the check is that the manager shows all presets.
    struct Case
    {
        const char* what;
        juce::String collection, search;
        bool variations;
        TPresetType type;
        juce::String category, expected;
        juce::StringArray names;
    };

    const juce::StringArray allNames { "<All Presets>", "<Favorites>", "<Recent>", "1 Keys", "Bass", "Lead" };
    const juce::StringArray pseudo { "<All Presets>", "<Favorites>", "<Recent>" };

    // Names sort by the number in them: as plain text "Deep 10" would come before "Deep 9",
    // because "1" is less than "9". For the search, "warm round" is found within one keyword text,
    // while "bass warm" fails because "bass" and "warm" stand in different texts of "Deep 10".
    const Case cases[] = {
        { "a name ending in 9 sorts before the same ending in 10; one category of two collections is one list",
          COLLECTION_ALL, {}, true, TPresetType::all, "Bass", "Deep 9|Deep 10|Other Bass", allNames },
        { "one collection lists only its own presets", "Other", {}, true, TPresetType::all, "Bass", "Other Bass",
          { "<All Presets>", "<Favorites>", "<Recent>", "Bass" } },
        { "a name no collection has lists every collection", "Nowhere", {}, true, TPresetType::all, "Bass",
          "Deep 9|Deep 10|Other Bass", allNames },
        { "variations on: the preset, then its variations by name", COLLECTION_ALL, {}, true, TPresetType::all, "Lead",
          "Saw|Yak|Zed", allNames },
        { "variations off: the preset alone", COLLECTION_ALL, {}, false, TPresetType::all, "Lead", "Saw", allNames },
        { "all presets, sorted, each preset followed by its variations", COLLECTION_ALL, {}, true, TPresetType::all,
          "<All Presets>", "Deep 9|Deep 10|Other Bass|Piano|Saw|Yak|Zed", allNames },
        { "two words found in one text match", COLLECTION_ALL, "warm round", true, TPresetType::all, "Bass", "Deep 10",
          { "<All Presets>", "<Favorites>", "<Recent>", "Bass" } },
        { "words found in different texts do not; an empty category falls back to all presets", COLLECTION_ALL,
          "bass warm", true, TPresetType::all, "Bass", "", pseudo },
        { "a search ignores letter case and matches categories", COLLECTION_ALL, "KEYS", true, TPresetType::all,
          "<All Presets>", "Piano", { "<All Presets>", "<Favorites>", "<Recent>", "1 Keys" } },
        { "spaces only are no search", COLLECTION_ALL, "   ", true, TPresetType::all, "<All Presets>",
          "Deep 9|Deep 10|Other Bass|Piano|Saw|Yak|Zed", allNames },
        { "a search matching only a variation lists it alone and names no category", COLLECTION_ALL, "yak", true,
          TPresetType::all, "<All Presets>", "Yak", pseudo },
        { "the effect filter", COLLECTION_ALL, {}, true, TPresetType::effect, "<All Presets>", "Deep 9",
          { "<All Presets>", "<Favorites>", "<Recent>", "Bass" } },
        { "the instrument filter keeps variations of instruments", COLLECTION_ALL, {}, true, TPresetType::instrument,
          "Lead", "Saw|Yak|Zed", allNames },
    };

    // All cases share one manager, so each sets the variations, type, search and collection anew.
    // The selected category does carry over from the case before.
    for (const auto& c : cases)
    {
        setVariations (c.variations);
        manager->ShowPresetsOfType (c.type);
        manager->SetSearchString (c.search);
        manager->RebuildAll (c.collection);

        EXPECT_EQ (manager->categoryNames, c.names) << c.what;

        // The order of the cases matters for the fallback: the "warm round" case leaves "Bass"
        // selected, and the "bass warm" rebuild then takes that list away. Asking for the missing
        // category here would create it, hence the test of names first.
        if (c.names.contains (c.category))
            EXPECT_EQ (listOf (c.category), c.expected) << c.what;
        else
            EXPECT_EQ (manager->CurrentCategory (false), ALL_CATEGORY) << c.what;
    }
}

TEST_F (PresetBrowserLists, ListsAreOrderedByNameButTheCategoryColumnPutsPseudoListsFirst)
{
    manager->RebuildAll (COLLECTION_ALL);

    juce::StringArray lists;

    for (const auto& list : manager->categoryLists)
        lists.add (list.name);

    // In character order "1" comes before "<", and "<" before the letters. An index into
    // categoryNames is therefore no index into categoryLists: "1 Keys" is 3 in one and 0 in the
    // other.
    EXPECT_EQ (lists, juce::StringArray ({ "1 Keys", "<All Presets>", "<Favorites>", "<Recent>", "Bass", "Lead" }));
    EXPECT_EQ (manager->categoryNames[3], "1 Keys");
}

TEST_F (PresetBrowserLists, SearchCountsGiveEachListsEntries)
{
    db->SetFavorite ("id-Deep 9", {}, true);
    // No RebuildAll is needed: setting the search text is enough for the counts. "Deep 9" and
    // "Deep 10" match, and only the first is a favourite, which gives 2, 2 and 1.
    manager->SetSearchString ("deep");

    EXPECT_EQ (manager->NumSearchResultsForCategory ("Bass"), 2);
    EXPECT_EQ (manager->NumSearchResultsForCategory (ALL_CATEGORY), 2);
    EXPECT_EQ (manager->NumSearchResultsForCategory (FAVORITE_CATEGORY), 1);
    EXPECT_EQ (manager->NumSearchResultsForCategory ("Lead"), 0) << "a category without hits";
    EXPECT_EQ (manager->NumSearchResultsForCategory ("No such list"), 0);
}

TEST_F (PresetBrowserLists, FavouritesAndRecentsKeepTheirOwnOrderAndListVariationsUnderTheirPreset)
{
    setVariations (false);
    // Only variations of "Saw" are marked, not the preset itself. Its row is still put in ahead of
    // "Zed", the first one marked, and is not repeated before "Yak".
    db->SetFavorite ("id-Saw", "Zed", true);
    db->SetFavorite ("id-Deep 10", {}, true);
    db->SetFavorite ("id-Saw", "Yak", true);
    db->SetFavorite ("id-Gone", {}, true);

    // juce::Time counts months from 0, so this is 1 February 2024. What matters is that it lies
    // before the entry added without a time.
    auto earlier = juce::Time (2024, 1, 1, 0, 0);
    db->AddRecentPreset ("id-Piano", {}, &earlier, false);
    db->AddRecentPreset ("id-Saw", "Yak", nullptr, false);

    manager->RebuildAll (COLLECTION_ALL);

    EXPECT_EQ (listOf (FAVORITE_CATEGORY), "Saw|Zed|Deep 10|Yak") << "marking order; a preset gone is left out";
    EXPECT_EQ (listOf (RECENT_CATEGORY), "Saw|Yak|Piano") << "newest first, variations whatever the setting";

    TPresetStruct variation;
    // The recent list is still selected from the check above, so row 1 is "Yak". Its snapshotNames
    // keep the stored order, not the sorted one.
    manager->GetPresetInfo (1, variation);
    EXPECT_EQ (variation.presetID, "id-Saw") << "a pseudo list's variation keeps its preset's identifier";
    EXPECT_EQ (variation.mainPresetID, "id-Saw");
    EXPECT_EQ (variation.snapshotNames, juce::StringArray ({ "Zed", "Yak" }));

    setVariations (true);
    manager->RebuildAll (COLLECTION_ALL);
    manager->SetCategory ("Lead");
    manager->GetPresetInfo (1, variation);
    // The identifier is the preset's own followed by the variation's name: "id-Saw" + "Yak".
    EXPECT_EQ (variation.presetID, "id-SawYak") << "a category's variation has an identifier of its own";
    EXPECT_EQ (variation.name, "id-SawYak");
    EXPECT_EQ (variation.mainPresetDisplayName, "Saw");
    // The same struct held "Zed" and "Yak" from the earlier lookup, so this also shows that
    // GetPresetInfo replaces old contents.
    EXPECT_TRUE (variation.snapshotNames.isEmpty());
}

TEST_F (PresetBrowserLists, DeletedAndUnreadablePresetsAreLeftOut)
{
    TPresetStruct deep9;
    ASSERT_TRUE (db->GetPresetByID ("id-Deep 9", deep9));
    ASSERT_TRUE (db->DeletePreset (deep9));
    // Entered after the deletion, so the recent list meets an identifier that no longer has a
    // preset and must skip it.
    db->AddRecentPreset ("id-Deep 9", {}, nullptr, false);

    manager->RebuildAll (COLLECTION_ALL);
    EXPECT_EQ (listOf ("Bass"), "Deep 10|Other Bass");
    EXPECT_EQ (listOf (RECENT_CATEGORY), "");
}

// A keystroke takes the presets' files as the last rebuild found them; what the database changed
// in between is read again, and a rebuild for the database looks at the files again.
TEST_F (PresetBrowserLists, KeystrokesFollowTheDatabaseAndItsRebuildsLookAtTheFilesAgain)
{
    manager->RebuildAll (COLLECTION_ALL);
    manager->SetSearchString ("deep");
    EXPECT_EQ (listOf ("Bass"), "Deep 9|Deep 10");

    add ("Mine", "Bass", "Deep 1", "", 2);
    // A different text with no RebuildAll in between: the new record has to arrive through the
    // search alone.
    manager->SetSearchString ("dee");
    EXPECT_EQ (listOf ("Bass"), "Deep 1|Deep 9|Deep 10") << "entered between two keystrokes";

    // Deleted on disk without telling the database, so only a look at the files can reveal it.
    ASSERT_TRUE (userRoot().getChildFile ("Mine/Bass/Deep 9.zephrinpreset").deleteFile());
    manager->RebuildAll (COLLECTION_ALL);
    EXPECT_EQ (listOf ("Bass"), "Deep 1|Deep 10") << "its file gone";

    manager->SetSearchString ("de");
    EXPECT_EQ (listOf ("Bass"), "Deep 1|Deep 10");
    // Clearing the search brings "Other Bass" back, but not "Deep 9", whose file is gone.
    manager->SetSearchString ({});
    EXPECT_EQ (listOf ("Bass"), "Deep 1|Deep 10|Other Bass");
}

TEST_F (PresetBrowserLists, APresetRenamedBetweenKeystrokesTakesItsNewPlace)
{
    manager->RebuildAll (COLLECTION_ALL);
    manager->SetSearchString ("bas");
    ASSERT_EQ (listOf ("Bass"), "Deep 9|Deep 10|Other Bass");

    // Saved again over its own file under a new name: the keystroke's order is not the last one's.
    TPresetStruct renamed;
    renamed.collection = "Mine";
    renamed.category = "Bass";
    renamed.name = renamed.displayName = "Zulu";
    renamed.presetType = TPresetType::instrument;
    renamed.presetID = "id-Deep 9";
    renamed.location = userRoot().getChildFile ("Mine/Bass/Deep 9.zephrinpreset").getFullPathName();
    db->AddPreset (renamed);

    // Both searches match through the category "Bass", so the rename changes the preset's place
    // and not whether it is found. It moves from first to last; an order kept from the previous
    // search would leave "Zulu" in front.
    manager->SetSearchString ("bass");
    EXPECT_EQ (listOf ("Bass"), "Deep 10|Other Bass|Zulu");
    EXPECT_EQ (listOf (ALL_CATEGORY), "Deep 10|Other Bass|Zulu");
}

TEST_F (PresetBrowserLists, TheShownListAndTheLoadedRowSurviveARebuild)
{
    manager->RebuildAll (COLLECTION_ALL);
    manager->SetCategory ("Bass");
    TPresetStruct deep10;
    manager->GetPresetInfo (1, deep10);
    // Set by hand, without loading anything. "Deep 10" is row 1 now; "Deep 1" then sorts in at the
    // top and pushes it to row 2, so a remembered row number would point at "Deep 9".
    manager->loadedPreset = deep10;

    add ("Mine", "Bass", "Deep 1", "", 2);
    manager->RebuildAll (COLLECTION_ALL);

    EXPECT_EQ (manager->CurrentCategory (false), "Bass");
    EXPECT_EQ (manager->loadedPresetRow, 2) << "found again by identifier";
    EXPECT_EQ (manager->dropList.presetModel.selectedRow, 2);
}

TEST_F (PresetBrowserLists, CollectionAndCategoryChoices)
{
    manager->RebuildAll (COLLECTION_ALL);

    manager->SetCollection (COLLECTION_ALL);
    EXPECT_EQ (manager->CurrentCollection(), "") << "<All Collections> changes nothing";

    manager->SetCollection ("Nowhere");
    EXPECT_EQ (manager->CurrentCollection(), "") << "a name the database does not know changes nothing";

    // SetCollection renews the lists itself, so no RebuildAll follows.
    manager->SetCollection ("Other");
    EXPECT_EQ (manager->CurrentCollection(), "Other");
    EXPECT_FALSE (manager->categoryNames.contains ("Lead")) << "the lists follow the collection";

    // Categories are treated differently from collections: an unknown collection is ignored, while
    // an unknown category is selected and added.
    manager->SetCategory ("Strings");
    EXPECT_EQ (manager->CurrentCategory (false), "Strings");
    EXPECT_TRUE (manager->categoryNames.contains ("Strings")) << "a name without a list gets an empty one";
    EXPECT_EQ (manager->NumPresetsInCurrentCategory(), 0);

    manager->SetCategory ({});
    EXPECT_EQ (manager->CurrentCategory (false), "Strings") << "an empty name changes nothing";
}

TEST_F (PresetBrowserLists, RowLookupsReadTheShownList)
{
    manager->RebuildAll (COLLECTION_ALL);
    manager->SetCategory ("Bass");

    TPresetStruct outside;
    outside.displayName = "stale";
    // "Bass" has rows 0 to 2. A row beyond them resets the struct to its defaults, so the caller
    // does not go on with the stale name.
    manager->GetPresetInfo (7, outside);
    EXPECT_TRUE (outside.displayName.isEmpty() && outside.location.isEmpty() && outside.presetType == TPresetType::all);
    EXPECT_EQ (manager->GetPresetName (-1), "");
    EXPECT_EQ (manager->GetPresetIndexFromID ("id-Other Bass", false), 2);
    // "Saw" is in the database but not in the shown list, and only the shown list counts, so the
    // result is -1.
    EXPECT_EQ (manager->GetPresetIndexFromID ("id-Saw", false), -1);
    EXPECT_EQ (manager->GetPresetIndexFromFilePath (userRoot().getChildFile ("Mine/Bass/DEEP 9.zephrinpreset").getFullPathName()
                                                        .replace ("DEEP 9", "deep 9")), 0)
        << "paths compare ignoring case";
}

TEST_F (PresetBrowserLists, RebuildsWhileTheScannerRewritesTheTreesStayWhole)
{
    // Sixty presets go into six categories, ten in each, and every one has a variation.
    for (int i = 0; i < 60; ++i)
        writePreset (userRoot(), "Scanned", "Cat " + juce::String (i % 6), "P" + juce::String (i), "P" + juce::String (i), { "V" });

    scan (*db);

    // A writer keeps changing the files so that each scanner pass replaces nodes.
    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        for (int n = 0; ! stop; ++n)
        {
            // 60 is a multiple of 6, so both remainders name a file that exists: n = 67 gives "Cat
            // 1" and "P7", and 7 % 6 is 1.
            const auto file = userRoot().getChildFile ("Scanned/Cat " + juce::String (n % 6)).getChildFile ("P" + juce::String (n % 60) + ".zephrinpreset");
            // The offset grows with n, so a file visited again 60 rounds later gets a different
            // time and looks changed to the scanner.
            file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (n % 1000));
            db->RequestRescan();
            juce::Thread::sleep (1);
        }
    });

    const int passesBefore = db->PassesFinished();

    for (int i = 0; i < 1000; ++i)
    {
        // Switching between no search and "p" makes the text differ each round, so the lists are
        // renewed by a keystroke and then by a full rebuild.
        manager->SetSearchString (i % 2 == 0 ? juce::String() : juce::String ("p"));
        manager->RebuildAll (COLLECTION_ALL);

        // The reference points into the manager's current lists and is used only until the next
        // round rebuilds them.
        const auto& all = manager->categoryLists.getReference (manager->GetCatPresetList (ALL_CATEGORY, false, false));
        int total = 0;

        // Leaves out the three pseudo lists, whose names start with "<". The real categories
        // together must hold as many entries as the list of all presets; lists filled from
        // different states of the database could disagree.
        for (const auto& list : manager->categoryLists)
            if (! list.name.startsWith ("<"))
                total += list.presets.size();

        ASSERT_EQ (all.presets.size(), total) << "rebuild " << i << ": every entry is in its category and in all presets";

        // A negative index means that no list has this name.
        for (const auto& name : manager->categoryNames)
            ASSERT_GE (manager->GetCatPresetList (name, false, false), 0) << "rebuild " << i << ": every name has a list";
    }

    // The flag comes first: the writer loops until it sees it, and join waits for the writer to
    // end.
    stop = true;
    writer.join();
    // Without a finished pass in the meantime, the loop would have shown nothing about rebuilding
    // alongside the scanner.
    EXPECT_GT (db->PassesFinished(), passesBefore) << "the scanner ran during the rebuilds";
}

/*
 * Drives the preset database, directly and through preset managers, and checks the returned
 * records, the tree nodes and the files on disk. The tests write their own files with writePreset;
 * a pass of the scanner gives these nodes and ids, while AddPreset enters a single record without
 * a pass. GetPresetByID then fills the record that DeletePreset takes, so the order is write,
 * list, look up, delete. Managers share one database through a static pointer, which is null again
 * once the last of them is gone.
 */
#include "unit/PresetDatabaseFixture.h"

#include "presets/PresetManager.h"
#include "support/ScopedFullDisk.h"

// The database's life with the preset managers, its lookups, and adding, deleting and saving
// presets over existing ones.

using PresetDatabase = PresetDatabaseTest;

namespace
{
// Fills the record from its arguments without opening the file, so a test may name a file that
// does not exist. The type matches the 1 that writePreset stores by default.
TPresetStruct record (const juce::String& collection, const juce::String& category, const juce::String& name,
                      const juce::File& file, const juce::String& id)
{
    TPresetStruct r;
    r.collection = collection;
    r.category = category;
    r.name = r.displayName = name;
    r.location = file.getFullPathName();
    r.presetID = id;
    r.presetType = TPresetType::effect;
    return r;
}
}

TEST_F (PresetDatabase, TwoManagersShareOneDatabaseAndTheLastSavesAndDeletesIt)
{
    auto first = std::make_unique<PresetManager> (nullptr);
    auto* db = PresetManager::presetDB;
    ASSERT_NE (db, nullptr);
    EXPECT_EQ (zePresetDB, db);
    EXPECT_EQ (db->userCount, 1);

    auto second = std::make_unique<PresetManager> (nullptr);
    EXPECT_EQ (PresetManager::presetDB, db) << "no second database";
    EXPECT_EQ (db->userCount, 2);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return first->databaseUpdatesHeard > 0 && second->databaseUpdatesHeard > 0; }, 60000))
        << "a manager joining a database at rest tells every manager";

    // The root moves from the default folder to home(), so the saved files are looked for there.
    // The manager made at the end must start at userRoot() again, which shows that the path went
    // with the old database.
    db->SetUserPresetPath (home().getFullPathName(), false, false);
    const auto saw = writePreset (home(), "Mine", "Lead", "Saw");
    auto r = record ("Mine", "Lead", "Saw", saw, "saw");
    db->AddPreset (r);
    db->SetFavorite ("saw", {}, true);

    // db can still be followed after this reset, as the second manager keeps the database. After
    // the next reset it points at a deleted object, so from there only the static pointers are
    // read.
    first.reset();
    EXPECT_EQ (PresetManager::presetDB, db);
    EXPECT_EQ (db->userCount, 1);
    EXPECT_FALSE (home().getChildFile ("Favorites-And-Recents.xml").exists());

    second.reset();
    EXPECT_EQ (PresetManager::presetDB, nullptr);
    EXPECT_EQ (zePresetDB, nullptr);
    EXPECT_TRUE (home().getChildFile ("Favorites-And-Recents.xml").existsAsFile()) << "the last manager saves";
    EXPECT_TRUE (home().getChildFile ("Mine.presetdb").existsAsFile());

    PresetManager later (nullptr);
    ASSERT_NE (PresetManager::presetDB, nullptr);
    EXPECT_EQ (PresetManager::presetDB->userCount, 1);
    EXPECT_EQ (PresetManager::presetDB->GetRootFolder(), userRoot().getFullPathName() + "/") << "a new database starts at the default folder";
    EXPECT_TRUE (PresetManager::presetDB->collections.isEmpty());
}

TEST_F (PresetDatabase, LookupsFindByExactNameAndMakeWhatTheyMustOnly)
{
    PresetDB db;
    const auto root = userRoot();

    const int mine = db.GetCollectionFolderIndex ("Mine");
    // The folder for What? is named What. Asking for What? again has to give the same index, or
    // each request would add one more record.
    const int illegal = db.GetCollectionFolderIndex ("What?");
    EXPECT_EQ (db.GetCollectionFolderIndex ("What?"), illegal) << "the legal form finds the record it made";
    EXPECT_EQ (db.collections.size(), 2);
    EXPECT_TRUE (root.getChildFile ("What").isDirectory());
    EXPECT_TRUE (db.collections[illegal].changed);
    EXPECT_EQ (db.collections[illegal].presetTree.getNumChildren(), 0);

    for (auto bad : { "", ".", "..", "__Module_Presets__", "/?*" })
        EXPECT_EQ (db.GetCollectionFolderIndex (bad), -1) << "'" << bad << "' is no collection folder";

    EXPECT_EQ (db.collections.size(), 2);

    struct Case
    {
        const char* what;
        juce::String got, expected;
    };

    const int pads = db.GetCategoryIndex (mine, "Pads", true);
    // An index out of range falls back to what is still known: category 7 does not exist and gives
    // the collection's own folder, while collection 9 gives an empty path because not even the
    // collection is known.
    const Case texts[] = {
        { "GetCollection (-1)", db.GetCollection (-1), {} },
        { "GetCollection (size)", db.GetCollection (db.collections.size()), {} },
        { "GetCollection (0)", db.GetCollection (mine), "Mine" },
        { "category folder", db.GetCategoryFolder (mine, pads), root.getChildFile ("Mine/Pads").getFullPathName() },
        { "category out of range", db.GetCategoryFolder (mine, 7), root.getChildFile ("Mine").getFullPathName() },
        { "collection out of range", db.GetCategoryFolder (9, 0), {} },
    };

    for (const auto& c : texts)
        EXPECT_EQ (c.got, c.expected) << c.what;

    // The rows are evaluated from top to bottom, and the order matters: Keys is asked for without
    // create first and gives -1. After the row that creates it, the same question would give 1.
    const struct
    {
        const char* what;
        int got, expected;
    } indexes[] = {
        { "letter case makes another collection", db.GetCollectionByName ("mine"), -1 },
        { "by name", db.GetCollectionByName ("Mine"), mine },
        { "index agrees", db.GetCollectionIndex ("What?"), db.GetCollectionByName ("What?") },
        { "missing category without create", db.GetCategoryIndex (mine, "Keys", false), -1 },
        { "missing category with create is the new last", db.GetCategoryIndex (mine, "Keys", true), 1 },
        { "found category", db.GetCategoryIndex (mine, "Pads", false), pads },
        { "letter case makes another category", db.GetCategoryIndex (mine, "pads", false), -1 },
    };

    for (const auto& c : indexes)
        EXPECT_EQ (c.got, c.expected) << c.what;
}

// The nodes are put in by hand instead of scanned, so each case sets exactly the fields the record
// is built from. A stored location that leads nowhere is replaced by the user or factory file of
// the same collection, category and name, or left empty when there is neither.
TEST_F (PresetDatabase, PresetRecordsFallBackAsTheFilesAllow)
{
    PresetDB db;
    const int mine = db.GetCollectionFolderIndex ("Mine");
    const int pads = db.GetCategoryIndex (mine, "Pads", true);
    // A ValueTree refers to shared data, so the nodes appended to this copy appear in the
    // database's own tree.
    auto category = db.collections[mine].presetTree.getChild (pads);

    const auto here = writePreset (userRoot(), "Mine", "Pads", "Here");
    const auto factory = writePreset (factoryRoot(), "Mine", "Pads", "Factory");

    struct Case
    {
        const char* key;
        const char* displayName;
        int type;
        juce::String location;
        juce::String expectedName, expectedLocation;
        TPresetType expectedType;
    };

    // Plain has an empty display name and falls back to its key. Among these types, 0 and 2 both
    // read as instrument and only 1 reads as effect.
    const Case cases[] = {
        { "Plain", "", 0, "/nowhere/x.zephrinpreset", "Plain", {}, TPresetType::instrument },
        { "Here", "Here", 1, "/gone/Here.zephrinpreset", "Here", here.getFullPathName(), TPresetType::effect },
        { "Factory", "Factory", 2, {}, "Factory", factory.getFullPathName(), TPresetType::instrument },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree n (c.key);
        n.setProperty ("id", c.key, nullptr);
        n.setProperty ("displayName", c.displayName, nullptr);
        n.setProperty ("presetType", c.type, nullptr);
        n.setProperty ("location", c.location, nullptr);
        n.setProperty ("snaps", juce::Array<juce::var> { "V1" }, nullptr);
        category.appendChild (n, nullptr);

        TPresetStruct out;
        // The lookup appends to the list and does not clear it, so Kept stays in front of V1. A
        // caller that uses one record for several lookups has to empty the list itself.
        out.snapshotNames.add ("Kept");
        ASSERT_TRUE (db.GetPresetByID (c.key, out)) << c.key;
        EXPECT_EQ (out.name, c.expectedName) << c.key;
        EXPECT_EQ (out.displayName, c.expectedName) << c.key;
        EXPECT_EQ (out.location, c.expectedLocation) << c.key;
        EXPECT_EQ (out.presetType, c.expectedType) << c.key;
        EXPECT_EQ (out.snapshotNames, juce::StringArray ("Kept", "V1")) << c.key;
    }

    TPresetStruct untouched;
    untouched.name = "same";
    EXPECT_FALSE (db.GetPresetByID ("none", untouched));
    EXPECT_EQ (untouched.name, "same");

    // Both folders lie outside the factory root and the preset files are not written, so the
    // answer comes from the path. The folder name has to match in letter case too.
    const auto outside = home().getChildFile ("x/Factory Presets/c/k/p.zephrinpreset");
    outside.getParentDirectory().createDirectory();
    const auto otherCase = home().getChildFile ("y/factory presets/c/k/p.zephrinpreset");
    otherCase.getParentDirectory().createDirectory();

    EXPECT_TRUE (PresetDB::IsFactoryPreset (outside.getFullPathName())) << "only the folder's name counts";
    EXPECT_FALSE (PresetDB::IsFactoryPreset (otherCase.getFullPathName()));
    EXPECT_FALSE (PresetDB::IsFactoryPreset ({}));
    EXPECT_TRUE (PresetDB::HasFactoryPreset (factory.getFullPathName())) << "a factory file is its own counterpart";
}

TEST_F (PresetDatabase, AddingAndDeletingFollowThePresetsStates)
{
    PresetDB db;
    const auto user = writePreset (userRoot(), "Mine", "Pads", "User");
    const auto factory = writePreset (factoryRoot(), "Pack", "Pads", "Air");
    const auto factoryToo = writePreset (factoryRoot(), "Pack", "Pads", "Fog");
    scan (db);

    // Saving into a new collection makes its record, folder and category.
    const auto fresh = writePreset (userRoot(), "New", "Keys", "Fresh");
    auto freshRecord = record ("New", "Keys", "Fresh", fresh, "fresh");
    db.AddPreset (freshRecord);
    EXPECT_TRUE (node (db, "New", "Keys", "Fresh").isValid());
    EXPECT_TRUE (userRoot().getChildFile ("New").isDirectory());

    // Under its record name when the file name differs: the node is updated, not doubled.
    const auto renamed = writePreset (userRoot(), "New", "Keys", "Fresh 2");
    auto renamedRecord = record ("New", "Keys", "Fresh", renamed, "fresh");
    db.AddPreset (renamedRecord);
    EXPECT_EQ (db.collections[db.GetCollectionByName ("New")].presetTree.getChildWithName ("Keys").getNumChildren(), 1);
    EXPECT_EQ (node (db, "New", "Keys", "Fresh")["location"], renamed.getFullPathName());

    // A file that is not there gets the time 0.
    auto missing = record ("New", "Keys", "Missing", userRoot().getChildFile ("New/Keys/Missing.zephrinpreset"), "missing");
    db.AddPreset (missing);
    EXPECT_EQ (juce::Time::fromISO8601 (node (db, "New", "Keys", "Missing")["file_date"].toString()), juce::Time());

    // Collection names that would be the root or its parent are refused.
    for (auto bad : { "", ".", ".." })
    {
        auto r = record (bad, "Keys", "X", fresh, "x");
        db.AddPreset (r);
        EXPECT_EQ (db.GetCollectionByName (bad), -1) << "'" << bad << "'";
    }

    // Deleting a user preset removes its file and node; the emptied category stays.
    TPresetStruct userEntry;
    ASSERT_TRUE (db.GetPresetByID (node (db, "Mine", "Pads", "User")["id"].toString(), userEntry));
    userEntry.snapshotNames.clear();
    EXPECT_TRUE (db.DeletePreset (userEntry));
    EXPECT_FALSE (user.exists());
    EXPECT_FALSE (node (db, "Mine", "Pads", "User").isValid());
    EXPECT_TRUE (db.collections[db.GetCollectionByName ("Mine")].presetTree.getChildWithName ("Pads").isValid());

    // Deleting a factory preset keeps the file and fakes the deletion.
    TPresetStruct fogEntry;
    ASSERT_TRUE (db.GetPresetByID (node (db, "Pack", "Pads", "Fog")["id"].toString(), fogEntry));
    EXPECT_TRUE (db.DeletePreset (fogEntry));
    EXPECT_TRUE (factoryToo.existsAsFile());
    EXPECT_TRUE ((bool) node (db, "Pack", "Pads", "Fog")["bFakeDeleted"]);
    EXPECT_TRUE (fogEntry.bIsDeletedFactoryPreset);

    // An edited factory preset: its user file goes, the factory preset is hidden and named.
    const auto airId = node (db, "Pack", "Pads", "Air")["id"].toString();
    const auto edit = writePreset (userRoot(), "Pack", "Pads", "Air", "My Air");
    // AddPreset changes the record it is given, so it needs a variable of its own here. With the
    // collection, category, name and id of a factory preset, it comes back marked as an edited
    // one.
    auto editRecord = record ("Pack", "Pads", "Air", edit, airId);
    db.AddPreset (editRecord);
    EXPECT_TRUE (editRecord.bIsEditedFactoryPreset);

    TPresetStruct airEntry;
    ASSERT_TRUE (db.GetPresetByID (airId, airEntry));
    // Two files stand behind this entry. Deletion removes the user's file, moves the record's
    // location back to the factory file and hides the node, so the factory preset does not
    // reappear in place of the edit.
    EXPECT_TRUE (db.DeletePreset (airEntry));
    EXPECT_FALSE (edit.exists());
    EXPECT_TRUE (factory.existsAsFile());
    EXPECT_EQ (airEntry.location, factory.getFullPathName());
    EXPECT_TRUE ((bool) node (db, "Pack", "Pads", "Air")["bFakeDeleted"]);

    // Saving over a fake-deleted factory preset lists it again.
    const auto again = writePreset (userRoot(), "Pack", "Pads", "Air");
    auto againRecord = record ("Pack", "Pads", "Air", again, airId);
    db.AddPreset (againRecord);
    EXPECT_FALSE (node (db, "Pack", "Pads", "Air").hasProperty ("bFakeDeleted"));

    // Everything but the id fits a listed preset. The deletion has to give up when no node has
    // that id, before it touches the file.
    TPresetStruct nobody = record ("Pack", "Pads", "Air", again, "no such id");
    EXPECT_FALSE (db.DeletePreset (nobody));
    EXPECT_TRUE (again.existsAsFile());
}

// Favourites and recents refer to a preset by its id, so a save that gave the entry a new id would
// cut both off from it.
TEST_F (PresetDatabase, SavingOverAUserPresetKeepsItsEntryFavouritesAndRecents)
{
    PresetManager manager (nullptr);
    // The reference points into the database that manager has just made and keeps alive, so
    // manager must stay until the last use of db.
    auto& db = *PresetManager::presetDB;
    const auto file = writePreset (userRoot(), "Mine", "Lead", "Saw", "Saw");
    scan (db);

    const auto id = node (db, "Mine", "Lead", "Saw")["id"].toString();
    db.SetFavorite (id, {}, true);
    db.AddRecentPreset (id, {}, nullptr, false);

    auto saved = record ("Mine", "Lead", "Saw", file, id);
    saved.keywords = "new words";

    // A full disk: the old file stays, and so does its entry.
    const auto before = file.loadFileAsString();

    {
        ScopedFullDisk full;
        EXPECT_FALSE (manager.SavePreset (saved, true));
    }

    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_TRUE (node (db, "Mine", "Lead", "Saw").isValid());

    ASSERT_TRUE (manager.SavePreset (saved, true));
    const auto entry = node (db, "Mine", "Lead", "Saw");
    ASSERT_TRUE (entry.isValid());
    EXPECT_EQ (entry["id"].toString(), id);
    EXPECT_EQ (entry["optionalKeywords"], "new words");
    EXPECT_TRUE (db.IsFavorite (id, {}));
    ASSERT_EQ (db.recentPresets.size(), 1) << "the same preset used again moves to the front";
    EXPECT_EQ (db.recentPresets[0].presetID, id);

    // A save without an identity over a listed file takes the entry's identity.
    auto anonymous = record ("Mine", "Lead", "Saw", file, {});
    // The id is empty and SavePreset writes the found one into the record, so a caller can go on
    // using it.
    ASSERT_TRUE (manager.SavePreset (anonymous, true));
    EXPECT_EQ (anonymous.presetID, id);

    scan (db);
    EXPECT_EQ (node (db, "Mine", "Lead", "Saw")["id"].toString(), id) << "the next pass keeps it too";
    EXPECT_EQ (db.collections[db.GetCollectionByName ("Mine")].presetTree.getChildWithName ("Lead").getNumChildren(), 1);
}

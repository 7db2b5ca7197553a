/*
 * Runs PresetDB against files under the fixture's user and factory roots. The usual path is to
 * write preset files, scan them, save, and then load a second PresetDB, so that what it holds can
 * only have come from disk. Other tests put damaged or hand-written files in place first, or make
 * a save fail halfway through the story and then repeat it. One test starts this same executable
 * again as a child process, passes it the roots through environment variables and reads back the
 * lines it prints, so the printing and the parsing must keep the same format. The last test feeds
 * bytes straight to CheckedTreeReader without a database.
 */
#include "unit/PresetDatabaseFixture.h"

#include "core/CheckedTreeReader.h"
#include "presets/PresetManager.h"
#include "support/ScopedFullDisk.h"

#include <cstdlib>
#include <unistd.h>

// The index files and "Favorites-And-Recents.xml": what a save writes, what a load takes back, and
// that neither a bad file nor a full disk loses what was there.

using PresetIndexFiles = PresetDatabaseTest;

namespace
{
// Pads the hex number to 32 digits, the length of a juce::Uuid string: makeId (20) is thirty zeros
// followed by "14". Different numbers give different ids, so a recent can be named by its number.
juce::String makeId (int i)
{
    return juce::String::toHexString (i).paddedLeft ('0', 32);
}

// Joins id and variation with a slash, in list order. A recent without a variation therefore ends
// in a bare "/", which is why the expected values below add one to the id.
juce::StringArray recentIds (PresetDB& db)
{
    juce::StringArray ids;

    for (const auto& r : db.recentPresets)
        ids.add (r.presetID + "/" + r.snapName);

    return ids;
}
}

TEST_F (PresetIndexFiles, RecentsKeepTwentyNewestFirst)
{
    PresetDB db;
    // All twenty recents share this one time, so the dates cannot tell them apart and the expected
    // order has to come from the order of the calls. Months count from 0 in juce::Time, which
    // makes this the first of February.
    auto time = juce::Time (2020, 1, 1, 0, 0);

    for (int i = 0; i < 20; ++i)
        db.AddRecentPreset (makeId (i), {}, &time, false);

    ASSERT_EQ (db.recentPresets.size(), 20);

    struct Case
    {
        const char* what;
        juce::String id, snap;
        int size;
        juce::String front, back;
    };

    // The cases run in this order on one list, and each starts from what the last one left. The
    // list begins as 19 to 0. Adding 20 drops 0 and leaves 20 to 1. Adding 5 again only moves it,
    // so 1 is still last. Adding 5 with "Soft" is a twenty-first entry, so 1 falls off and 2
    // becomes the last.
    const Case cases[] = {
        { "a new preset drops the oldest", makeId (20), {}, 20, makeId (20) + "/", makeId (1) + "/" },
        { "one of the twenty again moves to the front and drops nothing", makeId (5), {}, 20, makeId (5) + "/", makeId (1) + "/" },
        { "a variation of a listed preset is a recent of its own", makeId (5), "Soft", 20, makeId (5) + "/Soft", makeId (2) + "/" },
    };

    for (const auto& c : cases)
    {
        db.AddRecentPreset (c.id, c.snap, nullptr, false);
        const auto ids = recentIds (db);
        EXPECT_EQ (ids.size(), c.size) << c.what;
        EXPECT_EQ (ids[0], c.front) << c.what;
        EXPECT_EQ (ids[ids.size() - 1], c.back) << c.what;
    }
}

TEST_F (PresetIndexFiles, ASaveIsLoadedBackWithEveryCollectionFavouriteAndRecent)
{
    writePreset (userRoot(), "Mine", "Bass", "Deep");
    const auto saw = writePreset (userRoot(), "AB", "Lead", "Saw");
    writePreset (factoryRoot(), "Pack", "Pads", "Air");

    juce::StringArray ids;

    {
        PresetDB db;
        // The collection is called "A/B" while its preset lies in the folder "AB". The entry goes
        // in before the scan, and the count of three collections after loading (A/B, Mine, Pack)
        // shows that the folder did not become a fourth one.
        TPresetStruct slashed;
        slashed.collection = "A/B";
        slashed.category = "Lead";
        slashed.name = slashed.displayName = "Saw";
        slashed.presetID = "saw";
        slashed.location = saw.getFullPathName();
        db.AddPreset (slashed);
        scan (db);

        // The key is the outer loop, so ids[0] is Deep and ids[1] is Saw whatever order the
        // collections have. A preset listed twice would give a third id and stop the test at the
        // count below.
        for (auto key : { "Deep", "Saw" })
            for (const auto& c : db.collections)
                for (const auto& category : c.presetTree)
                    if (const auto n = category.getChildWithName (key); n.isValid())
                        ids.add (n["id"].toString());

        ASSERT_EQ (ids.size(), 2);
        db.SetFavorite (ids[0], {}, true);
        // Sits between two real favourites on purpose: it uses up number 1, so the file should
        // hold f0 and f2 with a gap, and the load must not stop at that gap.
        db.SetFavorite ("no such preset", {}, true);
        db.SetFavorite (ids[1], "Soft", true);

        // Twenty-five recents in the file load whole; the next new one trims them to twenty.
        for (int i = 0; i < 25; ++i)
        {
            auto time = juce::Time (2021, 0, 1 + i, 0, 0);
            // Goes straight into the array, because AddRecentPreset would trim the list to twenty.
            // Only two ids alternate, so the running number as variation name is what keeps the 25
            // entries distinct.
            db.recentPresets.add ({ ids[i % 2], juce::String (i), time });
        }

        db.Save();
    }

    const auto xml = juce::XmlDocument::parse (userRoot().getChildFile ("Favorites-And-Recents.xml"));
    ASSERT_NE (xml, nullptr);
    const auto favourites = xml->getChildByName ("Favorites");
    ASSERT_NE (favourites, nullptr);
    EXPECT_NE (favourites->getChildByName ("f0"), nullptr);
    EXPECT_EQ (favourites->getChildByName ("f1"), nullptr) << "a favourite of no preset is not written";
    EXPECT_NE (favourites->getChildByName ("f2"), nullptr) << "the gap stays in the numbering";
    EXPECT_TRUE (userRoot().getChildFile ("AB.presetdb").existsAsFile()) << "the slash leaves the index file's name";

    PresetDB later;
    later.Load();
    EXPECT_EQ (later.collections.size(), 3);
    EXPECT_TRUE (collectionNames (later).contains ("A/B"));
    EXPECT_EQ (later.favorites.size(), 2) << "gaps in the numbering load both";
    EXPECT_TRUE (later.IsFavorite (ids[1], "Soft"));
    EXPECT_EQ (later.recentPresets.size(), 25);
    // Trimming happens on adding, not on loading: 25 loaded entries plus this one come down to
    // twenty.
    later.AddRecentPreset ("new", {}, nullptr, false);
    EXPECT_EQ (later.recentPresets.size(), 20);
}

TEST_F (PresetIndexFiles, AFavouriteIsFoundByPlaceWhenItsIdentityIsNot)
{
    writePreset (userRoot(), "Mine", "Bass", "Deep");

    {
        PresetDB db;
        // No Save is called here. The scan leaves the index on disk, and the next database reads
        // the preset's id from it.
        scan (db);
    }

    const auto id = [&]
    {
        PresetDB db;
        db.Load();
        return node (db, "Mine", "Bass", "Deep")["id"].toString();
    }();

    // All three ids are stale, so only collection, category and name can find the preset. The
    // first entry matches Mine/Bass/Deep, the second names a collection that does not exist, and
    // the third has no preset name, so one favourite is left.
    userRoot().getChildFile ("Favorites-And-Recents.xml").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Stuff><Favorites>"
        "<f0 id=\"stale\" snapName=\"\" name=\"Deep\" category=\"Bass\" collection=\"Mine\" location=\"\"/>"
        "<f1 id=\"stale\" snapName=\"\" name=\"Deep\" category=\"Bass\" collection=\"Nowhere\" location=\"\"/>"
        "<f2 id=\"stale\" snapName=\"\" name=\"\" category=\"Bass\" collection=\"Mine\" location=\"\"/>"
        "</Favorites></Stuff>");

    PresetDB db;
    db.Load();
    ASSERT_EQ (db.favorites.size(), 1);
    // The favourite takes over the id from the index in place of "stale", so later lookups by id
    // find it.
    EXPECT_EQ (db.favorites[0].id, id);
    EXPECT_EQ (db.GetCollectionByName ("Nowhere"), -1) << "no collection is made by a favourite";
}

TEST_F (PresetIndexFiles, BadFilesAreSkippedWithALogLine)
{
    writePreset (userRoot(), "Mine", "Bass", "Deep");

    {
        PresetDB db;
        scan (db);
    }

    const auto good = userRoot().getChildFile ("Mine.presetdb");
    ASSERT_TRUE (good.existsAsFile());
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);

    const auto truncated = userRoot().getChildFile ("Truncated.presetdb");
    // Half of a good index: the start reads well and the data ends too early.
    truncated.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    const auto huge = userRoot().getChildFile ("Huge.presetdb");
    huge.replaceWithData (bytes.getData(), bytes.getSize());
    // Grows the file to 2100 MiB without writing the data. That is 2,202,009,600 bytes, more than
    // a 32-bit int can hold, so the cast to off_t has to come before the multiplication. The file
    // still starts with the bytes of a good index.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) 2100 * 1024 * 1024), 0);
    // A readable tree with the right node types but no Collection_Name, so the content is refused
    // and not the encoding.
    const auto nameless = userRoot().getChildFile ("Nameless.presetdb");
    {
        juce::ValueTree tree ("Collection");
        tree.appendChild (juce::ValueTree ("Collection_PresetTree"), nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        nameless.replaceWithData (out.getData(), out.getDataSize());
    }
    // Also a readable tree, but its name is "..", which as a folder name would mean the parent of
    // the root.
    const auto dots = userRoot().getChildFile ("Dots.presetdb");
    {
        juce::ValueTree tree ("Collection", { { "Collection_Name", ".." } });
        tree.appendChild (juce::ValueTree ("Collection_PresetTree"), nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        dots.replaceWithData (out.getData(), out.getDataSize());
    }
    userRoot().getChildFile ("Favorites-And-Recents.xml").replaceWithText ("not <xml at all");

    // Has to be in place before Load, since the log lines checked below are written while the
    // files are read.
    CapturingLogger log;
    PresetDB db;
    db.Load();

    EXPECT_EQ (collectionNames (db), juce::StringArray ("Mine"));
    EXPECT_TRUE (db.favorites.isEmpty());

    // The favourites file is left out of this loop: it is no cache that a scan could rebuild, so
    // only its log line is checked.
    for (const auto& file : { truncated, huge, nameless, dots })
    {
        EXPECT_TRUE (logged (log, file.getFullPathName())) << file.getFileName();
        EXPECT_FALSE (file.exists()) << file.getFileName() << ": a cache the next pass rebuilds";
    }

    EXPECT_TRUE (logged (log, "Favorites-And-Recents.xml"));
}

TEST_F (PresetIndexFiles, AFullDiskDuringASaveLeavesTheFilesAsTheyWere)
{
    writePreset (userRoot(), "Mine", "Bass", "Deep");
    PresetDB db;
    scan (db);

    const auto id = node (db, "Mine", "Bass", "Deep")["id"].toString();
    db.SetFavorite (id, {}, true);
    db.AddRecentPreset (id, {}, nullptr, false);
    db.Save();

    const auto index = userRoot().getChildFile ("Mine.presetdb");
    const auto favourites = userRoot().getChildFile ("Favorites-And-Recents.xml");
    const auto indexBytes = index.loadFileAsString();
    const auto favouriteText = favourites.loadFileAsString();

    // From here both files have something new to write: the added preset changes the index of Mine
    // and the new favourite changes the XML. Without both changes, a file that stayed the same
    // would prove nothing about the failed save.
    writePreset (userRoot(), "Mine", "Bass", "More");
    TPresetStruct more;
    more.collection = "Mine";
    more.category = "Bass";
    more.name = more.displayName = "More";
    more.presetID = "more";
    more.location = userRoot().getChildFile ("Mine/Bass/More.zephrinpreset").getFullPathName();
    db.AddPreset (more);
    db.SetFavorite ("more", {}, true);

    {
        // The disk counts as full only until the end of this block, so the failure hits this one
        // Save and the later one can succeed.
        ScopedFullDisk full;
        db.Save();
    }

    EXPECT_EQ (index.loadFileAsString(), indexBytes);
    EXPECT_EQ (favourites.loadFileAsString(), favouriteText);
    // Mine is the only collection this test writes, hence index 0. If the flag were cleared by the
    // failed save, the next one would have no reason to write the index and "more" would be lost.
    EXPECT_TRUE (db.collections[0].changed) << "the next save tries again";

    db.Save();
    PresetDB later;
    later.Load();
    EXPECT_TRUE (later.IsFavorite ("more", {}));
    EXPECT_TRUE (later.IsFavorite (id, {}));
}

TEST_F (PresetIndexFiles, OldRecentsFromTheSettingsFileComeInWithOneNotice)
{
    PresetManager manager (nullptr);
    // The database is a static member of PresetManager, so it is fetched only after the manager
    // has been constructed.
    auto* db = PresetManager::presetDB;
    ASSERT_NE (db, nullptr);

    for (auto key : { "A", "B", "C" })
        writePreset (userRoot(), "Mine", "Bass", key);

    scan (*db);
    // Lets the notice of the scan arrive first. Otherwise it could be counted later as the one
    // that LoadProps sends.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return manager.databaseUpdatesHeard > 0; }, 60000));

    juce::PropertiesFile::Options options;
    options.applicationName = "recents";
    options.filenameSuffix = ".settings";
    options.folderName = home().getFullPathName();
    juce::PropertiesFile props (home().getChildFile ("recents.settings"), options);
    // The old settings hold a count and then numbered pairs, PresetID_0 with Preset_Date_0 and so
    // on. The dates run from 1 to 3 March 2022, so C comes last in the file but is the newest and
    // must end up first in the list.
    props.setValue ("NumRecentPresets", 3);

    int i = 0;

    for (auto key : { "A", "B", "C" })
    {
        props.setValue ("PresetID_" + juce::String (i), node (*db, "Mine", "Bass", key)["id"].toString());
        props.setValue ("Preset_Date_" + juce::String (i), juce::Time (2022, 2, 1 + i, 0, 0).toISO8601 (false));
        ++i;
    }

    const int heardBefore = manager.databaseUpdatesHeard;
    PresetManager::LoadProps (&props);
    EXPECT_EQ (db->recentPresets.size(), 3);
    EXPECT_EQ (db->recentPresets[0].presetID, node (*db, "Mine", "Bass", "C")["id"].toString());
    EXPECT_EQ (db->recentPresets[0].timeUsed, juce::Time (2022, 2, 3, 0, 0));

    // One notice: a marker sent behind it arrives after it.
    struct Marker : juce::ActionListener
    {
        // Action messages are delivered through the message queue in the order they were sent.
        // Once the marker is seen, whatever LoadProps had sent before it has been heard too, so a
        // second notice would show in the count.
        void actionListenerCallback (const juce::String& m) override  { seen = seen || m == "marker"; }
        bool seen = false;
    } marker;
    db->addActionListener (&marker);
    db->sendActionMessage ("marker");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return marker.seen; }, 60000));
    EXPECT_EQ (manager.databaseUpdatesHeard, heardBefore + 1);
    // The marker is a local object, so it has to leave the listener list before it is destroyed.
    db->removeActionListener (&marker);
}

// A second process, its own test when run alone (and then skipped): lists what the index files hold.
TEST (PresetIndexSecondProcess, ListsEveryCollectionFromTheIndexFiles)
{
    const auto* home = std::getenv ("ZEPHRIN_PRESET_PROBE_HOME");
    const auto* common = std::getenv ("ZEPHRIN_PRESET_PROBE_COMMON");

    // In an ordinary run of all tests the two variables are unset, and the test skips itself
    // before it changes HOME or opens a database.
    if (home == nullptr || common == nullptr)
        GTEST_SKIP() << "run by PresetIndexFiles.ASecondProcessListsEveryCollectionBeforeReadingAPreset";

    ::setenv ("HOME", home, 1);
    ::setenv ("ZEPHRIN_COMMON_ROOT", common, 1);

    // Comes after HOME and the common root are set, so that the folders JUCE and the database look
    // up are those of the parent's test.
    juce::ScopedJuceInitialiser_GUI gui;
    PresetDB db;
    db.Load();

    for (const auto& c : db.collections)
        for (const auto& category : c.presetTree)
            for (const auto& preset : category)
                std::cout << "PRESETDB preset " << c.name << "|" << category.getType().toString() << "|"
                          << preset["displayName"].toString() << "|" << preset["id"].toString() << std::endl;

    for (const auto& f : db.favorites)
        std::cout << "PRESETDB favourite " << f.id << std::endl;

    // No scan pass has begun, so the lines printed above came from the index files alone.
    EXPECT_EQ (db.PassesStarted(), 0);
}

TEST_F (PresetIndexFiles, ASecondProcessListsEveryCollectionBeforeReadingAPreset)
{
    juce::StringArray expected;

    for (auto collection : { "Mine", "Yours", "Theirs" })
        for (auto key : { "One", "Two" })
            writePreset (userRoot(), collection, "Keys", key, juce::String (collection) + " " + key);

    writePreset (factoryRoot(), "Pack", "Pads", "Air", "Factory Air");
    juce::String deepId;

    {
        PresetDB db;
        scan (db);

        for (const auto& c : db.collections)
            for (const auto& category : c.presetTree)
                for (const auto& preset : category)
                    expected.add (c.name + "|" + category.getType().toString() + "|" + preset["displayName"].toString() + "|" + preset["id"].toString());

        // Any of the seven presets would do, but its name "Two" also exists in the two other user
        // collections, so finding it by place needs the collection as well.
        deepId = node (db, "Yours", "Keys", "Two")["id"].toString();
        db.SetFavorite (deepId, {}, true);
        db.Save();
    }

    // Three user collections with two presets each, plus one factory preset.
    ASSERT_EQ (expected.size(), 7);

    // The favourite is found by place only; the preset files are no longer readable trees.
    const auto favourites = userRoot().getChildFile ("Favorites-And-Recents.xml");
    // Changes the id only in the favourites file. The index keeps the true one, and the child has
    // to print that one.
    favourites.replaceWithText (favourites.loadFileAsString().replace (deepId, "stale"));

    // A child that read these files instead of the index could not come up with the display names
    // and ids expected below.
    for (const auto& entry : juce::RangedDirectoryIterator (userRoot(), true, "*.zephrinpreset"))
        entry.getFile().replaceWithText ("garbage");

    ::setenv ("ZEPHRIN_PRESET_PROBE_HOME", home().getFullPathName().toRawUTF8(), 1);
    ::setenv ("ZEPHRIN_PRESET_PROBE_COMMON", commonRoot().getFullPathName().toRawUTF8(), 1);

    juce::ChildProcess probe;
    // The child inherits the environment at this moment, so the variables are set just before and
    // removed right after, whether or not the start worked.
    const auto started = probe.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                          "--gtest_filter=PresetIndexSecondProcess.*" },
                                      juce::ChildProcess::wantStdOut);
    ::unsetenv ("ZEPHRIN_PRESET_PROBE_HOME");
    ::unsetenv ("ZEPHRIN_PRESET_PROBE_COMMON");
    ASSERT_TRUE (started);

    // Reads to the end of the output before waiting for the exit. The other way round, a child
    // with a full pipe would block while this process waits for it.
    const auto output = probe.readAllProcessOutput();
    ASSERT_TRUE (probe.waitForProcessToFinish (120000));
    EXPECT_EQ (probe.getExitCode(), 0u) << output;

    juce::StringArray listed, favourites2;

    // The child's output also holds the lines of the test framework, so only those with the two
    // prefixes count.
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (line.startsWith ("PRESETDB preset "))
            listed.add (line.fromFirstOccurrenceOf ("PRESETDB preset ", false, false));
        else if (line.startsWith ("PRESETDB favourite "))
            favourites2.add (line.fromFirstOccurrenceOf ("PRESETDB favourite ", false, false));
    }

    // Both lists are sorted because the test is about which presets are listed, not about the
    // order in which two databases hold their collections.
    expected.sort (false);
    listed.sort (false);
    EXPECT_EQ (listed, expected) << output;
    EXPECT_EQ (favourites2, juce::StringArray (deepId)) << output;
}

TEST (PresetIndexReader, TakesTheVariationArrayAndNothingDeeperOrForged)
{
    // Builds the smallest tree that can carry the value: one node with the single property
    // "snaps", in JUCE's binary form.
    auto bytesOf = [] (const juce::var& value)
    {
        juce::ValueTree tree ("Collection", { { "snaps", value } });
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    };

    const auto flat = bytesOf (juce::Array<juce::var> { "A", "B" });
    const auto nested = bytesOf (juce::Array<juce::var> { juce::Array<juce::var> { "A" } });

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        int depth;
        bool readable;
    };

    // The last limit passed to the reader is how deep arrays may nest. The same flat bytes pass
    // with 1 and fail with 0, and an array inside an array needs more than 1. Cutting three bytes
    // takes away the text "B", its terminator and the child count, so the array ends early.
    const Case cases[] = {
        { "texts in an index file", flat, 1, true },
        { "no arrays in other files", flat, 0, false },
        { "arrays in arrays", nested, 1, false },
        { "cut inside the array", juce::MemoryBlock (flat.getData(), flat.getSize() - 3), 1, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CheckedTreeReader::isReadableTree (c.bytes.getData(), c.bytes.getSize(), { 1 << 20, 100, 10, c.depth }), c.readable) << c.what;

    // A count of a million elements backed by a few bytes.
    auto forged = flat;
    const auto* data = static_cast<const char*> (forged.getData());
    // Finds the marker byte in front of the element count. If it were missing, the offset would
    // equal the size, and the assertion below stops the test before the copy runs past the end.
    const auto at = (size_t) (std::find (data, data + forged.getSize(), '\x07') - data);
    ASSERT_LT (at + 1, forged.getSize());
    juce::MemoryOutputStream patched;
    patched.write (data, at + 1);
    patched.writeCompressedInt (1000000);
    // The old count of 2 takes two bytes, a length byte and the value, so the copy goes on three
    // bytes after the marker, at the first element. The result claims 1,000,000 elements and still
    // holds two.
    patched.write (data + at + 3, forged.getSize() - at - 3);
    EXPECT_FALSE (CheckedTreeReader::isReadableTree (patched.getData(), patched.getDataSize(), { 1 << 20, 100, 10, 1 }));
}

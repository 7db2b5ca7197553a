/*
 * Checks the preset database by changing files, running the scanner and comparing its tree nodes
 * with the disk. A node is found by collection, category and file name, and carries an identity
 * that favourites and recents refer to, so many checks follow an identity through re-saves, user
 * copies and folder moves. SetUserPresetPath either switches the root at once or queues a move,
 * which the next run carries out before it scans. The pass counters and IsScanning tell a test how
 * far the thread has got, while the database's lock guards the lists and queues both sides use.
 */
#include "unit/PresetDatabaseFixture.h"

#include <unistd.h>

// The "Preset Scanner" thread against real folders: what a pass keeps, makes, replaces and drops,
// how rescan requests are counted, and how it stops.

namespace
{
/** Our "Bass 1", a favourite, in the default folder and theirs of other bytes in another folder. */
struct BackAndForth
{
    // The order of the fields matters: callers unpack this with structured bindings, which go by
    // position, so swapping the two byte blocks would compile and exchange ours with theirs.
    juce::File ourFile;
    juce::MemoryBlock ourBytes, theirBytes;
    // The identity the first scan gave our preset, used to follow it and its favourite through
    // both moves.
    juce::String ours;
};
}

class PresetScanner : public PresetDatabaseTest
{
protected:
    /** Our and their "Bass 1", the presets moved to their folder and back. */
    static BackAndForth moveThereAndBack (PresetDB& db, const juce::File& elsewhere)
    {
        BackAndForth moved;
        moved.ourFile = writePreset (userRoot(), "Mine", "Bass", "Bass 1", "Our Bass");
        const auto theirFile = writePreset (elsewhere, "Mine", "Bass", "Bass 1", "Their Bass");
        // The bytes are taken before anything moves, so each preset can be recognised later under
        // whatever file name it has then.
        EXPECT_TRUE (moved.ourFile.loadFileAsData (moved.ourBytes) && theirFile.loadFileAsData (moved.theirBytes));
        scan (db);
        // An identity exists only once a scan has made the node, so the favourite has to come
        // after it.
        moved.ours = node (db, "Mine", "Bass", "Bass 1")["id"].toString();
        db.SetFavorite (moved.ours, {}, true);

        // There ours becomes "Bass 1 (2)" beside theirs.
        EXPECT_TRUE (db.SetUserPresetPath (elsewhere.getFullPathName(), true, false));
        // A move is only queued by the call above; this scan performs it. The way back needs a
        // scan of its own for the same reason.
        scan (db);
        EXPECT_TRUE (elsewhere.getChildFile ("Mine/Bass/Bass 1 (2).zephrinpreset").existsAsFile());
        EXPECT_TRUE (db.SetUserPresetPath (userRoot().getFullPathName(), true, false));
        scan (db);
        return moved;
    }
};

TEST_F (PresetScanner, BringsTheTreesInLineWithTheFilesOnDisk)
{
    // Declared before the database, so it outlives it and can catch what the scanner logs.
    CapturingLogger log;
    PresetDB db;

    const auto bass = writePreset (userRoot(), "Mine", "Bass", "Deep", "Deep Bass", { "A", "B" });
    const auto lead = writePreset (userRoot(), "Mine", "Lead", "Saw");
    const auto factoryPad = writePreset (factoryRoot(), "Pack", "Pads", "Air");
    const auto factoryKeys = writePreset (factoryRoot(), "Pack", "Keys", "Rhodes");
    const auto factoryGone = writePreset (factoryRoot(), "Pack", "Keys", "Gone");
    userRoot().getChildFile ("Mine").getChildFile ("Empty").createDirectory();
    writePreset (userRoot(), "__Module_Presets__", "x", "NotAPreset");
    const auto truncated = writePreset (userRoot(), "Mine", "Bass", "Broken");
    // Six bytes replace the whole preset, so the name still looks like a preset while the content
    // cannot be read as one.
    truncated.replaceWithData ("\x04main\x01", 6);
    const auto huge = userRoot().getChildFile ("Mine").getChildFile ("Bass").getChildFile ("Huge.zephrinpreset");
    ASSERT_TRUE (huge.replaceWithText ("x"));
    // Extends the file without writing its content. The cast applies before the multiplication,
    // which keeps the product out of int: 2200 * 1024 * 1024 is 2,306,867,200, above the 32-bit
    // limit of 2,147,483,647.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) 2200 * 1024 * 1024), 0);

    scan (db);

    const auto deep = node (db, "Mine", "Bass", "Deep");
    ASSERT_TRUE (deep.isValid());
    const auto deepId = deep["id"].toString();

    // The conditions are evaluated when a table is built and not when it is checked, so each table
    // must be built after the scan it describes.
    struct Case
    {
        const char* what;
        bool holds;
    };

    const Case firstPass[] = {
        { "a new file gets a node with a 32-digit identity", deepId.length() == 32 && deepId.containsOnly ("0123456789abcdef") },
        { "the node names the preset as its file does", deep["displayName"] == "Deep Bass" && deep["location"] == bass.getFullPathName() },
        { "the variations are read in order", deep["snaps"].getArray() != nullptr && deep["snaps"].getArray()->size() == 2 && deep["snaps"][1] == "B" },
        { "a factory file gets a factory node", (bool) node (db, "Pack", "Pads", "Air")["isfactorypreset"] },
        { "a category without presets leaves no node", ! node (db, "Mine", "Empty", "x").getParent().isValid() },
        { "the module-preset folder is no collection", ! collectionNames (db).contains ("__Module_Presets__") },
        { "a truncated file gets no node", ! node (db, "Mine", "Bass", "Broken").isValid() },
        { "a 2 GB file gets no node", ! node (db, "Mine", "Bass", "Huge").isValid() },
        { "the truncated file is logged", logged (log, "Broken.zephrinpreset") },
        { "the 2 GB file is logged", logged (log, "Huge.zephrinpreset") },
    };

    for (const auto& c : firstPass)
        EXPECT_TRUE (c.holds) << c.what;

    // Saved again later: a new node with the same identity.
    writePreset (userRoot(), "Mine", "Bass", "Deep", "Deeper");
    // The scanner tells a changed file by its modification time. Two saves within one test could
    // carry the same time, so it is pushed a minute ahead.
    bass.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1));

    // A user copy over a factory preset replaces the factory node and keeps its identity.
    const auto airId = node (db, "Pack", "Pads", "Air")["id"].toString();
    // The same relative path as the factory preset is what ties the copy to it.
    const auto airCopy = writePreset (userRoot(), "Pack", "Pads", "Air", "My Air");

    // A deleted factory preset stays deleted whatever happens to its file.
    node (db, "Pack", "Keys", "Rhodes").setProperty ("bFakeDeleted", true, nullptr);
    // Both the content and the time change, so the file would otherwise be read again. The node
    // must keep the name "Rhodes" and its mark all the same.
    writePreset (factoryRoot(), "Pack", "Keys", "Rhodes", "Changed");
    factoryKeys.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1));

    // One file goes from each root, since the outcomes differ: the factory node stays, while the
    // user's node is dropped.
    ASSERT_TRUE (factoryGone.deleteFile());
    ASSERT_TRUE (lead.deleteFile());
    scan (db);

    const auto deeper = node (db, "Mine", "Bass", "Deep");
    const auto air = node (db, "Pack", "Pads", "Air");
    const auto rhodes = node (db, "Pack", "Keys", "Rhodes");

    const Case secondPass[] = {
        { "a saved-again file keeps its identity", deeper["id"].toString() == deepId },
        { "a saved-again file is read again", deeper["displayName"] == "Deeper" },
        { "a deleted user file loses its node", ! node (db, "Mine", "Lead", "Saw").isValid() },
        { "a factory node stays when its file has gone", node (db, "Pack", "Keys", "Gone").isValid() },
        { "a user copy replaces the factory node", air["location"] == airCopy.getFullPathName() && ! (bool) air["isfactorypreset"] },
        { "the user copy keeps the factory identity", air["id"].toString() == airId },
        { "the user copy is an edited factory preset", (bool) air["editedfactoryPreset"] },
        { "a fake-deleted preset stays fake-deleted", (bool) rhodes["bFakeDeleted"] && rhodes["displayName"] == "Rhodes" },
    };

    for (const auto& c : secondPass)
        EXPECT_TRUE (c.holds) << c.what;
}

TEST_F (PresetScanner, AnUnchangedFileKeepsItsNodeAndACollectionWithoutFoldersGoesWithItsIndexFile)
{
    PresetDB db;
    const auto saw = writePreset (userRoot(), "Mine", "Lead", "Saw");
    writePreset (userRoot(), "Gone", "Pads", "Air");
    scan (db);

    const auto before = node (db, "Mine", "Lead", "Saw");
    // With the old time put back, the new content goes unnoticed: the file now says "Other" but
    // the node must still say "Saw".
    const auto time = saw.getLastModificationTime();
    writePreset (userRoot(), "Mine", "Lead", "Saw", "Other");
    saw.setLastModificationTime (time);

    // The index file lies beside the collection's folder, so deleting the folder leaves it behind
    // for the scan to remove.
    const auto goneIndex = userRoot().getChildFile ("Gone.presetdb");
    ASSERT_TRUE (goneIndex.existsAsFile()) << "the run's save writes each collection's index file";
    ASSERT_TRUE (userRoot().getChildFile ("Gone").deleteRecursively());

    scan (db);

    // ValueTree equality compares the underlying object and not its contents, so a node rebuilt
    // with equal properties would fail here.
    EXPECT_EQ (node (db, "Mine", "Lead", "Saw"), before) << "the very same node";
    EXPECT_EQ (node (db, "Mine", "Lead", "Saw")["displayName"], "Saw");
    EXPECT_FALSE (collectionNames (db).contains ("Gone"));
    EXPECT_FALSE (goneIndex.exists());
}

TEST_F (PresetScanner, AQueuedFolderIsTheOnlyOneScannedAndEveryListenerHearsOfIt)
{
    PresetDB db;
    writePreset (userRoot(), "One", "Pads", "Air");
    writePreset (userRoot(), "Two", "Pads", "Fog");
    scan (db);

    // Both collections gain a file but only "One" is queued, so finding "AlsoNew" would mean the
    // scan went beyond the queue.
    writePreset (userRoot(), "One", "Pads", "New");
    writePreset (userRoot(), "Two", "Pads", "AlsoNew");

    struct Listener : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override  { heard += m == "pdb_update_everything" ? 1 : 0; }
        int heard = 0;
    } listener;

    db.addActionListener (&listener);

    {
        // The scanner thread uses this queue too. The block ends before the scan starts, because a
        // run needs the same lock to make progress.
        const juce::ScopedLock sl (db.getLock());
        db.pendingScanFolders.add (userRoot().getChildFile ("One").getFullPathName());
    }

    scan (db);
    EXPECT_TRUE (node (db, "One", "Pads", "New").isValid());
    EXPECT_FALSE (node (db, "Two", "Pads", "AlsoNew").isValid());
    EXPECT_TRUE (db.pendingScanFolders.isEmpty());
    // Action messages are delivered later by the message loop, so the listener has to be waited
    // for even though the scan is over.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return listener.heard > 0; }, 60000));
    // The listener is a local declared after the database and is destroyed first, so it must be
    // unregistered before that.
    db.removeActionListener (&listener);
}

TEST_F (PresetScanner, TwoRequestsDuringOnePassGiveExactlyOneMorePass)
{
    PresetDB db;
    writePreset (userRoot(), "Mine", "Lead", "Saw");
    db.RequestRescan();
    EXPECT_FALSE (db.IsScanning()) << "before the first start a request does nothing";
    EXPECT_EQ (db.PassesStarted(), 0);

    {
        // The pass stops at its first change of the lists, which needs this lock.
        const juce::ScopedLock sl (db.getLock());
        db.StartScanner();
        // The pass is counted before it needs the lock held here, so it can be seen to start and
        // yet cannot finish. Both requests therefore fall within pass one.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return db.PassesStarted() == 1; }, 60000));
        db.RequestRescan();
        db.RequestRescan();
    }

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! db.IsScanning(); }, 120000));
    // One pass from the start and one for the two requests together: 2, where a pass for each
    // request would give 3.
    EXPECT_EQ (db.PassesStarted(), 2);
    EXPECT_EQ (db.PassesFinished(), 2);
}

TEST_F (PresetScanner, NoRequestIsLostWhileARunEnds)
{
    PresetDB db;
    writePreset (userRoot(), "Mine", "Lead", "Saw");
    scan (db);

    // Each request arrives just as the pass before it has ended, while its run saves and ends:
    // a pass that starts after the request must follow every one.
    for (int i = 0; i < 1000; ++i)
    {
        // Read before the request. With 1 pass started, the wait ends only when a second has
        // finished, and that one must have begun after this reading.
        const int started = db.PassesStarted();
        db.RequestRescan();
        // Waits for the pass and not for the scanner to go idle, so the next request can arrive
        // while the run is still saving.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return db.PassesFinished() > started; }, 120000)) << "request " << i << " was lost";
    }

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! db.IsScanning(); }, 120000));
}

TEST_F (PresetScanner, DeletingTheDatabaseMidPassWaitsForTheRunToEnd)
{
    // Three hundred files over ten categories, 30 in each, give the pass enough work to be
    // interrupted part way.
    for (int i = 0; i < 300; ++i)
        writePreset (userRoot(), "Many", "C" + juce::String (i % 10), "P" + juce::String (i));

    auto db = std::make_unique<PresetDB>();
    db->StartScanner();
    // Without this wait the database could be deleted before the pass has begun.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return db->PassesStarted() > 0; }, 60000));

    // The run sees the stop between files, leaves its trees whole and ends before the memory goes.
    db.reset();
    // The destructor must also clear the global pointers, so nothing can reach the deleted
    // database through them.
    EXPECT_EQ (zePresetDB, nullptr);
    EXPECT_EQ (ModulePresetHost::get(), nullptr);
}

TEST_F (PresetScanner, AMoveIntoAFolderInsideTheRootIsRefusedAndLogged)
{
    CapturingLogger log;
    PresetDB db;
    writePreset (userRoot(), "Mine", "Lead", "Saw");
    const auto inside = userRoot().getChildFile ("Mine").getChildFile ("Moved");
    ASSERT_TRUE (inside.createDirectory());

    // Asked for directly, the move is refused at once.
    EXPECT_FALSE (db.SetUserPresetPath (inside.getFullPathName(), true, false));
    EXPECT_TRUE (db.pendingMoveFolder.isEmpty());

    // A move that became one into the root (the root changed to a folder above its target after
    // it was asked for) is refused by the run.
    const auto elsewhere = home().getChildFile ("Elsewhere");
    const auto target = elsewhere.getChildFile ("Moved");
    ASSERT_TRUE (target.createDirectory());
    writePreset (elsewhere, "Mine", "Lead", "Saw");
    // Accepted, because the root is still the user folder, which does not contain the target. The
    // next call switches the root without a move and leaves this one queued, and only then does
    // the target lie inside the root.
    ASSERT_TRUE (db.SetUserPresetPath (target.getFullPathName(), true, false));
    ASSERT_TRUE (db.SetUserPresetPath (elsewhere.getFullPathName(), false, false));
    const auto rootBefore = db.GetRootFolder();
    db.StartScanner();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! db.IsScanning(); }, 120000));

    EXPECT_EQ (db.GetRootFolder(), rootBefore);
    EXPECT_TRUE (db.pendingMoveFolder.isEmpty());
    EXPECT_EQ (db.PassesStarted(), 0) << "a failed move neither scans nor saves";
    // The two spaces after "Failed" are part of the logged text and have to match.
    EXPECT_TRUE (logged (log, "Failed  to move presets to folder: " + target.getFullPathName()));
    EXPECT_TRUE (logged (log, "Refused to move presets into a folder inside the preset folder"));
    // A refused move must not leave part of a copy behind, in either target.
    EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (inside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (PresetScanner, AMoveCopiesThePresetsAndTheNextRunScansTheNewRoot)
{
    PresetDB db;
    const auto saw = writePreset (userRoot(), "Mine", "Lead", "Saw");
    const auto elsewhere = home().getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());

    ASSERT_TRUE (db.SetUserPresetPath (elsewhere.getFullPathName(), true, false));
    // The root is reported with a trailing slash, so one is added to the path for the comparison.
    EXPECT_NE (db.GetRootFolder(), elsewhere.getFullPathName() + "/") << "only the run moves";
    scan (db);

    EXPECT_EQ (db.GetRootFolder(), elsewhere.getFullPathName() + "/");
    EXPECT_TRUE (saw.existsAsFile()) << "the old folder keeps its presets";
    EXPECT_EQ (node (db, "Mine", "Lead", "Saw")["location"], elsewhere.getChildFile ("Mine/Lead/Saw.zephrinpreset").getFullPathName());
}

TEST_F (PresetScanner, AMoveIntoAFolderWithPresetsOfItsOwnKeepsEveryIdentityFavoriteAndRecent)
{
    const auto elsewhere = home().getChildFile ("Elsewhere");
    // JUCE counts months from zero, so these are 1 January of three different years, far enough
    // apart to leave no doubt about the order of the recents.
    const juce::Time theirBassUsed (2021, 0, 1, 12, 0), theirSameUsed (2022, 0, 1, 12, 0), ourBassUsed (2023, 0, 1, 12, 0);
    juce::String theirBass, theirSame;

    auto use = [] (PresetDB& db, const juce::String& id, juce::Time when) { db.AddRecentPreset (id, {}, &when, false); };

    // The target as an earlier session left it: scanned, with a favourite, recents and index files.
    writePreset (elsewhere, "Mine", "Bass", "Bass 1", "Their Bass");
    writePreset (elsewhere, "Mine", "Pads", "Same");
    {
        // The block ends the earlier session before ours opens, so only what it saved on disk
        // takes part in the merge.
        PresetDB theirs;
        // Without the move flag the root switches at once and nothing is copied.
        ASSERT_TRUE (theirs.SetUserPresetPath (elsewhere.getFullPathName(), false, false));
        scan (theirs);
        theirBass = node (theirs, "Mine", "Bass", "Bass 1")["id"].toString();
        theirSame = node (theirs, "Mine", "Pads", "Same")["id"].toString();
        theirs.SetFavorite (theirBass, {}, true);
        use (theirs, theirBass, theirBassUsed);
        use (theirs, theirSame, theirSameUsed);
        theirs.Save();
    }

    // Ours: a "Bass 1" of other bytes, and a preset both folders hold byte for byte.
    const auto ours = writePreset (userRoot(), "Mine", "Bass", "Bass 1", "Our Bass");
    // The same name and the same default content as in the other folder, so the move meets
    // identical bytes here and not a clash.
    writePreset (userRoot(), "Mine", "Pads", "Same");
    juce::String ourBass, ourSame;
    {
        PresetDB db;
        scan (db);
        ourBass = node (db, "Mine", "Bass", "Bass 1")["id"].toString();
        ourSame = node (db, "Mine", "Pads", "Same")["id"].toString();
        db.SetFavorite (ourBass, {}, true);
        // Our "Same" is never used on our side, so its place among the recents after the move can
        // only come from the other folder.
        use (db, ourBass, ourBassUsed);

        ASSERT_TRUE (db.SetUserPresetPath (elsewhere.getFullPathName(), true, false));
        scan (db);

        const auto renamed = elsewhere.getChildFile ("Mine/Bass/Bass 1 (2).zephrinpreset");
        EXPECT_EQ (db.GetRootFolder(), elsewhere.getFullPathName() + "/");
        // On a clash of names the file already in the target keeps its name and identity, and ours
        // takes the number along with its own identity.
        EXPECT_EQ (node (db, "Mine", "Bass", "Bass 1")["id"].toString(), theirBass);
        EXPECT_EQ (node (db, "Mine", "Bass", "Bass 1")["displayName"].toString(), "Their Bass");
        EXPECT_EQ (node (db, "Mine", "Bass", "Bass 1 (2)")["id"].toString(), ourBass);
        EXPECT_EQ (node (db, "Mine", "Bass", "Bass 1 (2)")["displayName"].toString(), "Our Bass");
        EXPECT_EQ (node (db, "Mine", "Bass", "Bass 1 (2)")["location"].toString(), renamed.getFullPathName());
        // For identical files there is one node left, and it takes our identity; their uses of it
        // must be carried over to that.
        EXPECT_EQ (node (db, "Mine", "Pads", "Same")["id"].toString(), ourSame);
        EXPECT_FALSE (elsewhere.getChildFile ("Mine/Pads/Same (2).zephrinpreset").exists()) << "the same bytes are there already";
        EXPECT_TRUE (ours.existsAsFile());

        // Held to the end of the block, because the favourites and recents are read directly.
        const juce::ScopedLock sl (db.getLock());
        ASSERT_EQ (db.favorites.size(), 2);
        EXPECT_TRUE (db.IsFavorite (ourBass, {}));
        EXPECT_TRUE (db.IsFavorite (theirBass, {}));

        // Most recent first; the target's use of the preset both held counts for ours.
        ASSERT_EQ (db.recentPresets.size(), 3);
        // Traced by year: 2023 is our "Bass 1", 2022 is their "Same" now under our identity, and
        // 2021 is their "Bass 1".
        EXPECT_EQ (db.recentPresets[0].presetID, ourBass);
        EXPECT_EQ (db.recentPresets[1].presetID, ourSame);
        EXPECT_EQ (db.recentPresets[2].presetID, theirBass);
    }

    // What the run saved into the folder gives a later session the same.
    PresetDB later;
    ASSERT_TRUE (later.SetUserPresetPath (elsewhere.getFullPathName(), false, false));
    // Loads without scanning, so everything checked below comes from the saved files alone.
    later.Load();
    EXPECT_TRUE (later.IsFavorite (ourBass, {}));
    EXPECT_TRUE (later.IsFavorite (theirBass, {}));
    EXPECT_EQ (node (later, "Mine", "Bass", "Bass 1 (2)")["id"].toString(), ourBass);
    EXPECT_EQ (later.recentPresets.size(), 3);
}

TEST_F (PresetScanner, MovingBackAndForthLosesNoPresetAndGivesNoIdentityTwice)
{
    PresetDB db;
    const auto [ourFile, ourBytes, theirBytes, ours] = moveThereAndBack (db, home().getChildFile ("Elsewhere"));
    ASSERT_EQ (db.GetRootFolder(), userRoot().getFullPathName() + "/");
    EXPECT_EQ (node (db, "Mine", "Bass", "Bass 1")["displayName"].toString(), "Our Bass");

    // Every file the two folders held is in the folder moved back to, each listed once.
    bool hasOurs = false, hasTheirs = false;
    juce::StringArray ids;

    // Presets are recognised by content, since a move may have numbered their names; each file
    // must also have a node pointing at exactly that file.
    for (const auto& file : userRoot().getChildFile ("Mine/Bass").findChildFiles (juce::File::findFiles, false))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        hasOurs = hasOurs || bytes == ourBytes;
        hasTheirs = hasTheirs || bytes == theirBytes;
        const auto listed = node (db, "Mine", "Bass", file.getFileNameWithoutExtension());
        ASSERT_TRUE (listed.isValid()) << file.getFileName();
        EXPECT_EQ (listed["location"].toString(), file.getFullPathName());
        ids.add (listed["id"].toString());
    }

    EXPECT_TRUE (hasOurs && hasTheirs);
    const auto count = ids.size();
    // Equal sizes before and after removing duplicates mean that no two files share an identity.
    ids.removeDuplicates (false);
    EXPECT_EQ (ids.size(), count) << "an identity is listed twice";

    TPresetStruct favorite;
    // The favourite must still resolve to a listed preset; a mark left on an identity without a
    // node would not be enough.
    ASSERT_TRUE (db.GetPresetByID (ours, favorite));
    EXPECT_TRUE (db.IsFavorite (ours, {}));
}

TEST_F (PresetScanner, AMoveBackFindsItsOwnPresetUnderTheNumberedNameAndKeepsTheFavouriteOnIt)
{
    // Back here "Bass 1 (2)" of the other folder is the "Bass 1" it came from.
    PresetDB db;
    const auto [ourFile, ourBytes, theirBytes, ours] = moveThereAndBack (db, home().getChildFile ("Elsewhere"));
    ASSERT_EQ (db.GetRootFolder(), userRoot().getFullPathName() + "/");

    juce::StringArray names;

    for (const auto& file : ourFile.getParentDirectory().findChildFiles (juce::File::findFiles, false))
        names.add (file.getFileName());

    // Directory listings come in no fixed order. A space sorts before a dot, so "Bass 1 (2)" comes
    // ahead of "Bass 1".
    names.sort (false);
    // Two files are expected: ours in its old place and theirs, which takes the number here.
    // Copying our numbered file back as well would make a third.
    EXPECT_EQ (names.joinIntoString (", "), "Bass 1 (2).zephrinpreset, Bass 1.zephrinpreset") << "our preset is not copied again";
    juce::MemoryBlock bytes;
    ASSERT_TRUE (ourFile.loadFileAsData (bytes));
    EXPECT_EQ (bytes, ourBytes);

    TPresetStruct favorite;
    ASSERT_TRUE (db.IsFavorite (ours, {}));
    ASSERT_TRUE (db.GetPresetByID (ours, favorite));
    // The identity has to lead to the original file and not to "Bass 1 (2)", which in this folder
    // holds their preset.
    EXPECT_EQ (favorite.location, ourFile.getFullPathName()) << "the favourite stays on the file it was made on";
    EXPECT_EQ (node (db, "Mine", "Bass", "Bass 1")["id"].toString(), ours);
}

/*
 * Builds preset archives in memory, hands them to ImportCollection and compares the disk, the tree
 * and the log with what is expected. Ordinary archives come from zipOf; HandZip writes the odd
 * ones, some with the bytes of gigabyteOfZeros. Where nothing may change, a listing or dump of the
 * folders is taken before and after, so the test's own files have to be in place before the first
 * one. The test with a limit on file growth runs in a child process, and the last tests call the
 * factory restore on the same fixture.
 */
#include "unit/PresetDatabaseFixture.h"

#include "support/ChildTestRun.h"
#include "support/ScopedFullDisk.h"
#include "support/ZipOf.h"

#include <zlib.h>

// Preset archives unpacked into collections: both user layouts, a factory pack replacing its
// folder, archives that try to write outside the target or to fill the disk, and the factory
// restore of a collection.

namespace
{
/** A zip written byte by byte, for what no well-behaved archiver makes: links, escaping paths,
    entries by the hundred thousand, and sizes that lie. */
class HandZip
{
public:
    /** A stored entry; unixMode goes into the upper half of the external attributes. */
    void addStored (const juce::String& name, const juce::MemoryBlock& data, juce::uint32 unixMode = 0100644)
    {
        const auto crc = (juce::uint32) crc32 (0, (const Bytef*) data.getData(), (uInt) data.getSize());
        addEntry (name, 0, crc, data, (juce::uint32) data.getSize(), unixMode);
    }

    /** An entry of deflated bytes; declaredSize is what the headers claim it unpacks to. */
    void addDeflated (const juce::String& name, const juce::MemoryBlock& packed, juce::uint32 crc, juce::int64 declaredSize)
    {
        // Method 8 is deflate. The packed size written to the headers is the real one, so only the
        // checksum and the unpacked size depend on what the caller claims: 1024 in one test, 1 GB
        // in another.
        addEntry (name, 8, crc, packed, (juce::uint32) declaredSize, 0100644);
    }

    // Appends the directory and the end record to the entries. The directory's start must be read
    // before it is written, since it is the size of the entries alone. Call it once, after the
    // last entry: a second call would append the directory again.
    juce::MemoryBlock finish()
    {
        const auto directoryStart = (juce::uint32) body.getDataSize();
        body.write (directory.getData(), directory.getDataSize());
        body.writeInt (0x06054b50);
        body.writeShort (0);
        body.writeShort (0);
        body.writeShort ((short) count);
        body.writeShort ((short) count);
        body.writeInt ((int) directory.getDataSize());
        body.writeInt ((int) directoryStart);
        body.writeShort (0);
        return body.getMemoryBlock();
    }

private:
    // Writes the entry twice: header, name and data go to body, and a directory record with the
    // same method, checksum and sizes goes to directory. The directory has to follow all entries
    // in a zip, so it is kept apart until finish joins the two.
    void addEntry (const juce::String& name, int method, juce::uint32 crc, const juce::MemoryBlock& data,
                   juce::uint32 size, juce::uint32 unixMode)
    {
        // Taken before this entry is written, because the directory record must point at the start
        // of its header. The first entry is at 0; after one named Cat/Good.zephrinpreset the next
        // is at 30 + 22 + its data size, for the fixed header, the name and the data.
        const auto offset = (juce::uint32) body.getDataSize();
        const auto nameBytes = (short) name.getNumBytesAsUTF8();

        body.writeInt (0x04034b50);
        body.writeShort (20);
        body.writeShort (0);
        body.writeShort ((short) method);
        body.writeInt (0);
        body.writeInt ((int) crc);
        body.writeInt ((int) data.getSize());
        body.writeInt ((int) size);
        body.writeShort (nameBytes);
        body.writeShort (0);
        body.write (name.toRawUTF8(), (size_t) nameBytes);
        body.write (data.getData(), data.getSize());

        directory.writeInt (0x02014b50);
        directory.writeShort (0x031e);
        directory.writeShort (20);
        directory.writeShort (0);
        directory.writeShort ((short) method);
        directory.writeInt (0);
        directory.writeInt ((int) crc);
        directory.writeInt ((int) data.getSize());
        directory.writeInt ((int) size);
        directory.writeShort (nameBytes);
        directory.writeShort (0);
        directory.writeShort (0);
        directory.writeShort (0);
        directory.writeShort (0);
        // The mode sits in the upper 16 bits: the link mode 0120777 is 0xA1FF and gives
        // 0xA1FF0000, the default 0100644 gives 0x81A40000.
        directory.writeInt ((int) (unixMode << 16));
        directory.writeInt ((int) offset);
        directory.write (name.toRawUTF8(), (size_t) nameBytes);
        ++count;
    }

    juce::MemoryOutputStream body, directory;
    int count = 0;
};

/** 1 GB of zeros deflated as they are made, so they never exist whole; made once. */
struct PackedZeros
{
    juce::MemoryBlock packed;
    juce::uint32 crc = 0;
    // The unpacked size, 1,073,741,824 bytes. It must be a whole multiple of the 1 MB chunk below,
    // or the loop would step past it and never ask deflate to finish.
    juce::int64 size = (juce::int64) 1 << 30;
};

const PackedZeros& gigabyteOfZeros()
{
    static const PackedZeros zeros = []
    {
        PackedZeros made;
        z_stream zs {};
        // A negative window size gives raw deflate data without a zlib header, as a zip entry
        // needs. Z_RLE looks only for repeats of the last byte, which is fast and enough for
        // zeros.
        deflateInit2 (&zs, 9, Z_DEFLATED, -15, 8, Z_RLE);
        const size_t chunk = 1 << 20;
        std::vector<Bytef> in (chunk, 0), out (chunk);
        juce::MemoryOutputStream packed;
        const auto chunkCrc = crc32 (0, in.data(), (uInt) chunk);
        uLong crc = 0;

        for (juce::int64 done = 0; done < made.size;)
        {
            done += (juce::int64) chunk;
            // All 1,024 chunks are equal, so one checksum is computed once and joined on for each
            // chunk, instead of reading 1 GB of zeros. The start value 0 is the checksum of no
            // data.
            crc = crc32_combine (crc, chunkCrc, (z_off_t) chunk);
            zs.next_in = in.data();
            zs.avail_in = (uInt) chunk;

            // A full output buffer can mean that deflate has more to give, so it is called again
            // until some room is left. The end of the stream is written only with Z_FINISH, which
            // goes with the last chunk.
            do
            {
                zs.next_out = out.data();
                zs.avail_out = (uInt) chunk;
                deflate (&zs, done == made.size ? Z_FINISH : Z_NO_FLUSH);
                packed.write (out.data(), chunk - zs.avail_out);
            } while (zs.avail_out == 0);
        }

        deflateEnd (&zs);
        made.packed = packed.getMemoryBlock();
        made.crc = (juce::uint32) crc;
        return made;
    }();

    return zeros;
}

/** Every file, folder and link below a folder, a line each with its size. */
juce::String everythingBelow (const juce::File& folder)
{
    juce::StringArray found;

    // A link is listed with the size -1, so a link in place of a file changes the line. The folder
    // is walked in no fixed order, which is why the lines are sorted below.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        found.add (entry.getFile().getFullPathName() + " " + juce::String (entry.getFile().isSymbolicLink() ? -1 : entry.getFileSize()));

    found.sort (false);
    return found.joinIntoString ("\n");
}
}

class PresetImport : public PresetDatabaseTest
{
protected:
    /** The bytes of a preset file as the preset manager writes it. */
    juce::MemoryBlock presetBytes (const juce::String& name)
    {
        // The bytes come from a real file, which stays in scratch under home(). A test that lists
        // home() must make its bytes before the first listing, or this file would count as a
        // change.
        const auto file = writePreset (home().getChildFile ("scratch"), "c", "c", name);
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    static bool import (PresetDB& db, const juce::MemoryBlock& zip, const juce::String& name, bool factory)
    {
        // The stream reads the caller's block without copying it, and the zip file deletes the
        // stream. The block has to outlive this call, which also holds for a temporary passed as
        // the argument.
        juce::ZipFile archive (new juce::MemoryInputStream (zip, false), true);
        return db.ImportCollection (archive, name, factory);
    }
};

TEST_F (PresetImport, AUserImportWritesThePresetFilesOfEitherLayoutIntoTheCollectionFolder)
{
    struct Layout
    {
        const char* prefix;
        const char* loggedContains;
    };

    const Layout layouts[] = { { "", "zip contains collection = false" }, { "Coll/", "zip contains collection = true" } };

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.prefix);
        CapturingLogger log;
        PresetDB db;
        const juce::String prefix (layout.prefix);
        const auto zip = zipOf ({ { prefix + "Cat/A.zephrinpreset", presetBytes ("A") },
                                     { prefix + "Cat/B.zephrinpreset", presetBytes ("B") },
                                     { prefix + "readme.txt", presetBytes ("readme") },
                                     { prefix + "Cat/preview.png", presetBytes ("png") },
                                     { prefix + "Cat/Loud.ZEPHRINPRESET", presetBytes ("Loud") } });

        const auto name = juce::String ("Imported ") + (prefix.isEmpty() ? "flat" : "deep");
        ASSERT_TRUE (import (db, zip, name, false));

        const auto folder = userRoot().getChildFile (name);
        EXPECT_TRUE (logged (log, layout.loggedContains));
        EXPECT_TRUE (logged (log, "PresetDB::ImportCollection - Extracted to folder : " + folder.getFullPathName()));
        // The three lines are the folder Cat and the files A and B. The text file, the picture and
        // the preset with its extension in capitals are left out, and so is the top folder Coll of
        // the second layout.
        EXPECT_EQ (juce::StringArray::fromLines (everythingBelow (folder)).size(), 3) << everythingBelow (folder);
        EXPECT_TRUE (folder.getChildFile ("Cat/A.zephrinpreset").existsAsFile());
        EXPECT_TRUE (folder.getChildFile ("Cat/B.zephrinpreset").existsAsFile());
        EXPECT_GE (db.GetCollectionByName (name), 0);
        EXPECT_TRUE (db.pendingScanFolders.contains (folder.getFullPathName()));

        scan (db);
        EXPECT_TRUE (node (db, name, "Cat", "A").isValid());
        EXPECT_TRUE (node (db, name, "Cat", "B").isValid());
    }
}

TEST_F (PresetImport, AUserImportIntoAnExistingCollectionReplacesSameNamedFilesAndKeepsTheOthers)
{
    PresetDB db;
    const auto kept = writePreset (userRoot(), "Mine", "Cat", "Kept");
    auto replaced = writePreset (userRoot(), "Mine", "Cat", "A", "Old A");
    scan (db);

    ASSERT_TRUE (import (db, zipOf ({ { "Cat/A.zephrinpreset", presetBytes ("New A") } }), "Mine", false));

    EXPECT_TRUE (kept.existsAsFile());
    EXPECT_EQ (PresetDB::GetPresetNameFromInsideFile (replaced), "New A");
    EXPECT_EQ (collectionNames (db).size(), 1);
}

// Each archive holds a good entry before the bad one. The good one must not be left on disk
// either, so the listing before and after has to be the same, for user and factory imports alike.
TEST_F (PresetImport, ArchivesThatReachOutsideTheTargetOrFillTheDiskAreRefusedWhole)
{
    const auto outside = home().getChildFile ("outside.zephrinpreset");
    juce::MemoryBlock linkTarget;
    // A link entry's data is its target path. The length 33 leaves out the closing zero: 12
    // characters for the four steps up and 21 for the file name.
    linkTarget.append ("../../../../outside.zephrinpreset", 33);
    // Still empty here. The cases capture it by reference and read it when add is called, after
    // the loop has filled it.
    juce::MemoryBlock good;

    struct Case
    {
        const char* what;
        std::function<void (HandZip&)> add;
    };

    const std::vector<Case> cases = {
        { "a symbolic link entry", [&] (HandZip& z) { z.addStored ("Cat/Link.zephrinpreset", linkTarget, 0120777); } },
        { "a parent-folder path", [&] (HandZip& z) { z.addStored ("../x.zephrinpreset", good); } },
        { "a parent-folder path inside", [&] (HandZip& z) { z.addStored ("Cat/../../../x.zephrinpreset", good); } },
        { "an absolute path", [&] (HandZip& z) { z.addStored (outside.getFullPathName(), good); } },
        { "100,000 entries", [&] (HandZip& z) { for (int i = 0; i < 100000; ++i) z.addStored ("Cat/P" + juce::String (i) + ".zephrinpreset", {}); } },
        { "a 1 GB entry packed to 1 MB", [&] (HandZip& z) { const auto& g = gigabyteOfZeros(); z.addDeflated ("Cat/Bomb.zephrinpreset", g.packed, g.crc, g.size); } },
    };

    for (const bool factory : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (factory ? " (factory)" : " (user)"));
            CapturingLogger log;
            PresetDB db;
            good = presetBytes ("Good");
            const auto factoryFile = writePreset (factoryRoot(), "Pack", "Cat", "Old");
            home().getChildFile ("scratch").deleteRecursively();
            const auto before = everythingBelow (home().getParentDirectory());

            HandZip zip;
            zip.addStored ("Cat/Good.zephrinpreset", good);
            c.add (zip);

            EXPECT_FALSE (import (db, zip.finish(), "Pack", factory));
            EXPECT_EQ (everythingBelow (home().getParentDirectory()), before) << "nothing written anywhere";
            EXPECT_TRUE (factoryFile.existsAsFile());
            EXPECT_TRUE (logged (log, "refused the archive"));
            EXPECT_FALSE (outside.exists());
        }
    }
}

// The headers claim 1,024 bytes, so unlike the entry that openly claims 1 GB, this one shows its
// real size only while it is being unpacked.
TEST_F (PresetImport, AnEntryThatUnpacksBeyondItsDeclaredSizeFailsAloneAndNeverFillsTheDisk)
{
    CapturingLogger log;
    PresetDB db;
    const auto factoryFile = writePreset (factoryRoot(), "Pack", "Cat", "Old");

    HandZip zip;
    zip.addStored ("Cat/Good.zephrinpreset", presetBytes ("Good"));
    const auto& zeros = gigabyteOfZeros();
    zip.addDeflated ("Cat/Bomb.zephrinpreset", zeros.packed, zeros.crc, 1024);
    const auto bytes = zip.finish();
    EXPECT_LT (bytes.getSize(), (size_t) 2 << 20) << "it packs to about 1 MB";

    // A user import skips the entry that fails; a factory import keeps the old folder.
    EXPECT_TRUE (import (db, bytes, "Mine", false));
    EXPECT_TRUE (userRoot().getChildFile ("Mine/Cat/Good.zephrinpreset").existsAsFile());
    EXPECT_FALSE (userRoot().getChildFile ("Mine/Cat/Bomb.zephrinpreset").exists());
    EXPECT_EQ (juce::StringArray::fromLines (everythingBelow (userRoot().getChildFile ("Mine"))).size(), 2)
        << "no temporary file is left: " << everythingBelow (userRoot().getChildFile ("Mine"));

    // For a factory import the same bytes must fail as a whole: the good entry is not taken over,
    // the old folder stays and the staging folder beside the factory root is gone.
    EXPECT_FALSE (import (db, bytes, "Pack", true));
    EXPECT_TRUE (factoryFile.existsAsFile());
    EXPECT_FALSE (factoryRoot().getChildFile ("Pack/Cat/Good.zephrinpreset").exists());
    EXPECT_FALSE (factoryRoot().getSiblingFile ("Factory Presets Import").exists());
}

TEST_F (PresetImport, NamesThatMakeNoFolderAndArchivesWithoutPresetsWriteNothing)
{
    // This archive is good, so the first six cases can fail only because of their names. The one
    // below turns it round: the name is good, but no entry ends in the extension in small letters.
    const auto zip = zipOf ({ { "Cat/A.zephrinpreset", presetBytes ("A") } });
    const auto noPresets = zipOf ({ { "Cat/A.ZEPHRINPRESET", presetBytes ("A") }, { "readme.txt", presetBytes ("r") } });
    home().getChildFile ("scratch").deleteRecursively();

    struct Case
    {
        const char* name;
        const juce::MemoryBlock* zip;
        bool factory;
    };

    const Case cases[] = {
        { "", &zip, false }, { ".", &zip, false }, { "..", &zip, false },
        { "", &zip, true },  { ".", &zip, true },  { "..", &zip, true },
        { "Empty", &noPresets, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.name + "\"" + (c.factory ? " (factory)" : " (user)"));
        PresetDB db;
        writePreset (factoryRoot(), "Pack", "Cat", "Old");
        writePreset (userRoot(), "Mine", "Cat", "Mine");
        const auto before = everythingBelow (home().getParentDirectory());

        EXPECT_FALSE (import (db, *c.zip, c.name, c.factory));
        EXPECT_EQ (everythingBelow (home().getParentDirectory()), before);
        EXPECT_TRUE (collectionNames (db).isEmpty());
    }
}

TEST_F (PresetImport, AFactoryImportReplacesTheFolderAndRemovesByteIdenticalUserCopiesOnly)
{
    CapturingLogger log;
    PresetDB db;
    writePreset (factoryRoot(), "Pack", "Pads", "Gone");
    writePreset (factoryRoot(), "Pack", "Pads", "Air", "Old Air");
    const auto mine = writePreset (userRoot(), "Pack", "Own", "Mine");
    scan (db);
    ASSERT_TRUE (node (db, "Pack", "Pads", "Gone").isValid());

    const auto air = presetBytes ("Air"), keys = presetBytes ("Keys");
    auto differs = keys;
    // Flipping the lowest bit of the last byte keeps the size the same, so only a comparison of
    // the contents can tell this copy from the factory file.
    static_cast<char*> (differs.getData())[differs.getSize() - 1] ^= 1;

    // The user's copies: one the same as the new factory file, one a byte apart.
    const auto sameCopy = userRoot().getChildFile ("Pack/Pads/Air.zephrinpreset");
    const auto otherCopy = userRoot().getChildFile ("Pack/Keys/Keys.zephrinpreset");
    // Both copies are written after the pass, so the tree has not been told of them and the import
    // has to find them on the disk.
    ASSERT_TRUE (sameCopy.getParentDirectory().createDirectory() && sameCopy.replaceWithData (air.getData(), air.getSize()));
    ASSERT_TRUE (otherCopy.getParentDirectory().createDirectory() && otherCopy.replaceWithData (differs.getData(), differs.getSize()));

    ASSERT_TRUE (import (db, zipOf ({ { "Pads/Air.zephrinpreset", air }, { "Keys/Keys.zephrinpreset", keys } }), "Pack", true));

    struct Check
    {
        const char* what;
        bool holds;
    };

    const Check checks[] = {
        { "the old factory file went with its folder", ! factoryRoot().getChildFile ("Pack/Pads/Gone.zephrinpreset").exists() },
        { "the new factory files are in place", factoryRoot().getChildFile ("Pack/Keys/Keys.zephrinpreset").existsAsFile() },
        { "no staging folder is left", ! factoryRoot().getSiblingFile ("Factory Presets Import").exists() },
        { "the factory nodes left the tree", ! node (db, "Pack", "Pads", "Gone").isValid() },
        { "the byte-identical copy is removed", ! sameCopy.exists() },
        { "with the category folder it left empty", ! sameCopy.getParentDirectory().exists() },
        { "the copy a byte apart survives", otherCopy.existsAsFile() },
        { "a plain user preset survives", mine.existsAsFile() },
        { "the removal is logged", logged (log, "Removed redundant factory preset => " + sameCopy.getFullPathName()) },
        { "the extraction is logged", logged (log, "PresetDB::ImportCollection [factory] - Extracted to folder " + factoryRoot().getChildFile ("Pack").getFullPathName()) },
    };

    for (const auto& c : checks)
        EXPECT_TRUE (c.holds) << c.what;

    scan (db);
    EXPECT_TRUE ((bool) node (db, "Pack", "Pads", "Air")["isfactorypreset"]);
    EXPECT_FALSE ((bool) node (db, "Pack", "Keys", "Keys")["isfactorypreset"]) << "the user's differing copy shadows it";
}

namespace
{
/** Every file below a folder with its bytes, a line each. */
juce::String contentsBelow (const juce::File& folder)
{
    juce::StringArray found;

    // Listing the bytes shows a file that was replaced by another of the same size, which
    // everythingBelow would miss. Empty folders do not appear, as only files are walked.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        juce::MemoryBlock bytes;
        entry.getFile().loadFileAsData (bytes);
        found.add (entry.getFile().getFullPathName() + " " + juce::String::toHexString (bytes.getData(), (int) bytes.getSize(), 0));
    }

    found.sort (false);
    return found.joinIntoString ("\n");
}
}

// Run by the test below in a process of its own, whose files may grow only by the room it is given.
TEST_F (PresetImport, DISABLED_OntoAFillingDiskReplacesNothing)
{
    // GoogleTest skips names that begin with DISABLED_, so an ordinary run passes this test by;
    // PresetImportOnAFillingDisk starts it by name and hands down the room.
    const auto room = (rlim_t) ChildTestRun::roomHandedDown();
    PresetDB db;
    writePreset (factoryRoot(), "Pack", "Pads", "Air", "Old Air");
    writePreset (userRoot(), "Mine", "Pads", "Air", "Old Mine");
    scan (db);

    const auto air = presetBytes ("Air");
    // A preset that fits in the room would be imported normally and the test would prove nothing.
    ASSERT_GT (air.getSize(), (size_t) room);
    const auto factoryBefore = contentsBelow (factoryRoot()), userBefore = contentsBelow (userRoot().getChildFile ("Mine"));
    bool factoryImported = true, userImported = true;

    {
        const ScopedFullDisk disk (room);
        factoryImported = import (db, zipOf ({ { "Pads/Air.zephrinpreset", air } }), "Pack", true);
        userImported = import (db, zipOf ({ { "Pads/Air.zephrinpreset", air } }), "Mine", false);
    }

    EXPECT_FALSE (factoryImported);
    EXPECT_EQ (contentsBelow (factoryRoot()), factoryBefore) << "the factory folder is not replaced by cut files";
    EXPECT_FALSE (factoryRoot().getSiblingFile ("Factory Presets Import").exists());
    EXPECT_FALSE (userImported);
    EXPECT_EQ (contentsBelow (userRoot().getChildFile ("Mine")), userBefore) << "the user's preset of that name is whole";
}

class PresetImportOnAFillingDisk : public ::testing::TestWithParam<int>
{
};

TEST_P (PresetImportOnAFillingDisk, ReplacesNothing)
{
    const auto run = ChildTestRun::withRoom ("PresetImport.DISABLED_OntoAFillingDiskReplacesNothing", GetParam());
    EXPECT_TRUE (run.passed()) << run.output;
}

// No room at all, and room for the first bytes of each file only.
INSTANTIATE_TEST_SUITE_P (Cases, PresetImportOnAFillingDisk, ::testing::Values (0, 40), ChildTestRun::RoomName());

TEST_F (PresetImport, ImportingWhileTheScannerRunsStopsItAndItScansAgainAfterwards)
{
    CapturingLogger log;
    PresetDB db;

    // Three hundred presets give the scanner enough work to be still running when the import
    // begins, which the assertion on IsScanning checks. The folder is the number modulo 10, so
    // P299 lies in Cat9.
    for (int i = 0; i < 300; ++i)
        writePreset (userRoot(), "Big", "Cat" + juce::String (i % 10), "P" + juce::String (i));

    const auto zip = zipOf ({ { "Cat/A.zephrinpreset", presetBytes ("A") } });
    db.StartScanner();
    ASSERT_TRUE (db.IsScanning());
    ASSERT_TRUE (import (db, zip, "New", false));

    EXPECT_TRUE (logged (log, "PresetDB::ImportCollection thread was running - stopping stopped result:true"));
    EXPECT_TRUE (logged (log, "PresetDB::ImportCollection  - failed to unzip - but restarting thread"));
    // Nothing here asks for a pass, so this wait can end only if the import started the scanner
    // again.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return node (db, "New", "Cat", "A").isValid() && ! db.IsScanning(); }, 120000));

    scan (db);
    EXPECT_TRUE (node (db, "Big", "Cat9", "P299").isValid());
}

//==============================================================================
using FactoryRestore = PresetImport;

// One collection holds the three kinds a restore has to tell apart: a user's edit of a factory
// preset, a factory preset that was deleted, and a preset of the user's own.
TEST_F (FactoryRestore, DeletesTheUsersEditsAndBringsDeletedFactoryPresetsBack)
{
    CapturingLogger log;
    PresetDB db;
    writePreset (factoryRoot(), "Pack", "Pads", "Air");
    writePreset (factoryRoot(), "Pack", "Keys", "Rhodes");
    scan (db);
    // Read before the edit exists, so the last comparison shows that the id lasts through the edit
    // and the restore.
    const auto airId = node (db, "Pack", "Pads", "Air")["id"].toString();

    const auto edit = writePreset (userRoot(), "Pack", "Pads", "Air", "My Air");
    const auto own = writePreset (userRoot(), "Pack", "Pads", "Own");
    scan (db);
    ASSERT_EQ (node (db, "Pack", "Pads", "Air")["location"].toString(), edit.getFullPathName());

    TPresetStruct rhodes;
    ASSERT_TRUE (db.GetPresetByID (node (db, "Pack", "Keys", "Rhodes")["id"].toString(), rhodes));
    ASSERT_TRUE (db.DeletePreset (rhodes));
    ASSERT_TRUE ((bool) node (db, "Pack", "Keys", "Rhodes")["bFakeDeleted"]);

    db.RestoreCollectionFromFactory ("Pack", true);
    EXPECT_TRUE (logged (log, "PresetDB::RestoreCollectionFromFactory(Pack)"));
    scan (db);

    const auto air = node (db, "Pack", "Pads", "Air");

    struct Check
    {
        const char* what;
        bool holds;
    };

    const Check checks[] = {
        { "the user's edit is deleted", ! edit.exists() },
        { "the factory preset is listed again", air["location"].toString().startsWith (factoryRoot().getFullPathName()) },
        { "under its identity", air["id"].toString() == airId },
        { "the deleted factory preset is back", node (db, "Pack", "Keys", "Rhodes").isValid() && ! node (db, "Pack", "Keys", "Rhodes").hasProperty ("bFakeDeleted") },
        { "a plain user preset keeps its file", own.existsAsFile() },
        { "and its node", node (db, "Pack", "Pads", "Own").isValid() },
    };

    for (const auto& c : checks)
        EXPECT_TRUE (c.holds) << c.what;
}

// The user's edit lies over a factory preset, just what a restore would delete, so its survival
// shows that an unknown name touches no other collection.
TEST_F (FactoryRestore, AnUnknownCollectionChangesNothingAndTheScannerGoesOn)
{
    CapturingLogger log;
    PresetDB db;
    writePreset (factoryRoot(), "Pack", "Pads", "Air");
    const auto edit = writePreset (userRoot(), "Pack", "Pads", "Air", "Mine");
    scan (db);
    const auto before = everythingBelow (home().getParentDirectory());
    const int passes = db.PassesFinished();

    db.RequestRescan();
    db.RestoreCollectionFromFactory ("Nope", true);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return db.PassesFinished() > passes && ! db.IsScanning(); }, 120000))
        << "the restart asks for a new pass";
    EXPECT_EQ (everythingBelow (home().getParentDirectory()), before) << "once the run has saved";
    EXPECT_TRUE (edit.existsAsFile());
}

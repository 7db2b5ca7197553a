/*
 * Puts AtomicFileWriter through interrupted and failing saves in real child processes, since a
 * kill or a file-size limit would otherwise hit the test program itself. StalledSave forks a
 * writer that stops inside its contents callback, and writeInChildWithLimit forks one whose files
 * cannot grow past a limit; both report through a pipe, and the parent then inspects the folder on
 * disk. StartAfterKilledSave carries this to a whole start: writePresets lays out old files and
 * kills a save over one of them, and the test body checks what the started program made of it.
 */
#include "unit/InterfaceFixture.h"

#include "core/ZephrinConstants.h"
#include "store/Catalog.h"
#include "store/TCatItem.h"
#include "support/CaseName.h"
#include "support/ScopedFullDisk.h"
#include "ui/foundation/AtomicFileWriter.h"

#include <cerrno>
#include <cstring>
#include <functional>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// A file is replaced whole or not at all. A disk that fills at any point of the write keeps the
// old file and says why. A save killed before its rename keeps the old file and leaves a
// temporary, which the next start removes from each folder the writer serves; a temporary that a
// live writer holds, and anything not named as ours, stays.

namespace
{
juce::MemoryBlock textBytes (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// A missing or unreadable file gives an empty block, just as an empty file does, so a caller that
// compares two results must first make sure that there is something in them.
juce::MemoryBlock bytesIn (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** The names of the writer's temporaries directly in the folder. */
juce::StringArray temporariesIn (const juce::File& folder)
{
    juce::StringArray names;

    // Not recursive, and the pattern is wider than the names the clean-up accepts, so a temporary
    // with an unexpected name would show up here too.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".zt*", juce::File::findFiles))
        names.add (entry.getFile().getFileName());

    return names;
}

/** A save of the bytes over the file in a child process, through the production writer, whose
    contents stop once written and flushed: the child waits before the rename until killed. */
class StalledSave
{
public:
    StalledSave (const juce::File& target, const juce::MemoryBlock& bytes)
    {
        int fds[2];

        if (::pipe (fds) != 0)
            return;

        // The child works on its own copy of the process's memory, target and bytes included, so
        // the references it uses stay good after the constructor has returned in the parent.
        pid = ::fork();

        if (pid == 0)
        {
            ::close (fds[0]);

            // The callback runs while the temporary exists and before the rename. As it never
            // returns, the writer cannot get any further.
            AtomicFileWriter::write (target, [&bytes, out = fds[1]] (juce::OutputStream& stream)
            {
                const char written = stream.write (bytes.getData(), bytes.getSize()) ? 1 : 0;
                // SIGKILL throws away what is still buffered in the process, so without this flush
                // the temporary could be left empty or short.
                stream.flush();

                // The child leaves through _exit, here and below, so it runs none of the parent's
                // destructors, exit handlers or remaining tests.
                if (::write (out, &written, 1) != 1)
                    ::_exit (2);

                // pause returns after a signal handler has run, hence the loop.
                for (;;)
                    ::pause();

                return true;
            });

            ::_exit (1);
        }

        ::close (fds[1]);
        // The parent has closed its copy of the write end, so if the child dies early, a read
        // meets the end of the pipe instead of waiting for a byte that cannot come.
        readEnd = fds[0];
    }

    // Ends the child even when a failed ASSERT leaves the test early. After an explicit kill() pid
    // is 0, and the second call does nothing.
    ~StalledSave()
    {
        kill();

        if (readEnd >= 0)
            ::close (readEnd);
    }

    /** Whether the child has written its bytes and waits before the rename. */
    bool waitUntilWritten()
    {
        if (pid <= 0 || readEnd < 0)
            return false;

        pollfd ready { readEnd, POLLIN, 0 };
        int polled;

        // A wait interrupted by a signal starts again, with up to 60 seconds each time. A child
        // that died also wakes poll, and is told apart below by read returning 0.
        while ((polled = ::poll (&ready, 1, 60000)) < 0 && errno == EINTR) {}

        char written = 0;
        return polled == 1 && ::read (readEnd, &written, 1) == 1 && written == 1;
    }

    /** Kills the child with SIGKILL; whether that is what ended it. */
    bool kill()
    {
        // Guards the call below: a pid of 0 would send SIGKILL to the whole process group, and -1
        // to every process this one may signal.
        if (pid <= 0)
            return false;

        ::kill (pid, SIGKILL);
        int status = 0;

        // Before this wait is over the child may still be running and holding its temporary, so a
        // clean-up that follows depends on it. If waitpid fails, status stays 0 and the result is
        // false.
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}

        pid = 0;
        return WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL;
    }

private:
    pid_t pid = -1;
    int readEnd = -1;
};

//==============================================================================
class AtomicFileWriting : public TempFoldersTest
{
protected:
    juce::File folder() const  { return home().getChildFile ("files"); }
    juce::File target() const  { return folder().getChildFile ("kept.presetdb"); }

    void SetUp() override
    {
        TempFoldersTest::SetUp();
        ASSERT_TRUE (folder().createDirectory());
        ASSERT_TRUE (target().replaceWithText ("old contents"));
    }
};

TEST_F (AtomicFileWriting, ReplacesTheFileAndLeavesNoTemporary)
{
    ASSERT_TRUE (AtomicFileWriter::write (target(), "new", 3));

    EXPECT_EQ (target().loadFileAsString(), "new");
    EXPECT_TRUE (temporariesIn (folder()).isEmpty()) << temporariesIn (folder()).joinIntoString (" ");
}

TEST_F (AtomicFileWriting, RefusedContentsKeepTheOldFileAndLeaveNoTemporary)
{
    // Part of the contents is already written when the callback returns false, so refusing them
    // means removing the temporary as well as skipping the rename.
    EXPECT_FALSE (AtomicFileWriter::write (target(), [] (juce::OutputStream& out)
    {
        out.writeString ("half of it");
        return false;
    }));

    EXPECT_EQ (target().loadFileAsString(), "old contents");
    EXPECT_TRUE (temporariesIn (folder()).isEmpty()) << temporariesIn (folder()).joinIntoString (" ");
}

TEST_F (AtomicFileWriting, SaveKilledBeforeItsRenameKeepsTheOldFileAndTheCleanUpRemovesItsTemporary)
{
    StalledSave save (target(), textBytes ("new contents"));
    ASSERT_TRUE (save.waitUntilWritten());
    ASSERT_TRUE (save.kill());

    EXPECT_EQ (target().loadFileAsString(), "old contents");
    // The temporary is complete, yet the clean-up does not finish the save with it: it is removed
    // and the old contents stay.
    const auto left = temporariesIn (folder());
    ASSERT_EQ (left.size(), 1) << "the killed save leaves its temporary: " << left.joinIntoString (" ");
    EXPECT_EQ (folder().getChildFile (left[0]).loadFileAsString(), "new contents");

    EXPECT_EQ (AtomicFileWriter::removeStaleTemporaries (folder()), 1);
    EXPECT_TRUE (temporariesIn (folder()).isEmpty()) << temporariesIn (folder()).joinIntoString (" ");
    EXPECT_EQ (target().loadFileAsString(), "old contents");
}

TEST_F (AtomicFileWriting, CleanUpKeepsTheTemporaryOfAWriterInAnotherProcess)
{
    StalledSave save (target(), textBytes ("new contents"));
    ASSERT_TRUE (save.waitUntilWritten());

    // The writer is still alive here. The same call after the kill removes the file, so it is the
    // writer's end that makes the difference and not the name.
    EXPECT_EQ (AtomicFileWriter::removeStaleTemporaries (folder()), 0);
    EXPECT_EQ (temporariesIn (folder()).size(), 1);

    ASSERT_TRUE (save.kill());
    EXPECT_EQ (AtomicFileWriter::removeStaleTemporaries (folder()), 1);
}

TEST_F (AtomicFileWriting, CleanUpKeepsTheTemporaryOfAWriterInThisProcess)
{
    // Starts at -1, so a callback that never ran cannot pass for a clean-up that removed nothing.
    int removedMeanwhile = -1;

    ASSERT_TRUE (AtomicFileWriter::write (target(), [&] (juce::OutputStream& out)
    {
        // Called by the very process that is writing. A lock that shuts out just other processes
        // would not keep the temporary here.
        removedMeanwhile = AtomicFileWriter::removeStaleTemporaries (folder());
        return out.write ("new contents", 12);
    }));

    EXPECT_EQ (removedMeanwhile, 0);
    EXPECT_EQ (target().loadFileAsString(), "new contents");
}

//==============================================================================
/** What a writer in a child process reported: whether it wrote, and why not. */
struct ChildWrite
{
    bool written = false;
    juce::String why;
};

/** Runs the write in a child process whose files may grow to limit bytes only, as on a disk with
    that much room left; the child reports through a pipe, so the limit touches nothing of this
    process. */
ChildWrite writeInChildWithLimit (rlim_t limit, const std::function<juce::Result()>& write)
{
    int fds[2];

    if (::pipe (fds) != 0)
        return { false, "no pipe" };

    const auto pid = ::fork();

    if (pid == 0)
    {
        ::close (fds[0]);
        // Lives outside the inner scope, so the limit is lifted before the report is sent.
        juce::String report;

        {
            const ScopedFullDisk disk (limit);
            const auto result = write();
            // One digit for the outcome with the error text behind it, so even a failure without a
            // message is not an empty report.
            report = result.wasOk() ? "1" : "0" + result.getErrorMessage();
        }

        const auto* bytes = report.toRawUTF8();
        const auto size = std::strlen (bytes);
        ::_exit (::write (fds[1], bytes, size) == (ssize_t) size ? 0 : 2);
    }

    ::close (fds[1]);
    // Reads to the end of the pipe before waiting for the child. The other way round, a report
    // larger than the pipe's buffer would leave the two waiting for each other.
    juce::MemoryOutputStream reported;
    char buffer[256];

    for (;;)
    {
        const auto n = ::read (fds[0], buffer, sizeof (buffer));

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            break;

        reported.write (buffer, (size_t) n);
    }

    ::close (fds[0]);
    int status = 0;

    // Skipped when fork failed, since a pid of -1 would make waitpid wait for any child.
    while (pid > 0 && ::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}

    const auto text = reported.toString();

    // The child exits with 0 only if the whole report went into the pipe, so a message cut short
    // is not taken for the real one.
    if (pid <= 0 || ! WIFEXITED (status) || WEXITSTATUS (status) != 0 || text.isEmpty())
        return { false, "the child ended without a report" };

    return { text.startsWith ("1"), text.substring (1) };
}

juce::MemoryBlock patternBytes (size_t size)
{
    juce::MemoryBlock bytes (size);

    for (size_t i = 0; i < size; ++i)
        static_cast<char*> (bytes.getData())[i] = (char) ('a' + (int) (i % 26));

    return bytes;
}

/** A write of so many bytes onto a disk with so much room left for the file. */
struct FillCase
{
    const char* name;
    size_t size;
    rlim_t room;
    bool written;
};

void PrintTo (const FillCase& c, std::ostream* os)  { *os << c.name; }

class AtomicFileWritingOnAFillingDisk : public AtomicFileWriting,
                                        public ::testing::WithParamInterface<FillCase>
{
};

TEST_P (AtomicFileWritingOnAFillingDisk, KeepsTheOldFileUnlessTheNewOneIsWholeAndSaysWhy)
{
    const auto& c = GetParam();
    const auto bytes = patternBytes (c.size);

    // Uses replace, whose Result carries a reason; write in the tests above gives just a yes or
    // no.
    const auto single = writeInChildWithLimit (c.room, [&] { return AtomicFileWriter::replace (target(), bytes.getData(), bytes.getSize()); });

    EXPECT_EQ (single.written, c.written) << single.why;
    EXPECT_TRUE (temporariesIn (folder()).isEmpty()) << temporariesIn (folder()).joinIntoString (" ");

    if (c.written)
    {
        EXPECT_EQ (bytesIn (target()), bytes);
        return;
    }

    EXPECT_EQ (single.why, FILE_WRITE_TOO_LARGE);
    EXPECT_EQ (target().loadFileAsString(), "old contents");

    // Several files at once: the one that fits is not replaced either.
    const auto other = folder().getChildFile ("other.presetdb");
    ASSERT_TRUE (other.replaceWithText ("other's old"));
    // The small file comes first, so its new contents may already be whole when the large one
    // fails, and it must still keep its old text.
    const std::vector<AtomicFileWriter::Contents> both { { other, juce::MemoryBlock ("fits", 4) }, { target(), bytes } };

    // The limit holds for each file by itself. A room of 0 is raised to 4, enough for "fits" but
    // not for the 84 bytes, so the failure comes from the second file; a room of 40 stays 40.
    const auto all = writeInChildWithLimit (juce::jmax (c.room, (rlim_t) 4), [&] { return AtomicFileWriter::replaceAll (both); });

    EXPECT_FALSE (all.written);
    EXPECT_EQ (all.why, FILE_WRITE_TOO_LARGE);
    EXPECT_EQ (other.loadFileAsString(), "other's old");
    EXPECT_EQ (target().loadFileAsString(), "old contents");
    EXPECT_TRUE (temporariesIn (folder()).isEmpty()) << temporariesIn (folder()).joinIntoString (" ");
}

// The boundary is exact: 84 bytes are written with a room of 84 and refused with 83, and 100000
// bytes are refused with 99999.
INSTANTIATE_TEST_SUITE_P (Cases, AtomicFileWritingOnAFillingDisk, ::testing::Values (
    FillCase { "NoRoomAtAll", 84, 0, false },
    FillCase { "TheDiskFillsInTheLastFlush", 84, 40, false },
    FillCase { "OneByteShort", 84, 83, false },
    FillCase { "ALargeFileFillsHalfWay", 100000, 50000, false },
    FillCase { "ALargeFileOneByteShort", 100000, 99999, false },
    FillCase { "JustEnoughRoom", 84, 84, true }), CaseName());

/** A file in the folder and whether the clean-up takes it. */
struct NameCase
{
    const char* name;
    bool removed;
};

TEST_F (AtomicFileWriting, CleanUpTakesOnlyTheWritersOwnNames)
{
    // What passes is .zt followed by lower-case hex digits: sixteen are accepted, seventeen are
    // not, and neither is a g, a capital F or anything before or after.
    const NameCase cases[] = {
        { ".zt0123456789abcdef", true },   // as written now
        { ".zt1f", true },                 // as earlier writers named them
        { ".zt", false },
        { ".zt0123456789abcdef0", false },
        { ".ztg1", false },
        { ".zt1F", false },
        { ".ZT1f", false },
        { "zt1f", false },
        { ".zt1f.presetdb", false },
        { "a.zt1f", false },
        { "kept.presetdb", false },
    };

    // kept.presetdb is there already from SetUp and is left as it is.
    for (const auto& c : cases)
        if (! folder().getChildFile (c.name).existsAsFile())
            ASSERT_TRUE (folder().getChildFile (c.name).replaceWithText ("someone's")) << c.name;

    // Nothing but plain files directly in the folder: no folder, no link, nothing below.
    ASSERT_TRUE (folder().getChildFile (".zt2a").createDirectory());
    const auto precious = home().getChildFile ("precious.txt");
    ASSERT_TRUE (precious.replaceWithText ("precious"));
    // The link's name would match and it points outside the folder, so both deleting it and
    // following it would show in the checks below.
    ASSERT_EQ (::symlink (precious.getFullPathName().toRawUTF8(), folder().getChildFile (".zt3b").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (folder().getChildFile ("below").getChildFile (".zt4c").create());

    // Counts the two rows marked true. The folder, the link and the file further down have
    // matching names too and must not be included.
    EXPECT_EQ (AtomicFileWriter::removeStaleTemporaries (folder()), 2);

    for (const auto& c : cases)
        EXPECT_EQ (folder().getChildFile (c.name).existsAsFile(), ! c.removed) << c.name;

    EXPECT_TRUE (folder().getChildFile (".zt2a").isDirectory());
    EXPECT_TRUE (folder().getChildFile (".zt3b").isSymbolicLink());
    EXPECT_EQ (precious.loadFileAsString(), "precious");
    EXPECT_TRUE (folder().getChildFile ("below").getChildFile (".zt4c").existsAsFile());
}

//==============================================================================
/** The places a start reads, known before the first interface exists. */
struct Places
{
    juce::File presetRoot, catalogFile, cabinets, images;
};

/** One kind of file the writer serves: where it lies, what the killed save would have put there,
    and how the start shows that it read the old file. */
struct KilledSaveCase
{
    const char* name;
    std::function<juce::File (const Places&)> target;
    std::function<juce::MemoryBlock()> newBytes;

    /** Whether the start leaves the file byte for byte; the preset database rewrites its own. */
    bool keptByTheStart;

    /** Empty when the started program holds what the old file says, else what it lacks. */
    std::function<juce::String (PresetDB&, Catalog&)> readBack;
};

juce::ValueTree savedCabinet (const juce::String& name)
{
    juce::ValueTree product ("localProduct");
    product.setProperty ("data", juce::MemoryBlock ("cabinet", 7), nullptr);
    product.setProperty ("name", name, nullptr);
    product.setProperty ("productType", "cabinets", nullptr);
    return product;
}

juce::StringArray localProductNames (Catalog& catalog)
{
    // Held until the names have been copied out, so the items cannot be changed under the loop by
    // code that takes the same lock.
    const juce::ScopedLock sl (catalog.lock);
    juce::StringArray names;

    for (const auto& item : catalog.items)
        if (item.localProduct)
            names.add (item.name);

    return names;
}

// The new bytes of each entry differ from the old file that writePresets lays out. CachedImage
// reports nothing through readBack, so its check is the byte comparison in the test.
const KilledSaveCase killedSaveCases[] = {
    { "PresetIndex",
      [] (const Places& p) { return p.presetRoot.getChildFile ("Mine.presetdb"); },
      [] { return treeBytes (juce::ValueTree ("Collection", { { "Collection_ID", "new-index" }, { "Collection_Name", "Mine" } })); },
      false,
      [] (PresetDB& db, Catalog&) -> juce::String
      {
          // Spans the lookup and the use of the index, which holds good only while the collections
          // stay as they are.
          const juce::ScopedLock sl (db.getLock());
          // A missing collection gives a negative index and so an empty id, which ends as a
          // failure text and not as an access out of range.
          const int index = db.GetCollectionByName ("Mine");
          const auto id = index >= 0 ? db.collections.getReference (index).id : juce::String();
          return id == "old-index" ? juce::String() : "the collection's id from the old index, not '" + id + "'";
      } },

    { "Favourites",
      [] (const Places& p) { return p.presetRoot.getChildFile ("Favorites-And-Recents.xml"); },
      [] { return textBytes ("<Stuff><Favorites/></Stuff>"); },
      false,
      [] (PresetDB& db, Catalog&) -> juce::String
      {
          const auto xml = juce::XmlDocument::parse (juce::File (db.GetRootFolder()).getChildFile ("Favorites-And-Recents.xml"));
          return xml != nullptr && xml->hasTagName ("Stuff") ? juce::String() : "a readable favourites file";
      } },

    { "PresetFileSavedOver",
      [] (const Places& p) { return p.presetRoot.getChildFile ("Mine/Bass/Round.zephrinpreset"); },
      [] { return treeBytes (juce::ValueTree ("main", { { "presetName", "Changed" }, { "preset_File_Version", 1 } })); },
      true,
      [] (PresetDB& db, Catalog&) -> juce::String
      {
          const juce::ScopedLock sl (db.getLock());
          const int index = db.GetCollectionByName ("Mine");
          // A missing child gives an invalid ValueTree, whose properties read as empty, so a gap
          // anywhere in the path ends in the message below.
          const auto node = index >= 0 ? db.collections.getReference (index).presetTree.getChildWithName ("Bass").getChildWithName ("Round")
                                       : juce::ValueTree();
          return node["displayName"].toString() == "Round" ? juce::String() : "the preset listed under its old name";
      } },

    { "CatalogFile",
      [] (const Places& p) { return p.catalogFile; },
      [] { return textBytes ("a catalog that never got its name"); },
      true,
      [] (PresetDB&, Catalog& catalog) -> juce::String
      {
          TCatItem item;
          // The new bytes are no catalog at all, so finding this product shows that the old file
          // was read.
          return catalog.GetItemByID ("4321", item) >= 0 ? juce::String() : "the product of the old catalog file";
      } },

    { "SavedCabinet",
      [] (const Places& p) { return p.cabinets.getChildFile ("Old" + SAVED_CABINET_EXTENSION); },
      [] { return treeBytes (savedCabinet ("New")); },
      true,
      [] (PresetDB&, Catalog& catalog) -> juce::String
      {
          const auto names = localProductNames (catalog);
          // Exactly one name is wanted: a New beside the Old would mean that the temporary was
          // taken for a cabinet.
          return names == juce::StringArray ("Old") ? juce::String() : "only the old cabinet listed, not " + names.joinIntoString (", ");
      } },

    { "CachedImage",
      [] (const Places& p) { return p.images.getChildFile ("img-7.png"); },
      [] { return textBytes ("new picture"); },
      true,
      [] (PresetDB&, Catalog&) { return juce::String(); } },
};

class StartAfterKilledSave : public InterfaceTest,
                             public ::testing::WithParamInterface<KilledSaveCase>
{
protected:
    // Has to run before the program starts, because what it leaves on disk is what the start is
    // tested on.
    void writePresets() override
    {
        writePreset (userRoot(), "Mine", "Bass", "Round", "Round");

        // The index of an earlier run, which names the category folder the preset was saved in.
        juce::ValueTree index ("Collection", { { "Collection_ID", "old-index" }, { "Collection_Name", "Mine" } });
        juce::ValueTree presets ("Collection_PresetTree");
        presets.appendChild (juce::ValueTree ("Bass"), nullptr);
        index.appendChild (presets, nullptr);
        writeFile (userRoot().getChildFile ("Mine.presetdb"), treeBytes (index));
        writeFile (userRoot().getChildFile ("Favorites-And-Recents.xml"), textBytes ("<Stuff><RecentPresets/></Stuff>"));

        Places places;

        {
            Catalog earlier;
            TCatItem item;
            item.productID = "4321";
            item.name = "Old Module";
            item.productType = "modules";
            earlier.InsertItem (item);
            ASSERT_TRUE (earlier.WriteCatalog());

            // Asking a Catalog for the paths keeps the test in step with the program's own layout.
            // The object is gone before the save over its file begins.
            places = { userRoot(), juce::File (earlier.GetProductCatalogCacheFile (false)),
                       juce::File (earlier.GetLocalProductFolder ("cabinets", false)), earlier.GetImageFolder() };
        }

        writeFile (places.cabinets.getChildFile ("Old" + SAVED_CABINET_EXTENSION), treeBytes (savedCabinet ("Old")));
        writeFile (places.images.getChildFile ("img-7.png"), textBytes ("old picture"));

        target = GetParam().target (places);
        old = bytesIn (target);
        // Without this, a wrong path would give two empty blocks, and the comparisons with old
        // would hold for a file that does not exist.
        ASSERT_FALSE (old.isEmpty());

        StalledSave save (target, GetParam().newBytes());
        ASSERT_TRUE (save.waitUntilWritten());
        ASSERT_TRUE (save.kill());

        ASSERT_EQ (bytesIn (target), old) << "the old file is whole after the kill";
        // Shows that there is something to clean up; otherwise finding no temporary after the
        // start would prove nothing.
        ASSERT_EQ (temporariesIn (target.getParentDirectory()).size(), 1) << "the killed save left its temporary";
    }

    // Returns void because the ASSERT macros need that. A failure is recorded here, but the caller
    // carries on.
    static void writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    juce::File target;
    juce::MemoryBlock old;
};

TEST_P (StartAfterKilledSave, LeavesNoTemporaryAndReadsTheOldFile)
{
    const auto& c = GetParam();
    auto& catalog = *ZephrinWeb::getInstance()->catalog;

    EXPECT_TRUE (temporariesIn (target.getParentDirectory()).isEmpty()) << temporariesIn (target.getParentDirectory()).joinIntoString (" ");
    // Compared with an empty String rather than tested for emptiness, so a failure prints what the
    // program lacks.
    EXPECT_EQ (c.readBack (*db, catalog), juce::String());

    if (c.keptByTheStart)
        EXPECT_EQ (bytesIn (target), old) << "the old file is whole";
}

// The case names become part of the test names, where GoogleTest accepts just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (EachFolder, StartAfterKilledSave, ::testing::ValuesIn (killedSaveCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

/*
 * Exercises Catalog::SaveProduct by handing it in-memory downloads and then checking four things:
 * its return value, the item held by the catalog, the files on disk and the log. Nothing is
 * fetched from a network; whether a download came over https is just the last argument of the
 * call. The tests insert an item first, since SaveProduct is given only a product id and takes
 * type, checksum and name from the catalog. Small helpers build module files, zips and
 * deliberately awkward archives, and three parameterised suites run them through the rules for
 * trust, unpacking and file names. The last fixture does the same for preset packs and also asks a
 * PresetDB whether the collection arrived.
 */
#include "PresetDatabaseFixture.h"

#include "store/Catalog.h"
#include "store/ZephrinWeb.h"
#include "support/CapturingLogger.h"
#include "support/CaseName.h"
#include "support/ScopedFullDisk.h"
#include "support/TestFolders.h"
#include "support/ZipOf.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A finished download becomes an installed product only when it is the store's build: its bytes
// match the build's checksum, or without one they came over https. Module files, unpacked
// products and their archives are written beside and renamed into place, so a refused or failed
// install leaves what was installed before, and nothing lands outside the product's folders.

namespace
{
juce::MemoryBlock bytesOf (const juce::String& text)
{
    // The size is counted in UTF-8 bytes, not characters, and leaves out the terminating null.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String sha256Of (const juce::MemoryBlock& data)
{
    return juce::SHA256 (data).toHexString();
}

/** A module file: a binary value tree whose "info" child carries the build number. */
juce::MemoryBlock moduleFile (int build, const juce::String& filler = "x")
{
    // The filler lets two files share a build number yet differ in bytes or length, so a test can
    // tell them apart by content alone.
    juce::ValueTree module ("module");
    juce::ValueTree info ("info");
    info.setProperty ("buildNumber", build, nullptr);
    info.setProperty ("filler", filler, nullptr);
    module.appendChild (info, nullptr);
    juce::MemoryOutputStream out;
    module.writeToStream (out);
    return out.getMemoryBlock();
}

/** Marks the archive's entries as symbolic links in their central directory records, as a zip
    made on a Unix system from a link would. */
void markAsLinks (juce::MemoryBlock& zip)
{
    auto* bytes = static_cast<juce::uint8*> (zip.getData());

    // A central directory record has 46 fixed bytes, so this bound keeps the furthest write, at i
    // + 41, inside the block. Adding to i instead of subtracting from the size also keeps a block
    // shorter than 46 bytes from wrapping the unsigned arithmetic.
    for (size_t i = 0; i + 46 <= zip.getSize(); ++i)
    {
        if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2)
        {
            // This is the high byte of the "version made by" field, which tells a reader how to
            // interpret the external attributes. Without it the Unix mode written below need not
            // be taken as one.
            bytes[i + 4 + 1] = 3;                                  // made on Unix
            // Octal 0120000 is the Unix file type for a symbolic link and 0777 its permissions.
            // The mode belongs in the upper 16 bits, giving 0xA1FF0000, which the loop stores low
            // byte first as 00 00 FF A1.
            const juce::uint32 attributes = 0120777u << 16;

            for (int b = 0; b < 4; ++b)
                bytes[i + 38 + (size_t) b] = (juce::uint8) (attributes >> (8 * b));
        }
    }
}

/** An endless stream of zeros, so a huge archive entry costs no memory to make. */
struct Zeros : public juce::InputStream
{
    explicit Zeros (juce::int64 n) : total (n) {}
    juce::int64 getTotalLength() override  { return total; }
    bool isExhausted() override            { return pos >= total; }
    juce::int64 getPosition() override     { return pos; }
    bool setPosition (juce::int64 p) override { pos = p; return true; }

    int read (void* dest, int n) override
    {
        // Clamps to what is left: with total 10 and pos 8, a request for 4 yields 2. setPosition
        // accepts positions beyond the end, where this difference turns negative, so the uses
        // below raise it to 0.
        const auto count = (int) juce::jmin ((juce::int64) n, total - pos);
        std::memset (dest, 0, (size_t) juce::jmax (0, count));
        pos += juce::jmax (0, count);
        return juce::jmax (0, count);
    }

    juce::int64 total, pos = 0;
};

class CatalogInstall : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        // The catalog is made after the base fixture has set up and destroyed before the base
        // tears down, so it never outlives the temporary folders.
        catalog = std::make_unique<Catalog>();
    }

    void TearDown() override
    {
        catalog.reset();
        // Drops the shared instance after the catalog is gone, so that none carries over into the
        // next test.
        ZephrinWeb::deleteInstance();
        TempFoldersTest::TearDown();
    }

    void add (const juce::String& id, const juce::String& type, const juce::String& sha = {})
    {
        TCatItem item;
        item.productID = id;
        item.name = "Product " + id;
        item.productType = type;
        item.fullyQualifiedPackage = "zephrintest/SourceModule";
        item.bOwnedByUser = true;
        item.compatibleBuild = 4;
        // Starting from 0 makes an install visible, because a successful one moves this to the
        // build number while a refused one leaves it alone.
        item.revisionNumber = 0;
        // An empty checksum means the store gave none, and SaveProduct then has only its secure
        // argument to go by.
        item.buildSha256 = sha;
        catalog->InsertItem (item);
    }

    // Asks the catalog afresh on each call, so a test sees what SaveProduct recorded and not the
    // item it inserted earlier.
    TCatItem stored (const juce::String& id)
    {
        TCatItem item;
        catalog->GetItemByID (id, item);
        return item;
    }

    // The package "zephrintest/SourceModule" is expected as one flat file name, with the slash
    // turned into a dot.
    juce::File moduleTarget() const  { return catalog->moduleFolder.getChildFile ("zephrintest.SourceModule.module"); }
    juce::File downloads() const     { return juce::File (catalog->GetProductCacheFolder ("Downloads")); }

    /** Every file under the home folder, relative to it. */
    juce::StringArray filesUnderHome() const
    {
        juce::StringArray out;

        // Folders are listed as well as files, so a stray empty folder would also show up when two
        // listings are compared.
        for (const auto& entry : juce::RangedDirectoryIterator (home(), true, "*", juce::File::findFilesAndDirectories))
            out.add (entry.getFile().getRelativePathFrom (home()));

        // Directory iteration has no guaranteed order, so the list is sorted to make listings
        // comparable.
        out.sort (false);
        return out;
    }

    // Keeps JUCE initialised for the fixture's whole life. Being declared before the catalog, it
    // is also destroyed after it.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<Catalog> catalog;
};

//==============================================================================
struct TrustCase
{
    const char* name;
    bool giveHash;
    // Has no effect when giveHash is false.
    bool hashMatches;
    bool secure;
    bool installs;
    // Part of the expected refusal message; installing cases leave it empty because they check a
    // fixed line instead.
    const char* logged;
};

// GoogleTest picks this up to print a parameter by its name in failure messages instead of dumping
// its raw bytes.
void PrintTo (const TrustCase& c, std::ostream* os)  { *os << c.name; }

class CatalogInstallTrust : public CatalogInstall, public ::testing::WithParamInterface<TrustCase> {};

TEST_P (CatalogInstallTrust, OnlyTheStoresOwnBuildBecomesTheModuleFile)
{
    const auto& c = GetParam();
    const auto build = moduleFile (4);
    // Carries the same build number as the real build, so only the checksum can reveal the
    // difference.
    const auto other = moduleFile (4, "changed on the way");
    add ("7", "modules", c.giveHash ? sha256Of (c.hashMatches ? build : other) : juce::String());
    CapturingLogger log;

    // SaveProduct takes a pointer to a mutable block, so it gets a copy and the original stays
    // intact for the comparison below.
    auto data = build;
    EXPECT_EQ (catalog->SaveProduct ("7", &data, false, {}, c.secure), c.installs);

    const auto item = stored ("7");
    EXPECT_EQ (moduleTarget().existsAsFile(), c.installs);

    if (c.installs)
    {
        juce::MemoryBlock written;
        moduleTarget().loadFileAsData (written);
        EXPECT_EQ (written, build);
        EXPECT_EQ (item.filePath, moduleTarget().getFullPathName());
        // The file's own build number and the item's compatible build are both 4 here, so this
        // shows that the revision was recorded but not which of the two it came from.
        EXPECT_EQ (item.revisionNumber, 4);
        EXPECT_TRUE (log.lines().contains ("Saved Product 7 build in file = 4. Compatible build = 4. Latest build on server= 0"));
    }
    else
    {
        EXPECT_EQ (item.filePath, "");
        EXPECT_EQ (item.revisionNumber, 0);
        EXPECT_TRUE (log.lines().joinIntoString ("\n").contains (c.logged)) << log.lines().joinIntoString ("\n");
    }

    EXPECT_TRUE (juce::File (catalog->GetProductCatalogCacheFile (false)).existsAsFile()) << "the catalog file is written in every case";
}

// Six rows cover every meaningful combination: four with a checksum (matching or not, secure or
// not) and two without, where there is nothing to match. In the last row add receives an empty
// checksum and SaveProduct gets secure false, so the file must be absent, the path empty and the
// revision still 0.
INSTANTIATE_TEST_SUITE_P (Cases, CatalogInstallTrust, ::testing::Values (
    TrustCase { "matching checksum over plain http", true, true, false, true, "" },
    TrustCase { "matching checksum over https", true, true, true, true, "" },
    TrustCase { "wrong checksum over plain http", true, false, false, false, "its bytes differ from the store's checksum" },
    TrustCase { "wrong checksum over https", true, false, true, false, "its bytes differ from the store's checksum" },
    TrustCase { "no checksum over https", false, false, true, true, "" },
    TrustCase { "no checksum over plain http", false, false, false, false, "no checksum and not sent over https" }), CaseName());

//==============================================================================
TEST_F (CatalogInstall, ANewBuildReplacesTheModuleFileWholeAndAFailedWriteKeepsTheOldOne)
{
    const auto first = moduleFile (4), second = moduleFile (5, juce::String::repeatedString ("y", 5000));
    // With no checksum stored, secure delivery alone admits a download, which lets this test offer
    // two different builds for the same item.
    add ("7", "modules");

    auto data = first;
    ASSERT_TRUE (catalog->SaveProduct ("7", &data, false, {}, true));
    const auto acquired = stored ("7").acquiredDate;
    EXPECT_NE (acquired, juce::Time());

    {
        // The inner scope confines the write failure to this one call; the install at the end of
        // the test has to succeed again.
        ScopedFullDisk full;
        auto next = second;
        EXPECT_FALSE (catalog->SaveProduct ("7", &next, false, {}, true));
    }

    juce::MemoryBlock kept;
    moduleTarget().loadFileAsData (kept);
    EXPECT_EQ (kept, first) << "the installed build survives a full disk";
    // Counts every file in the folder, so a leftover temporary file would be noticed whatever its
    // name.
    EXPECT_EQ (moduleTarget().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1)
        << "no half-written file is left beside it";

    // The same build again leaves the date of acquisition alone.
    auto again = first;
    ASSERT_TRUE (catalog->SaveProduct ("7", &again, false, {}, true));
    EXPECT_EQ (stored ("7").acquiredDate, acquired);
}

//==============================================================================
struct ArchiveCase
{
    const char* name;
    const char* productType;
    // A function rather than a finished block, so the costly archives are built only when their
    // own test runs, not when the cases are registered.
    std::function<juce::MemoryBlock()> archive;
    bool installs;
    // An empty string skips the log check.
    const char* logged;
    juce::StringArray expectedFiles;   // under the product's folder, for other products
};

void PrintTo (const ArchiveCase& c, std::ostream* os)  { *os << c.name; }

class CatalogInstallArchive : public CatalogInstall, public ::testing::WithParamInterface<ArchiveCase> {};

TEST_P (CatalogInstallArchive, UnpacksOnlyPlainFilesInsideTheProductsFolderWithinTheCaps)
{
    const auto& c = GetParam();
    auto zip = c.archive();
    // The checksum is taken over the zip itself, so the download counts as the store's build even
    // though it is passed as not secure. A refusal must therefore come from the unpacking.
    add ("7", c.productType, sha256Of (zip));

    // An earlier install of an other product stays until the new one is whole.
    const auto folder = downloads().getChildFile ("7");
    folder.getChildFile ("old.txt").create();
    CapturingLogger log;

    // The third argument marks the data as an archive. The announced name must leave no trace: the
    // checks below expect a folder named after the id, or the module's usual file.
    EXPECT_EQ (catalog->SaveProduct ("7", &zip, true, "ignored.zip", false), c.installs);
    const auto logText = log.lines().joinIntoString ("\n");
    EXPECT_TRUE (juce::String (c.logged).isEmpty() || logText.contains (c.logged)) << logText;

    if (juce::String (c.productType) == "modules")
    {
        EXPECT_EQ (moduleTarget().existsAsFile(), c.installs);

        if (c.installs)
        {
            juce::MemoryBlock written;
            moduleTarget().loadFileAsData (written);
            EXPECT_EQ (written, moduleFile (4));
            // The entry is "build/SourceModule.module", yet it is expected directly in the Modules
            // folder, so the folder part of an entry's path is dropped.
            EXPECT_TRUE (juce::File (catalog->GetProductCacheFolder ("Modules")).getChildFile ("SourceModule.module").existsAsFile())
                << "the unpacked file stays in the cache";
        }
    }
    else
    {
        juce::StringArray files;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            files.add (entry.getFile().getRelativePathFrom (folder));

        files.sort (false);
        // The lists must be equal, so after a successful install old.txt has to be gone, and after
        // a refused one it has to be the only file. In the climbing case even the harmless
        // fine.txt must not appear.
        EXPECT_EQ (files, c.installs ? c.expectedFiles : juce::StringArray ("old.txt"));
        EXPECT_EQ (stored ("7").filePath, c.installs ? folder.getFullPathName() : juce::String());
    }

    EXPECT_FALSE (home().getChildFile (".bashrc").exists());
    EXPECT_FALSE (downloads().getChildFile ("escaped").exists());
    EXPECT_FALSE (downloads().getChildFile (".7.part").exists()) << "no unpacking folder is left";
}

// The module cases show that such an archive must hold exactly one ordinary entry. For other
// products a single bad entry refuses the whole archive.
INSTANTIATE_TEST_SUITE_P (Cases, CatalogInstallArchive, ::testing::Values (
    ArchiveCase { "a module archive of one entry", "modules",
                  [] { return zipOf ({ { "build/SourceModule.module", moduleFile (4) } }); }, true, "", {} },
    ArchiveCase { "a module archive of two entries", "modules",
                  [] { return zipOf ({ { "a.module", moduleFile (4) }, { "b.module", moduleFile (4) } }); },
                  false, "Bad zip file for product Product 7", {} },
    ArchiveCase { "a module archive whose entry is a link", "modules",
                  [] { auto z = zipOf ({ { "SourceModule.module", bytesOf ("/etc/passwd") } }); markAsLinks (z); return z; },
                  false, "Bad zip file for product Product 7", {} },
    ArchiveCase { "a module archive that is no archive", "modules",
                  [] { return bytesOf ("not a zip at all"); }, false, "Bad zip file for product Product 7", {} },
    ArchiveCase { "a product of two entries and a folder", "software",
                  [] { return zipOf ({ { "docs/read me.txt", bytesOf ("hello") }, { "tool.bin", bytesOf ("bin") } }); },
                  true, "Wrote product file to ", { "docs/read me.txt", "tool.bin" } },
    ArchiveCase { "a product entry climbing out of the folder", "software",
                  [] { return zipOf ({ { "fine.txt", bytesOf ("ok") }, { "../escaped/x.txt", bytesOf ("no") } }); },
                  false, "Failed to unzip product to : ", {} },
    ArchiveCase { "a product entry aiming at the home folder", "software",
                  [] { return zipOf ({ { "../../../.bashrc", bytesOf ("rm -rf ~") } }); },
                  false, "Failed to unzip product to : ", {} },
    ArchiveCase { "a product entry that is a link", "software",
                  [] { auto z = zipOf ({ { "link", bytesOf ("/etc") } }); markAsLinks (z); return z; },
                  false, "Failed to unzip product to : ", {} },
    ArchiveCase { "a product whose entry unpacks past the cap", "software",
                  []
                  {
                      juce::ZipFile::Builder builder;
                      // One byte over the cap is the smallest size that must be refused. The
                      // builder takes ownership of the stream, and zeros shrink to very little
                      // even at the fastest compression level.
                      builder.addEntry (new Zeros (Catalog::kMaxArchiveBytes + 1), 1, "zeros.bin", juce::Time (2026, 0, 1, 0, 0));
                      juce::MemoryOutputStream out;
                      builder.writeToStream (out, nullptr);
                      return out.getMemoryBlock();
                  },
                  false, "Failed to unzip product to : ", {} },
    ArchiveCase { "a product of 100,000 entries", "software",
                  []
                  {
                      juce::ZipFile::Builder builder;

                      for (int i = 0; i < 100000; ++i)
                          builder.addEntry (new juce::MemoryInputStream (nullptr, 0, false), 0, "e" + juce::String (i), juce::Time (2026, 0, 1, 0, 0));

                      juce::MemoryOutputStream out;
                      builder.writeToStream (out, nullptr);
                      return out.getMemoryBlock();
                  },
                  false, "Failed to unzip product to : ", {} }), CaseName());

//==============================================================================
struct NameCase
{
    const char* name;
    const char* fileName;
    // The name expected inside the product's folder, which is the product id whenever the
    // announced name is not usable.
    const char* installedAs;
};

void PrintTo (const NameCase& c, std::ostream* os)  { *os << c.name; }

class CatalogInstallFileName : public CatalogInstall, public ::testing::WithParamInterface<NameCase> {};

TEST_P (CatalogInstallFileName, AnAnnouncedNameIsUsedOnlyAsALegalLastSegment)
{
    const auto& c = GetParam();
    auto data = bytesOf ("payload");
    // A matching checksum lets the payload in without https, so the file name is the only thing
    // that varies between cases.
    add ("7", "software", sha256Of (data));

    ASSERT_TRUE (catalog->SaveProduct ("7", &data, false, c.fileName, false));

    const auto expected = downloads().getChildFile ("7").getChildFile (c.installedAs);
    EXPECT_TRUE (expected.existsAsFile());
    EXPECT_EQ (stored ("7").filePath, expected.getFullPathName());
    // Exactly one child, so the payload was not also stored under a second name and no temporary
    // file remains.
    EXPECT_EQ (downloads().getChildFile ("7").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_FALSE (home().getChildFile (".bashrc").exists());
}

// An unusable name is replaced as a whole, not trimmed: "../../.bashrc" installs as "7", not as
// ".bashrc". The backslash row expects the same on systems where a backslash does not separate
// folders.
INSTANTIATE_TEST_SUITE_P (Cases, CatalogInstallFileName, ::testing::Values (
    NameCase { "a plain name", "tool-1.2.bin", "tool-1.2.bin" },
    NameCase { "no name", "", "7" },
    NameCase { "a climbing path", "../../.bashrc", "7" },
    NameCase { "the parent folder", "..", "7" },
    NameCase { "the folder itself", ".", "7" },
    NameCase { "a backslash path", "..\\..\\x", "7" }), CaseName());

//==============================================================================
TEST_F (CatalogInstall, IdsThatAreNoStoreIdsInstallNothingAndDeleteNothing)
{
    const auto cache = juce::File (catalog->GetProductCacheFolder ({}));
    // Gives the cache something to lose: if an id like ".." were used as a folder name under
    // Downloads, replacing that folder would reach this file.
    cache.getChildFile ("Images/keep.png").create();
    // "7a" and "7/../.." begin with a valid number, so they would slip through a check that only
    // parsed the leading digits.
    const juce::StringArray ids { "..", "../../x", "", "7/../..", "7a" };

    // A catalog file is outside input: it may hold such ids.
    for (auto id : ids)
        add (id, "software");

    // Taken after the items are inserted, so the comparison covers only what the SaveProduct calls
    // do.
    const auto before = filesUnderHome();

    for (auto id : ids)
    {
        auto data = bytesOf ("payload");
        // The last argument is true and the items have no checksum, so the trust rule would accept
        // these bytes and the id is the only reason left to refuse.
        EXPECT_FALSE (catalog->SaveProduct (id, &data, false, "x", true)) << id;
    }

    EXPECT_EQ (filesUnderHome(), before) << "not even the catalog file was written";
}
} // namespace

namespace
{
// A purchased preset pack becomes a factory collection that the preset database finds by the
// product's name; a pack whose name makes no folder installs nothing.
class CatalogPresetPack : public PresetDatabaseTest
{
protected:
    juce::MemoryBlock packOf (const juce::String& presetName)
    {
        // The preset is written to a scratch folder first, so the pack holds a file made by the
        // fixture's own writer and not invented bytes.
        const auto file = writePreset (home().getChildFile ("scratch"), "c", "c", presetName);
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return zipOf ({ { "Pads/" + presetName + ".zephrinpreset", bytes } });
    }

    TCatItem pack (Catalog& catalog, const juce::String& id, const juce::String& name, const juce::MemoryBlock& zip)
    {
        TCatItem item;
        item.productID = id;
        item.name = name;
        item.productType = "presets";
        item.bOwnedByUser = true;
        item.compatibleBuild = 3;
        item.buildSha256 = sha256Of (zip);
        catalog.InsertItem (item);
        // Returns the item as inserted, before any install, so a caller can ask whether it still
        // needs downloading.
        return item;
    }
};

TEST_F (CatalogPresetPack, APackIsFoundByItsNameAfterwardsAndIsNotFetchedAgain)
{
    // The database is not handed to the catalog, yet it must know the new collection straight
    // after SaveProduct returns, without being reopened.
    PresetDB db;
    Catalog catalog;
    auto zip = packOf ("Air");
    auto item = pack (catalog, "12", "Warm Pads", zip);
    EXPECT_TRUE (catalog.NeedsToDownload (item, false, false));

    ASSERT_TRUE (catalog.SaveProduct ("12", &zip, true, {}, false));

    const auto index = db.GetCollectionByName ("Warm Pads");
    // A negative index means that no collection has this name.
    ASSERT_GE (index, 0);
    TCatItem installed;
    catalog.GetItemByID ("12", installed);
    // This is the item's compatibleBuild. Recording it is what should turn the answer of
    // NeedsToDownload from true, before the install, to false at the end.
    EXPECT_EQ (installed.revisionNumber, 3);
    EXPECT_TRUE (installed.filePath.endsWith ("Warm Pads")) << installed.filePath;
    EXPECT_TRUE (factoryRoot().getChildFile ("Warm Pads/Pads/Air.zephrinpreset").existsAsFile());
    EXPECT_FALSE (catalog.NeedsToDownload (installed, false, false));
}

TEST_F (CatalogPresetPack, APackNamedAfterTheParentFolderInstallsNothing)
{
    PresetDB db;
    Catalog catalog;
    auto zip = packOf ("Air");
    pack (catalog, "12", "..", zip);
    // Counted after the pack is built and inserted, so any later difference is down to
    // SaveProduct.
    const auto before = factoryRoot().findChildFiles (juce::File::findFilesAndDirectories, true).size();

    EXPECT_FALSE (catalog.SaveProduct ("12", &zip, true, {}, false));

    EXPECT_LT (db.GetCollectionByName (".."), 0);
    EXPECT_EQ (factoryRoot().findChildFiles (juce::File::findFilesAndDirectories, true).size(), before);
    // Joined to the factory root, ".." would lead to its parent, and the entry
    // "Pads/Air.zephrinpreset" would then create this folder there.
    EXPECT_FALSE (factoryRoot().getParentDirectory().getChildFile ("Pads").exists());
    TCatItem item;
    catalog.GetItemByID ("12", item);
    // Still 0, so the refused pack is not recorded as installed.
    EXPECT_EQ (item.revisionNumber, 0);
}
} // namespace

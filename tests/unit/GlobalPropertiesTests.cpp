/*
 * Exercises the shared property store from key lookup to its two XML files on disk. The fixture
 * gives each test a store with one user, and tests then reach it through its module property
 * calls, its public tables and its lock. Persistence is checked by inspecting raw bytes, by
 * passing values to and from a second process, and by reading a damaged file or writing to a full
 * disk. The last test runs module, maker and file-writing work at the same time.
 */
#include "settings/GlobalProperties.h"
#include "support/ScopedFullDisk.h"
#include "support/TestFolders.h"
#include "unit/SettingsProbe.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Holds one use of the store for each test. The store pointer is borrowed from the static
// instance, so a test that destroys the store must fetch it again before using it.
class GlobalPropertiesTest : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        GlobalProperties::AddInstance();
        store = GlobalProperties::mGlobInstance;
    }

    void TearDown() override
    {
        // A test may have added users or already released the last one, so this releases until the
        // instance is gone. Otherwise its properties would carry over into the next test.
        while (GlobalProperties::mGlobInstance != nullptr)
            GlobalProperties::DestroyInstance();

        TempFoldersTest::TearDown();
    }

    juce::File folder() const  { return home().getChildFile (".config/Zephrin/Settings"); }

    GlobalProperties* store = nullptr;
};
}

//==============================================================================
TEST_F (GlobalPropertiesTest, KeysIgnoreCaseAndKeepTheirFirstForm)
{
    store->SetModuleGlobalProperty ("mod.alpha", "gain", "5");

    // Both parts of the key are looked up without regard to case, and a property that was never
    // set reads as an empty string.
    EXPECT_EQ (store->GetModuleGlobalProperty ("MOD.ALPHA", "GAIN"), "5");
    EXPECT_EQ (store->GetModuleGlobalProperty ("mod.alpha", "level"), "");

    // Differs from the first call only in case, so it must overwrite that entry instead of adding
    // another.
    store->SetModuleGlobalProperty ("Mod.Alpha", "Gain", "6");
    store->SetModuleGlobalProperty ("mod.beta", "gain", "1");

    // The stored key joins module and property with a hyphen, and keeps the spelling of the first
    // write even though the value is now 6.
    EXPECT_EQ (store->moduleProperties.getAllKeys(), juce::StringArray ({ "mod.alpha-gain", "mod.beta-gain" }));
    EXPECT_EQ (store->GetModuleGlobalProperty ("mod.alpha", "gain"), "6");
}

TEST_F (GlobalPropertiesTest, OnlyTheLastUserDeletesTheStore)
{
    store->SetModuleGlobalProperty ("mod.alpha", "gain", "5");

    // SetUp already holds one use, so this makes two, and the same store with its contents must
    // remain.
    GlobalProperties::AddInstance();
    EXPECT_EQ (GlobalProperties::mGlobInstance, store);
    EXPECT_EQ (store->userCount, 2);
    EXPECT_EQ (store->GetModuleGlobalProperty ("mod.alpha", "gain"), "5");

    GlobalProperties::DestroyInstance();
    EXPECT_EQ (GlobalProperties::mGlobInstance, store);
    EXPECT_EQ (store->userCount, 1);

    // Releases the last use and deletes the store. From here the store member dangles, so only the
    // static pointer is examined.
    GlobalProperties::DestroyInstance();
    EXPECT_EQ (GlobalProperties::mGlobInstance, nullptr);

    // Leaving a store that is gone changes nothing.
    GlobalProperties::DestroyInstance();
    EXPECT_EQ (GlobalProperties::mGlobInstance, nullptr);

    // Leaving never writes: the owner of the files does that.
    EXPECT_FALSE (folder().getChildFile ("module-properties.xml").exists());
}

TEST_F (GlobalPropertiesTest, FilesHoldOneTreeElementEndedByAZeroByte)
{
    // Only the manufacturer table is filled, so a single write shows both the filled and the empty
    // form of a file.
    store->manufacturerProperties.set ("ravodi-theme", "dark");
    store->manufacturerProperties.set ("ravodi-size", "2");
    store->WriteProperties();

    juce::MemoryBlock moduleBytes, makerBytes;
    ASSERT_TRUE (folder().getChildFile ("module-properties.xml").loadFileAsData (moduleBytes));
    ASSERT_TRUE (folder().getChildFile ("manufacturer-properties.xml").loadFileAsData (makerBytes));

    for (auto* bytes : { &moduleBytes, &makerBytes })
    {
        // Fatal, because the lines below index and measure with size - 1, which would wrap for an
        // empty file.
        ASSERT_GT (bytes->getSize(), 1u);
        EXPECT_EQ ((*bytes)[bytes->getSize() - 1], 0);
        // Leaves the closing zero out of the text. The parsing further down passes no length and
        // relies on that same zero to end the string.
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes->getData()), (int) bytes->getSize() - 1);
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    }

    // An empty table: the count alone.
    const auto modules = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (moduleBytes.getData())));
    ASSERT_NE (modules, nullptr);
    EXPECT_TRUE (modules->hasTagName ("tree"));
    ASSERT_EQ (modules->getNumAttributes(), 1);
    EXPECT_EQ (modules->getAttributeName (0), "propertiesForModulesCount");
    EXPECT_EQ (modules->getAttributeValue (0), "0");

    const auto makers = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (makerBytes.getData())));
    ASSERT_NE (makers, nullptr);

    const juce::StringArray expectedNames { "propertiesForManufacturerCount",
                                            "PropManufacturerKeys0", "PropManufacturerValues0",
                                            "PropManufacturerKeys1", "PropManufacturerValues1" };
    const juce::StringArray expectedValues { "2", "ravodi-theme", "dark", "ravodi-size", "2" };
    juce::StringArray names, values;

    // Attributes are collected by position, so the comparison also fixes their order: the count
    // first, then key and value pairs numbered from 0 in the order they were set.
    for (int i = 0; i < makers->getNumAttributes(); ++i)
    {
        names.add (makers->getAttributeName (i));
        values.add (makers->getAttributeValue (i));
    }

    EXPECT_EQ (names, expectedNames);
    EXPECT_EQ (values, expectedValues);
}

TEST_F (GlobalPropertiesTest, ASecondProcessReadsBothFilesBackUnchanged)
{
    // Mixes markup characters, both kinds of quote, a two-byte UTF-8 letter, a line break and a
    // tab. An XML parser turns raw line breaks and tabs in attributes into spaces, so they only
    // survive if written as character references.
    const juce::String tricky (juce::CharPointer_UTF8 ("a < b && \"c\" 'd' > e \xc3\xa9\r\nnext line\ttab"));

    store->SetModuleGlobalProperty ("mod.alpha", "gain", tricky);
    store->SetModuleGlobalProperty ("mod.beta", "mode", "poly");
    store->manufacturerProperties.set ("Ravodi-Theme", tricky + "!");
    store->WriteProperties();

    // Starts as a failure value, so the check below can't pass unless the probe run sets it to 0.
    int exitCode = -1;
    const auto output = runProbe ({ "globals-read", "MOD.ALPHA", "GAIN", "ravodi-theme" }, exitCode);
    ASSERT_EQ (exitCode, 0);

    // Each value arrives as a JSON string on a line of its own. The line break inside the value is
    // therefore escaped, and exactly two lines are expected.
    const auto lines = juce::StringArray::fromLines (output.trim());
    ASSERT_EQ (lines.size(), 2) << output;
    EXPECT_EQ (juce::JSON::fromString (lines[0]).toString(), tricky);
    EXPECT_EQ (juce::JSON::fromString (lines[1]).toString(), tricky + "!");

    // And what the second process writes, this one reads.
    runProbe ({ "globals-write", "mod.gamma", "level", "7 & up", "ravodi-accent", "<teal>" }, exitCode);
    ASSERT_EQ (exitCode, 0);

    // The single use is released, so the store is deleted and a new one starts. This way the
    // values below come from the files and not from this process's memory.
    GlobalProperties::DestroyInstance();
    GlobalProperties::AddInstance();
    store = GlobalProperties::mGlobInstance;
    store->ReadProperties();

    EXPECT_EQ (store->GetModuleGlobalProperty ("mod.gamma", "level"), "7 & up");
    // The values written before the second process ran must still be there, so its write has to
    // keep entries it did not set itself.
    EXPECT_EQ (store->GetModuleGlobalProperty ("mod.alpha", "gain"), tricky);
    EXPECT_EQ (store->manufacturerProperties.getValue ("ravodi-accent", {}), "<teal>");
    EXPECT_EQ (store->manufacturerProperties.getValue ("ravodi-theme", {}), tricky + "!");
}

TEST_F (GlobalPropertiesTest, ADamagedCountReadsOnlyWhatIsThere)
{
    // Nothing has been written in this test yet, so the folder is created before the file is
    // placed in it.
    folder().createDirectory();
    // The count claims two billion pairs but only pair 0 is present. Reading must end with that
    // one entry, without making up empty ones. The text also has no closing zero byte, so the
    // reader has to accept a file without it.
    const juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<tree propertiesForModulesCount=\"2000000000\" PropModulesKeys0=\"mod.alpha-gain\" "
                             "PropModulesValues0=\"5\"/>");
    ASSERT_TRUE (folder().getChildFile ("module-properties.xml").replaceWithText (text));

    store->ReadProperties();

    EXPECT_EQ (store->moduleProperties.size(), 1);
    EXPECT_EQ (store->GetModuleGlobalProperty ("mod.alpha", "gain"), "5");
}

TEST_F (GlobalPropertiesTest, FailedWriteLeavesThePreviousFiles)
{
    store->SetModuleGlobalProperty ("mod.alpha", "gain", "5");
    store->manufacturerProperties.set ("ravodi-theme", "dark");
    store->WriteProperties();

    const auto moduleFile = folder().getChildFile ("module-properties.xml");
    const auto makerFile = folder().getChildFile ("manufacturer-properties.xml");
    // Taken after a successful write, as the state both files must still have once the next write
    // fails.
    const auto moduleBefore = moduleFile.loadFileAsString();
    const auto makerBefore = makerFile.loadFileAsString();

    // The new value is far longer than the old one, so a partly or wholly replaced file would not
    // match the saved text.
    store->SetModuleGlobalProperty ("mod.alpha", "gain", juce::String::repeatedString ("9", 5000));
    store->manufacturerProperties.set ("ravodi-theme", "light");

    {
        // The full disk lasts only for this block, so the reads below happen under normal
        // conditions.
        ScopedFullDisk fullDisk;
        store->WriteProperties();
    }

    EXPECT_EQ (moduleFile.loadFileAsString(), moduleBefore);
    EXPECT_EQ (makerFile.loadFileAsString(), makerBefore);
    // Just the two property files may remain; a temporary file left behind by the failed write
    // would raise the count.
    EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, false).size(), 2);
}

TEST_F (GlobalPropertiesTest, ModuleAndMakerThreadsShareTheStoreSafely)
{
    constexpr int threads = 8, rounds = 400;
    // Mismatches are counted across all the workers and asserted once, after they have joined.
    std::atomic<int> wrongReads { 0 };
    std::vector<std::thread> workers;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([this, t, &wrongReads]
        {
            // Each worker has a module id of its own, so no other thread changes its count and it
            // can expect to read back exactly what it just wrote. The "shared" entry is the one
            // they all compete for.
            const auto id = "mod.t" + juce::String (t);

            for (int i = 0; i < rounds; ++i)
            {
                store->SetModuleGlobalProperty (id, "count", juce::String (i));
                store->SetModuleGlobalProperty ("shared", "last", id);

                if (store->GetModuleGlobalProperty (id.toUpperCase(), "COUNT") != juce::String (i))
                    ++wrongReads;

                // The maker natives work on their table directly under the same lock.
                const juce::ScopedLock sl (store->lock);
                store->manufacturerProperties.set ("maker" + juce::String (t) + "-round", juce::String (i));
            }
        });

    // The message thread writes the files meanwhile.
    workers.emplace_back ([this]
    {
        // These writes overlap with the workers' changes, so saving has to cope with tables that
        // are being modified.
        for (int i = 0; i < 20; ++i)
            store->WriteProperties();
    });

    // Every thread uses the fixture's store and the workers also use the local counter, so all
    // must finish before the results are read or the test returns.
    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ (wrongReads, 0);
    // One entry for each of the 8 workers plus the shared one makes 9; a lost or duplicated key
    // would change that.
    EXPECT_EQ (store->moduleProperties.size(), threads + 1);

    for (int t = 0; t < threads; ++t)
    {
        // The rounds run from 0 to 399, so the last value left in both tables is 399 for each
        // worker.
        EXPECT_EQ (store->GetModuleGlobalProperty ("mod.t" + juce::String (t), "count"), juce::String (rounds - 1));
        EXPECT_EQ (store->manufacturerProperties.getValue ("maker" + juce::String (t) + "-round", {}), juce::String (rounds - 1));
    }
}

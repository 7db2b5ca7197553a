/*
 * Checks the shared resource registry: adding from files, finding by id, counting uses, unloading,
 * and the record a resource is saved to and read from. A successful add, or a find that passes
 * true, takes one use; an unload gives one back, and the entry goes when none is left. The calls
 * are static and work on one instance, so the fixture deletes it after each test to keep counts
 * from carrying over. A random sequence is also compared step by step with a plain map of expected
 * counts.
 */
#include "FoundationTestSupport.h"
#include "support/TestFolders.h"

#include <map>

using namespace foundation_test;

namespace
{
class ResourceManagerTest : public TempFoldersTest
{
protected:
    void TearDown() override
    {
        ResourceManager::deleteInstance();
        TempFoldersTest::TearDown();
    }

    juce::File writeFile (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        auto file = home().getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }
};
}

TEST_F (ResourceManagerTest, ThirdUnloadDestroysResourceTakenOnceByAddAndTwiceByFind)
{
    const auto id = idOf (0x42);
    const auto file = writeFile ("knob.png", makePng (juce::Colours::red));

    // The weak reference takes no use of its own and turns null when the object is destroyed, so
    // it can watch the lifetime without prolonging it.
    juce::WeakReference<ZephResource> resource = ResourceManager::AddResource (file.getFullPathName(), id);
    ASSERT_NE (resource.get(), nullptr);
    // The add took one use and the two finds take one each, making three; the unloads then leave
    // 2, 1 and 0.
    ResourceManager::FindResource (id, true);
    ResourceManager::FindResource (id, true);

    // After each unload: the count left, and whether the resource still exists.
    const struct { int count; bool alive; } expected[] { { 2, true }, { 1, true }, { 0, false } };

    for (size_t step = 0; step < std::size (expected); ++step)
    {
        ResourceManager::UnloadResource (id);
        EXPECT_EQ (countOf (id), expected[step].count) << "after unload " << step + 1;
        EXPECT_EQ (resource.get() != nullptr, expected[step].alive) << "after unload " << step + 1;
    }
}

TEST_F (ResourceManagerTest, IdsWithAndWithoutDashesNameTheSameResource)
{
    const juce::Uuid id ("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

    // Three spellings of one id: plain hex, dashed, and dashed upper case in braces. All must
    // parse to the same value.
    for (const juce::String& written : { id.toString(), id.toDashedString(), "{" + id.toDashedString().toUpperCase() + "}" })
    {
        juce::ValueTree record ("resource");
        record.setProperty ("id", written, nullptr);
        record.setProperty ("type", 1, nullptr);
        record.setProperty ("data", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);

        juce::ReferenceCountedObjectPtr<ZephResource> resource (new ZephResource (record));
        EXPECT_EQ (resource->id, id) << written;
        EXPECT_EQ (resource->type, 1) << written;
        EXPECT_EQ (resource->data, juce::MemoryBlock ("abc", 3)) << written;
    }

    // Stores under an id parsed from the dashed form and looks it up with one parsed from the
    // plain form, so the registry is covered as well as the record reader.
    insertResource (juce::Uuid (id.toDashedString()), 1, {});
    EXPECT_NE (ResourceManager::FindResource (juce::Uuid (id.toString()), false), nullptr);
}

TEST_F (ResourceManagerTest, RecordWithoutIdYieldsEmptyResource)
{
    juce::ValueTree record ("resource");
    record.setProperty ("id", "", nullptr);
    // Type and data are present in the record, so the zero type and empty data below show that the
    // constructor dropped them.
    record.setProperty ("type", 1, nullptr);
    record.setProperty ("data", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);

    juce::ReferenceCountedObjectPtr<ZephResource> resource (new ZephResource (record));
    EXPECT_TRUE (resource->id.isNull());
    EXPECT_EQ (resource->type, 0);
    EXPECT_EQ (resource->data.getSize(), 0u);
}

TEST_F (ResourceManagerTest, SavedRecordReadsBackAsTheSameResource)
{
    // This object lives on the stack, so no ReferenceCountedObjectPtr may hold it: releasing the
    // last reference would delete it.
    ZephResource original;
    original.id = juce::Uuid ("00ff00ff00ff00ff00ff00ff00ff00ff");
    original.type = 4;
    // The explicit length matters because the data begins with a zero byte, where a C string would
    // end.
    original.data = juce::MemoryBlock ("\0\1\2\3", 4);

    juce::ValueTree record ("resource");
    original.Save (record);

    EXPECT_EQ (record["id"].toString(), "00ff00ff00ff00ff00ff00ff00ff00ff");
    juce::ReferenceCountedObjectPtr<ZephResource> copy (new ZephResource (record));
    EXPECT_EQ (copy->id, original.id);
    EXPECT_EQ (copy->type, 4);
    EXPECT_EQ (copy->data, original.data);
}

TEST_F (ResourceManagerTest, AddResourceAcceptsOnlyItsExtensionsInAnyCase)
{
    // Only the file name's last extension counts: "archive.tar.png" passes, "a.png.txt" does not,
    // and the dot in a folder's name gives "file" no extension.
    const struct { const char* name; bool accepted; } cases[] {
        { "a.svg", true }, { "a.png", true }, { "a.jpg", true }, { "a.gif", true }, { "a.bmp", true },
        { "a.PNG", true }, { "a.Svg", true }, { "archive.tar.png", true },
        { "a.jpeg", false }, { "a.tif", false }, { "a.png.txt", false }, { "noextension", false },
        { "dotted.png.folder/file", false },
    };

    // Each case gets a fresh id, since adding an id that is already loaded returns the old
    // resource without looking at the path.
    juce::uint8 next = 1;

    for (const auto& c : cases)
    {
        auto file = home().getChildFile (c.name);
        file.getParentDirectory().createDirectory();
        // The content is no picture, so acceptance rests on the extension alone and the bytes are
        // kept as they are.
        file.replaceWithText ("bytes");

        testing::internal::CaptureStderr();
        auto* resource = ResourceManager::AddResource (file.getFullPathName(), idOf (next++));
        const auto messages = testing::internal::GetCapturedStderr();

        EXPECT_EQ (resource != nullptr, c.accepted) << c.name;
        // A refused extension is silent, unlike a file that cannot be read, which is reported on
        // stderr.
        EXPECT_TRUE (messages.empty()) << c.name;

        if (resource != nullptr)
        {
            EXPECT_EQ (resource->type, 1) << c.name;
            EXPECT_EQ (resource->sourcePath, file.getFullPathName()) << c.name;
            EXPECT_EQ (resource->data.toString(), "bytes") << c.name;
        }
    }
}

TEST_F (ResourceManagerTest, AddingLoadedIdReturnsItWithoutReadingTheFile)
{
    const auto id = idOf (7);
    const auto first = writeFile ("first.png", juce::MemoryBlock ("first", 5));
    auto* loaded = ResourceManager::AddResource (first.getFullPathName(), id);
    ASSERT_NE (loaded, nullptr);

    // This file does not exist, so the call can succeed only if the id is looked up before the
    // path is used.
    const auto missing = home().getChildFile ("never-written.png");
    EXPECT_EQ (ResourceManager::AddResource (missing.getFullPathName(), id), loaded);
    EXPECT_EQ (countOf (id), 2);
    EXPECT_EQ (loaded->sourcePath, first.getFullPathName());
    EXPECT_EQ (loaded->data.toString(), "first");

    ResourceManager::UnloadResource (id);
    ResourceManager::UnloadResource (id);
    EXPECT_EQ (countOf (id), 0);
}

TEST_F (ResourceManagerTest, UnreadableFilesReturnNullReportAndLeaveRegistryUnchanged)
{
    // One unrelated entry is loaded first, so a failed add that disturbed the registry would show
    // in the entry total or in this entry's count.
    insertResource (idOf (1), 1, {});
    const auto empty = writeFile ("empty.png", {});
    home().getChildFile ("folder.png").createDirectory();

    const juce::String paths[] { empty.getFullPathName(), home().getChildFile ("missing.png").getFullPathName(),
                                 home().getChildFile ("folder.png").getFullPathName(), "relative/picture.png" };

    for (const auto& path : paths)
    {
        testing::internal::CaptureStderr();
        EXPECT_EQ (ResourceManager::AddResource (path, idOf (2)), nullptr) << path;
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "Error: Resource NOT found (so not adding it): " + path + "\n");
        EXPECT_EQ (ResourceManager::rezMgrPtr->getNumResources(), 1) << path;
        EXPECT_EQ (countOf (idOf (1)), 1) << path;
    }
}

TEST_F (ResourceManagerTest, UnknownIdsAreIgnored)
{
    insertResource (idOf (5), 1, {});
    EXPECT_EQ (ResourceManager::FindResource (idOf (6), true), nullptr);
    ResourceManager::UnloadResource (idOf (6));
    EXPECT_EQ (countOf (idOf (5)), 1);
}

// Ids are compared as unsigned bytes: ids with bytes above 0x7f must still be found.
TEST_F (ResourceManagerTest, RandomLoadUnloadSequencesKeepEveryCountBalanced)
{
    // The fixed seed repeats the same ids and choices on each run, so a reported step number can
    // be reached again.
    juce::Random random (20240611);
    std::map<juce::Uuid, int> model;
    std::vector<juce::Uuid> pool;

    for (int i = 0; i < 40; ++i)
    {
        juce::uint8 raw[16];
        random.fillBitsRandomly (raw, sizeof (raw));
        pool.emplace_back (raw);
    }

    for (int step = 0; step < 5000; ++step)
    {
        const auto& id = pool[(size_t) random.nextInt ((int) pool.size())];
        // The first access to an id creates its model entry with a count of 0, which matches a
        // resource that was never loaded.
        auto& count = model[id];

        switch (random.nextInt (3))
        {
            case 0:
                // Inserts only when the model has no use left, so an insert always stands for a
                // new entry with one use.
                if (count == 0)
                {
                    insertResource (id, 1, {});
                    count = 1;
                }
                break;

            case 1:
                if (ResourceManager::FindResource (id, true) != nullptr)
                    ++count;
                break;

            default:
                ResourceManager::UnloadResource (id);
                // Unloading an id that is not loaded is part of the sequence and must leave 0, not
                // -1.
                count = juce::jmax (0, count - 1);
                break;
        }

        ASSERT_EQ (countOf (id), count) << "step " << step;
    }

    int held = 0;

    for (auto& [id, count] : model)
    {
        // The steps compared only the id they touched; this pass also finds a count changed by an
        // operation on another id.
        EXPECT_EQ (countOf (id), count);
        // Counted before the loop below uses up the count. A total above zero proves that the
        // final unloading had work to do.
        held += count > 0 ? 1 : 0;

        while (count-- > 0)
            ResourceManager::UnloadResource (id);
    }

    EXPECT_GT (held, 0);
    EXPECT_EQ (ResourceManager::rezMgrPtr->getNumResources(), 0);
}

TEST_F (ResourceManagerTest, DeletingTheRegistryDropsItsReferencesAndANewOneStartsEmpty)
{
    juce::WeakReference<ZephResource> onlyRegistry = insertResource (idOf (1), 1, {});
    // Unlike the weak reference above, this pointer shares ownership, so the second resource
    // survives the registry with exactly one reference.
    juce::ReferenceCountedObjectPtr<ZephResource> heldElsewhere (insertResource (idOf (2), 1, {}));

    delete ResourceManager::rezMgrPtr;

    EXPECT_EQ (ResourceManager::rezMgrPtr, nullptr);
    EXPECT_EQ (onlyRegistry.get(), nullptr);
    EXPECT_EQ (heldElsewhere->getReferenceCount(), 1);

    // The lookup itself creates a new registry. Resource 2 is still alive through the pointer, yet
    // the new registry does not know it.
    EXPECT_EQ (ResourceManager::FindResource (idOf (2), false), nullptr);
    ASSERT_NE (ResourceManager::rezMgrPtr, nullptr);
    EXPECT_EQ (ResourceManager::rezMgrPtr->getNumResources(), 0);
}

/*
 * Checks how the engine stores class bytes until a Java class loader asks for them, and how it
 * caches and resets what was loaded. Entries built here hold either the bytes themselves or a
 * share of an archive; AddClassData takes them over and JavaEngine_GetClassData gives them out,
 * choosing by class name and by the loader that asks. Each test lays out a working installation,
 * starts the engine and confirms it is usable before adding anything. The list of entries is
 * shared between threads, so it is counted under classDataLock.
 */
#include "jvm/support/JavaEngineTest.h"

#include "core/ZephrinObjects.h"

#include <atomic>
#include <thread>

namespace
{
// Copies the text into a buffer one byte longer than needed, so even an empty text gets an
// allocation. The spare byte is left unset and not counted: "one" gives a length of 3 in a buffer
// of 4.
std::unique_ptr<ClassDataDescription> classData (const char* owner, const char* name, const char* bytes)
{
    auto entry = std::make_unique<ClassDataDescription>();
    entry->ownerModule = owner;
    entry->className = name;
    entry->classLength = (int) strlen (bytes);
    entry->classBytes.malloc ((size_t) entry->classLength + 1);
    memcpy (entry->classBytes.get(), bytes, (size_t) entry->classLength);
    return entry;
}

// Describes a class still inside an archive. It has no bytes of its own and a length of -1, plus
// the name to look up, so "p/X" becomes "p/X.class". The entry shares ownership of the archive,
// which keeps it in memory until the entry goes.
std::unique_ptr<ClassDataDescription> archivedClassData (const char* owner, const char* name,
                                                         std::shared_ptr<juce::MemoryBlock> archive)
{
    auto entry = std::make_unique<ClassDataDescription>();
    entry->ownerModule = owner;
    entry->className = name;
    entry->classLength = -1;
    entry->archiveBlock = archive;
    entry->entryName = juce::String (name) + ".class";
    return entry;
}

/** The bytes that GetClassData answers as text; "<null>" for no array. */
juce::String askForClass (JavaEngine& engine, JNIEnv* env, jobject loader, const char* name)
{
    JniLocalRef<jstring> className (env, env->NewStringUTF (name));
    JniLocalRef<jbyteArray> bytes (env, engine.JavaEngine_GetClassData (env, loader, className.get()));

    // Kept apart from an empty array, which comes back as "". Tests can then tell a refused
    // request from an entry that had no bytes.
    if (! bytes)
        return "<null>";

    const auto length = env->GetArrayLength (bytes.get());
    juce::MemoryBlock block ((size_t) length);
    env->GetByteArrayRegion (bytes.get(), 0, length, static_cast<jbyte*> (block.getData()));
    return block.toString();
}

int classDataCount (JavaEngine& engine)
{
    const juce::ScopedLock sl (engine.classDataLock);
    return engine.classDataDescriptions.size();
}
}

TEST_F (JavaEngineTest, ClassDataIsHandedOutOnceByNameAndOwner)
{
    layOutWorking();
    auto& engine = startEngine();
    ASSERT_TRUE (engine.IsEngineOK());

    // The first two entries differ only in owner and bytes. Their order matters, because the
    // shared loader is expected to take the earliest one left.
    engine.AddClassData (classData ("m/One", "p/Shared", "one"));
    engine.AddClassData (classData ("m/Two", "p/Shared", "two"));
    engine.AddClassData (classData ("m/One", "p/Dotted", "dot"));

    auto* e = env();
    JniLocalFrame frame (e, 64);
    juce::String one ("m/One"), two ("m/Two");
    auto* ofOne = engine.CreateZephrinClassLoader (&one);
    auto* ofTwo = engine.CreateZephrinClassLoader (&two);
    ASSERT_NE (ofOne, nullptr);
    ASSERT_NE (ofTwo, nullptr);

    struct Request { const char* loader; const char* name; const char* answer; };
    // The rows run in order and each successful one uses up an entry, so an answer depends on the
    // rows above it. By the last row both p/Shared entries are gone, one to m/Two and one to the
    // shared loader.
    const Request requests[] = {
        { "shared", "p.Dotted",  "dot" },     // dotted names find slashed entries
        { "shared", "p/Dotted",  "<null>" },  // handed out once
        { "m/Two",  "p/Shared",  "two" },     // a parent module sees only its own class
        { "m/One",  "p/Missing", "<null>" },
        { "shared", "p/Shared",  "one" },     // the shared loader takes the first loaded
        { "shared", "p/Shared",  "<null>" },
    };

    for (const auto& r : requests)
    {
        const juce::String loaderName (r.loader);
        auto* loader = loaderName == "shared" ? engine.sharedClassLoader : loaderName == "m/One" ? ofOne : ofTwo;
        EXPECT_EQ (askForClass (engine, e, loader, r.name), r.answer) << r.loader << " asking for " << r.name;
        EXPECT_FALSE (e->ExceptionCheck());
    }

    // Three entries were added and three requests succeeded; the refused ones took nothing.
    EXPECT_EQ (classDataCount (engine), 0);

    // These loaders are global references, which the local frame does not free. The shared loader
    // is the engine's own and is left alone.
    e->DeleteGlobalRef (ofOne);
    e->DeleteGlobalRef (ofTwo);
}

TEST_F (JavaEngineTest, ArchivedClassIsReadFromTheArchiveWhenAskedFor)
{
    layOutWorking();
    auto& engine = startEngine();
    ASSERT_TRUE (engine.IsEngineOK());

    auto archive = std::make_shared<juce::MemoryBlock>();
    ASSERT_TRUE (javaTestFolder().getChildFile ("engine-test-modules.jar").loadFileAsData (*archive));

    // The loose class file serves as the reference for what should come out of the archive.
    juce::MemoryBlock expected;
    ASSERT_TRUE (moduleClassesFolder().getChildFile ("enginetest/TestHelper.class").loadFileAsData (expected));

    engine.AddClassData (archivedClassData ("enginetest/TestModule", "enginetest/TestHelper", archive));
    engine.AddClassData (archivedClassData ("enginetest/TestModule", "enginetest/NotInTheArchive", archive));
    // One share for this variable and one for each of the two entries.
    EXPECT_EQ (archive.use_count(), 3);

    auto* e = env();
    JniLocalFrame frame (e, 32);

    EXPECT_EQ (askForClass (engine, e, engine.sharedClassLoader, "enginetest.TestHelper"), expected.toString());

    // An entry that cannot be read gives no bytes and is dropped.
    EXPECT_EQ (askForClass (engine, e, engine.sharedClassLoader, "enginetest/NotInTheArchive"), "");
    EXPECT_EQ (askForClass (engine, e, engine.sharedClassLoader, "enginetest/NotInTheArchive"), "<null>");

    // Both entries have let go of their share, including the one that could not be read, so used
    // entries do not keep the archive in memory.
    EXPECT_EQ (archive.use_count(), 1);

    // A start value that neither call should leave behind, so the 0 below shows that a failed read
    // still sets the length.
    int length = -5;
    EXPECT_EQ (JavaEngine::LoadFileFromJarFile (archive, "enginetest/Missing.class", length).get(), nullptr);
    EXPECT_EQ (length, 0);
    EXPECT_NE (JavaEngine::LoadFileFromJarFile (archive, "enginetest/TestHelper.class", length).get(), nullptr);
    EXPECT_EQ (length, (int) expected.getSize());
}

TEST_F (JavaEngineTest, ResetClassLoaderWaitsUntilNoModuleOfAnOrdinaryClassLives)
{
    layOutWorking();
    auto& engine = startEngine();
    ASSERT_TRUE (engine.IsEngineOK());
    addAllClassFiles();

    ZephrinObjects objects;
    auto* e = env();
    {
        auto* m = engine.LoadModule (&objects, "enginetest/TestModule", 100, nullptr, false, nullptr);
        auto* p = engine.LoadModule (&objects, "enginetest/OtherModule", 101, nullptr, true, nullptr);
        ASSERT_NE (m, nullptr);
        ASSERT_NE (p, nullptr);
        // Dropping the references does not lower the live counts. To the engine both modules still
        // live, which the first reset below depends on.
        e->DeleteGlobalRef (m);
        e->DeleteGlobalRef (p);
    }
    ASSERT_EQ (engine.moduleDescriptions.size(), 2);

    const auto waitingClassData = classDataCount (engine);
    // Keeps the first loader alive by a reference of the test's own, so it can still be compared
    // after the engine has replaced it.
    JniGlobalRef<jobject> firstLoader (e, engine.sharedClassLoader);

    engine.ResetClassLoader();

    // The ordinary module still has a live count of 1, so the reset must leave both the loader and
    // the descriptions as they were.
    EXPECT_TRUE (e->IsSameObject (engine.sharedClassLoader, firstLoader.get()));
    EXPECT_EQ (engine.moduleDescriptions.size(), 2);

    // The ordinary module goes, as its destructor would report; the panel still lives.
    engine.moduleDescriptions[0]->liveCount = 0;
    engine.ResetClassLoader();

    // With that count at 0 the loader is replaced and the module's description dropped, although
    // the panel's class is still in use.
    EXPECT_NE (engine.sharedClassLoader, nullptr);
    EXPECT_FALSE (e->IsSameObject (engine.sharedClassLoader, firstLoader.get()));
    ASSERT_EQ (engine.moduleDescriptions.size(), 1);
    EXPECT_EQ (engine.moduleDescriptions[0]->moduleClassName, "enginetest/OtherModule");
    // Class data not yet asked for survives the reset, so the new loader can still be served from
    // it.
    EXPECT_EQ (classDataCount (engine), waitingClassData);

    if (objects.javaZephrinObjects != nullptr)
        e->DeleteGlobalRef (objects.javaZephrinObjects);
}

TEST_F (JavaEngineTest, ModuleClassNamesAreComparedWhole)
{
    layOutWorking();
    auto& engine = startEngine();
    ASSERT_TRUE (engine.IsEngineOK());
    addClassFile ("enginetest/TestModule", "enginetest/TestModule");
    addClassFile ("enginetest/TestHelper", "enginetest/TestModule");

    ZephrinObjects objects;
    auto* e = env();
    auto* first = engine.LoadModule (&objects, "enginetest/TestModule", 100, nullptr, false, nullptr);
    ASSERT_NE (first, nullptr);
    e->DeleteGlobalRef (first);

    // A cached class under a name longer than 511 characters.
    const auto prefix = "enginetest/" + juce::String::repeatedString ("x", 600);
    auto* cached = engine.moduleDescriptions.getFirst();
    // Renames the cached class without touching what was loaded. The prefix has 611 characters, so
    // this name and the one ending in B differ only in character 612, and a comparison cut short
    // would take them for the same class.
    cached->moduleClassName = prefix + "A";

    const auto linesBefore = logLines().size();
    auto* other = engine.LoadModule (&objects, (prefix + "B").toRawUTF8(), 101, nullptr, false, nullptr);
    EXPECT_EQ (other, nullptr);
    // Two lines, the second saying the class was not found, show that the search went past the
    // cache.
    EXPECT_EQ (logLines().size() - linesBefore, 2);
    EXPECT_EQ (logLines()[linesBefore + 1], "Class not found, calling LoadJavaModule.");

    auto* same = engine.LoadModule (&objects, (prefix + "A").toRawUTF8(), 102, nullptr, false, nullptr);
    EXPECT_NE (same, nullptr);
    // The first load and this one make 2. The failed load in between added nothing, and deleting
    // the first reference took nothing away.
    EXPECT_EQ (cached->liveCount, 2);

    if (same != nullptr)
        e->DeleteGlobalRef (same);

    e->DeleteGlobalRef (objects.javaZephrinObjects);
}

TEST_F (JavaEngineTest, ClassDataAddedWhileJavaThreadsAskIsHandedOutExactlyOnce)
{
    layOutWorking();
    auto& engine = startEngine();
    ASSERT_TRUE (engine.IsEngineOK());

    constexpr int classCount = 2000;
    std::atomic<bool> allAdded { false };
    std::atomic<int> received { 0 }, missing { 0 };

    // Each asker attaches itself, as a Java class-loading thread is, and takes every other name.
    auto ask = [&] (int first)
    {
        auto* e = engine.GetJNIEnv();

        // One thread takes 0, 2, 4 and so on, the other 1, 3, 5, which makes 1000 names each with
        // no overlap.
        for (int i = first; i < classCount; i += 2)
        {
            const auto name = "p/C" + juce::String (i);

            for (;;)
            {
                // Read before asking, not after. If the flag was already set, an empty answer is
                // final; read afterwards, the entry could have been added in between and would be
                // wrongly counted as missing.
                const bool last = allAdded.load();
                // Freed on each attempt. The thread has no Java frame to return to, so its local
                // references would otherwise pile up while it waits.
                JniLocalRef<jstring> className (e, e->NewStringUTF (name.toRawUTF8()));
                JniLocalRef<jbyteArray> bytes (e, engine.JavaEngine_GetClassData (e, engine.sharedClassLoader, className.get()));

                if (bytes)
                {
                    ++received;
                    break;
                }

                if (last)
                {
                    ++missing;
                    break;
                }

                std::this_thread::yield();
            }
        }
    };

    std::thread even (ask, 0), odd (ask, 1);

    for (int i = 0; i < classCount; ++i)
        engine.AddClassData (classData ("m/One", ("p/C" + juce::String (i)).toRawUTF8(), "bytes"));

    // Set only after the last entry is in the list, which is what lets the askers trust an empty
    // answer.
    allAdded = true;
    even.join();
    odd.join();

    EXPECT_EQ (received.load(), classCount);
    EXPECT_EQ (missing.load(), 0);
    EXPECT_EQ (classDataCount (engine), 0);
}

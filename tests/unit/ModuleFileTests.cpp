/*
 * Loads module files, mostly built in memory, and checks what they leave in three places: the
 * JavaModule's fields, the ResourceManager's registry and the JavaEngine's list of classes. As no
 * virtual machine runs, a file with code makes Load return false, so such files are judged by what
 * was read before that point. Registry and engine are reached through statics and are deleted
 * after each test. Smaller tests cover class names and key indexes, and the last one checks how
 * ModuleFileWriter turns a skin description into resources.
 */
#include "RackFixture.h"

#include "ModuleFileWriter.h"
#include "core/JavaEngine.h"
#include "support/CapturingLogger.h"
#include "ui/foundation/ResourceManager.h"

#include <sys/resource.h>

#include <cstring>
#include <fstream>

namespace
{
/** Module files read without a Java virtual machine: the engine exists but never starts, so
    classes are handed over and every connection fails. */
class ModuleFile : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        logger = std::make_unique<CapturingLogger>();
    }

    // Engine and registry outlive a fixture object, so without these calls the classes and
    // resources of one test would still be there in the next.
    void TearDown() override
    {
        JavaEngine::deleteInstance();
        logger.reset();
        ResourceManager::deleteInstance();
        RackTest::TearDown();
    }

    // The stream reads the caller's bytes without copying them, which is enough because it ends
    // with this call.
    static bool load (JavaModule& module, const juce::MemoryBlock& bytes)
    {
        juce::MemoryInputStream in (bytes, false);
        return module.Load (&in);
    }

    static bool load (JavaModule& module, const juce::ValueTree& tree)
    {
        return load (module, ModuleFileWriter::toBytes (tree));
    }

    // The terminating zero is left out, so lengths can be counted from the text: "class 5" gives 7
    // bytes.
    static juce::MemoryBlock classBytes (const juce::String& text)
    {
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    /** An archive of count class files a/C0.class, a/C1.class, ... */
    static juce::MemoryBlock archiveOf (int count, const juce::String& extraEntry = {})
    {
        // A vector keeps the order of insertion: class i is entry i and the extra entry comes
        // last, which the tests that index into descriptions() depend on.
        std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;

        for (int i = 0; i < count; ++i)
            entries.emplace_back ("a/C" + juce::String (i) + ".class", classBytes ("class " + juce::String (i)));

        if (extraEntry.isNotEmpty())
            entries.emplace_back (extraEntry, classBytes ("extra"));

        return ModuleFileWriter::makeArchive (entries);
    }

    // Has no archive, so the built tree loads without a virtual machine. The height of 149 differs
    // from the 360 a module shows when it takes no height from the file, so a test can tell the
    // two apart.
    static ModuleFileWriter withOneResource (const juce::String& mainClass)
    {
        ModuleFileWriter writer;
        writer.mainClass = mainClass;
        writer.height = 149;
        writer.width = 921;
        writer.resources.push_back ({ "image", "panel", 1, classBytes ("<svg/>") });
        return writer;
    }

    // Copies pointers, not descriptions, so the result must not be used after the engine's list is
    // cleared. Without an engine the list is empty.
    static juce::Array<ClassDataDescription*> descriptions()
    {
        juce::Array<ClassDataDescription*> list;

        if (JavaEngine::mEngine != nullptr)
            for (auto* d : JavaEngine::mEngine->classDataDescriptions)
                list.add (d);

        return list;
    }

    // Compares the start of a line, so a caller can leave out whatever follows the part it cares
    // about.
    bool logged (const juce::String& start) const
    {
        for (auto& line : logger->lines())
            if (line.startsWith (start))
                return true;

        return false;
    }

    // Uses a plain pointer, so looking does not itself raise the count. A resource that is not
    // registered counts as 0.
    static int referencesOn (const juce::Uuid& id)
    {
        auto* resource = ResourceManager::FindResource (id, false);
        return resource != nullptr ? resource->getReferenceCount() : 0;
    }

    static juce::File testModuleFile (const juce::String& name)
    {
        return juce::File (ZEPHRIN_TEST_MODULES_DIR).getChildFile (name + ".module");
    }

    std::unique_ptr<CapturingLogger> logger;
};

TEST_F (ModuleFile, PackedTestModuleGivesItsFactsResourcesAndClasses)
{
    const auto file = testModuleFile ("TestModule");
    ASSERT_TRUE (file.existsAsFile());

    JavaModule module (&objects);
    // A false result does not undo the load: the facts, resources and classes read before the Java
    // object was needed stay in place, and the rest of the test examines them.
    EXPECT_FALSE (module.Load (file.getFullPathName())) << "no virtual machine, so no Java object";

    EXPECT_TRUE (logged ("Loading module from file: " + file.getFullPathName()));
    EXPECT_EQ (module.infoClassName, "zephrintest/TestModule");
    EXPECT_EQ (module.infoWidth, 324);
    EXPECT_EQ (module.infoHeight, 360);
    EXPECT_EQ (module.buildNumber, 7);
    EXPECT_TRUE (module.hasApiLevel);
    EXPECT_EQ (module.apiLevel, 3);
    EXPECT_FALSE (module.bConnected);
    EXPECT_EQ (module.javaObject, nullptr);

    EXPECT_EQ (module.usedResourceIDs.size(), 4);
    // A name is unique within its kind, not across kinds: "click" exists both as audio and as
    // image, with different ids.
    EXPECT_FALSE (module.GetRezID ("click", "audio").isNull());
    EXPECT_NE (module.GetRezID ("click", "audio"), module.GetRezID ("click", "image"));

    for (auto& id : module.usedResourceIDs)
        EXPECT_EQ (referencesOn (id), 1);

    // The module class and the canvas class it makes for the benchmarks.
    const auto classes = descriptions();
    ASSERT_EQ (classes.size(), 2);
    juce::StringArray names;

    for (auto* c : classes)
    {
        names.add (c->className);
        EXPECT_EQ (c->ownerModule, "zephrintest/TestModule") << c->className;
        EXPECT_GT (c->classLength, 0) << c->className;
        // The four bytes ca fe ba be open every Java class file, so this shows that the entry was
        // unpacked and not kept in compressed form. Group size 0 prints the digits without spaces.
        EXPECT_EQ (juce::String::toHexString (c->classBytes.get(), 4, 0), "cafebabe") << c->className;
    }

    // Sorting makes the comparison independent of the order of entries in the packed archive.
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (" "), "zephrintest/TestModule zephrintest/TestModule$PatternCanvas");
}

TEST_F (ModuleFile, TwoLoadsShareResourcesByCountAndEachDestructionGivesOneBack)
{
    auto writer = withOneResource ("test/Plain");
    const auto bytes = ModuleFileWriter::toBytes (writer.build());

    auto first = std::make_unique<JavaModule> (&objects);
    auto second = std::make_unique<JavaModule> (&objects);
    ASSERT_TRUE (load (*first, bytes));
    ASSERT_TRUE (load (*second, bytes));

    const auto id = first->GetRezID ("panel", "image");
    ASSERT_EQ (first->usedResourceIDs, juce::Array<juce::Uuid> ({ id }));
    // The load that registers a resource accounts for one reference and the second load adds
    // another: 1 + 1 = 2. The registry adds none of its own on top.
    EXPECT_EQ (referencesOn (id), 2);

    auto copy = std::make_unique<JavaModule> (first.get());
    EXPECT_EQ (referencesOn (id), 3) << "a duplicate holds its own reference";

    first.reset();
    copy.reset();
    // Three holders minus the first module and its duplicate leaves the second module's reference.
    EXPECT_EQ (referencesOn (id), 1);
    second.reset();
    // The last module to go takes the resource out of the registry as well.
    EXPECT_EQ (ResourceManager::FindResource (id, false), nullptr);
}

TEST_F (ModuleFile, ResourceRecordsKeepWhatIsRegisteredAndAnIdlessRecordIsEmpty)
{
    const juce::Uuid knownId;
    // The test's own reference keeps the object readable whatever the registry does with it.
    juce::ReferenceCountedObjectPtr<ZephResource> known (new ZephResource());
    known->id = knownId;
    // Type and data differ from those of the record below with the same id, so overwriting would
    // show in either of them.
    known->type = 4;
    known->data = classBytes ("stored first");
    ResourceManager::InsertResource (known.get());

    juce::ValueTree root ("module");
    juce::ValueTree resources ("resources");
    juce::ValueTree same ("r0");
    same.setProperty ("id", knownId.toString(), nullptr);
    same.setProperty ("type", 1, nullptr);
    same.setProperty ("data", juce::var (classBytes ("other bytes")), nullptr);
    resources.appendChild (same, nullptr);
    // A record with no properties at all. It is still registered, under the null id, with type 0
    // and no data.
    resources.appendChild (juce::ValueTree ("r1"), nullptr);
    root.appendChild (resources, nullptr);

    {
        JavaModule module (&objects);
        ASSERT_TRUE (load (module, root));

        EXPECT_EQ (known->type, 4);
        EXPECT_EQ (known->data, classBytes ("stored first"));
        EXPECT_EQ (known->getReferenceCount(), 3) << "the registry's, ours and the module's";

        auto* idless = ResourceManager::FindResource (juce::Uuid::null(), false);
        ASSERT_NE (idless, nullptr);
        EXPECT_EQ (idless->type, 0);
        EXPECT_TRUE (idless->data.isEmpty());
    }

    // The module gives back its one reference, 3 - 1 = 2. The reference from the explicit
    // InsertResource call stays, so this resource remains registered, while the idless one,
    // brought in by the load itself, goes with the module.
    EXPECT_EQ (known->getReferenceCount(), 2);
    EXPECT_EQ (ResourceManager::FindResource (juce::Uuid::null(), false), nullptr);
}

TEST_F (ModuleFile, TheCasesOfTheLayout)
{
    struct Case
    {
        const char* name;
        // A function, so that a tree is built when its case runs.
        std::function<juce::ValueTree()> make;
        bool loads;
        int height;              // the panel's height afterwards
        // Can be set although the load fails: info is read before the code, and a later failure
        // does not clear it.
        juce::String infoClass;
        int classes;             // class descriptions handed to the engine
        const char* logLine;     // a line that must be logged, or null
    };

    // An empty mainClass leaves the property out altogether, which is how the case without a main
    // class is made.
    auto codeChild = [] (const juce::String& mainClass, const juce::MemoryBlock& archive)
    {
        juce::ValueTree child ("java 0");

        if (mainClass.isNotEmpty())
            child.setProperty ("class", mainClass, nullptr);

        child.setProperty ("jarData", juce::var (archive), nullptr);
        return child;
    };

    // The cases that load are those without a code child. With code the result is false in each
    // case, so the height stays 360, and the class count and log line show how far the load came.
    const Case cases[] = {
        { "no code", [] { return withOneResource ("test/Plain").build(); },
          true, 149, "test/Plain", 0, nullptr },
        { "no code, no height", [] { auto w = withOneResource ("test/Plain"); w.height = 0; return w.build(); },
          true, 360, "test/Plain", 0, nullptr },
        { "neither resources nor lookup entries", [] { auto t = withOneResource ("test/Plain").build();
                                                        // With the resources node gone and the lookup table
                                                        // emptied, the load stops before info is read, hence
                                                        // the empty class name.
                                                        t.removeChild (t.getChildWithName ("resources"), nullptr);
                                                        t.getChildWithName ("resourceLookup").removeAllChildren (nullptr);
                                                        return t; },
          false, 360, "", 0, nullptr },
        { "only a lookup table", [] { auto t = withOneResource ("test/Plain").build();
                                      // The lookup entry for the panel remains, and that is enough
                                      // for the file to load although the resource it names is
                                      // absent.
                                      t.removeChild (t.getChildWithName ("resources"), nullptr);
                                      return t; },
          true, 149, "test/Plain", 0, nullptr },
        { "empty resources still read info and code", [codeChild] { juce::ValueTree t ("module");
                                                                    // The node is present but has no children. Unlike a
                                                                    // missing node, this lets the load go on to info and
                                                                    // code, so two classes reach the engine.
                                                                    t.appendChild (juce::ValueTree ("resources"), nullptr);
                                                                    juce::ValueTree code ("code");
                                                                    code.appendChild (codeChild ("a/C0", archiveOf (2)), nullptr);
                                                                    t.appendChild (code, nullptr);
                                                                    juce::ValueTree info ("info");
                                                                    info.setProperty ("class", "a/C0", nullptr);
                                                                    t.appendChild (info, nullptr);
                                                                    return t; },
          false, 360, "a/C0", 2, "LoadModule -- loading class a/C0" },
        { "no main class", [codeChild] { auto t = withOneResource ("a/C0").build();
                                         juce::ValueTree code ("code");
                                         // The class in the archive is handed over before the
                                         // missing name is noticed, so the count is 1 despite the
                                         // error.
                                         code.appendChild (codeChild ({}, archiveOf (1)), nullptr);
                                         t.appendChild (code, nullptr);
                                         return t; },
          false, 360, "a/C0", 1, "ERROR: Module class name not found." },
        { "last archive without classes", [codeChild] { auto t = withOneResource ("a/C0").build();
                                                        juce::ValueTree code ("code");
                                                        code.appendChild (codeChild ("a/C0", archiveOf (3)), nullptr);
                                                        // The second archive holds no class file. The three
                                                        // classes of the first one have already been handed
                                                        // over and stay with the engine.
                                                        code.appendChild (codeChild ({}, ModuleFileWriter::makeArchive ({ { "readme.txt", classBytes ("hi") } })), nullptr);
                                                        t.appendChild (code, nullptr);
                                                        return t; },
          false, 360, "a/C0", 3, "ERROR: Failed to load module JAR file." },
        { "code without archives", [] { auto t = withOneResource ("a/C0").build();
                                        juce::ValueTree code ("code");
                                        juce::ValueTree child ("java 0");
                                        // Names a main class but carries no jarData, so nothing is
                                        // handed to the engine.
                                        child.setProperty ("class", "a/C0", nullptr);
                                        code.appendChild (child, nullptr);
                                        t.appendChild (code, nullptr);
                                        return t; },
          false, 360, "a/C0", 0, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Taken before the load, so that the check below counts what this case adds.
        const auto before = descriptions().size();

        {
            JavaModule module (&objects);
            EXPECT_EQ (load (module, c.make()), c.loads);
            EXPECT_EQ (module.getHeight(), c.height);
            EXPECT_EQ (module.infoClassName, c.infoClass);
            EXPECT_EQ (descriptions().size() - before, c.classes);

            if (c.logLine != nullptr)
                EXPECT_TRUE (logged (c.logLine)) << c.logLine;
        }

        // Class descriptions stay with the engine after their module is destroyed, so they are
        // dropped before the next case. The engine may be null here, as in descriptions().
        if (JavaEngine::mEngine != nullptr)
        {
            const juce::ScopedLock sl (JavaEngine::mEngine->classDataLock);
            JavaEngine::mEngine->classDataDescriptions.clear();
        }
    }
}

TEST_F (ModuleFile, ArchivesOfUpTo100EntriesAreReadAtOnceLargerOnesWhenAsked)
{
    for (int entries : { 100, 101 })
    {
        SCOPED_TRACE (entries);
        auto writer = withOneResource ("a/C0");
        // The extra entry makes up the total: for 100 entries the archive holds C0 to C98 and then
        // ".class", at index 99.
        writer.archives.push_back (archiveOf (entries - 1, ".class"));

        JavaModule module (&objects);
        // The result is ignored because a file with code cannot succeed here; the descriptions are
        // what counts.
        load (module, writer.build());

        const auto classes = descriptions();
        ASSERT_EQ (classes.size(), entries);
        EXPECT_EQ (classes[0]->className, "a/C0");
        EXPECT_EQ (classes[entries - 1]->className, "") << "an entry named .class has no class name";

        if (entries <= 100)
        {
            // "class 5" is 7 bytes long. The bytes carry no terminating zero, so the length has to
            // be passed along when they are turned into a string.
            EXPECT_EQ (classes[5]->classLength, 7);
            EXPECT_EQ (juce::String (classes[5]->classBytes.get(), 7), "class 5");
            EXPECT_EQ (classes[5]->archiveBlock, nullptr);
            EXPECT_TRUE (logged ("** Jarmb use count: 1"));
        }
        else
        {
            // A length of -1 marks a class whose bytes have not been read. The entry name and the
            // archive are kept instead, so that it can be unpacked later.
            EXPECT_EQ (classes[5]->classLength, -1);
            EXPECT_EQ (classes[5]->entryName, "a/C5.class");
            ASSERT_NE (classes[5]->archiveBlock, nullptr);
            EXPECT_EQ (classes[5]->archiveBlock, classes[6]->archiveBlock) << "one copy of the archive, shared";
            // Each of the 101 descriptions holds a reference to the archive, and one more is held
            // while loading: 101 + 1 = 102. In the smaller archive no description holds one, which
            // leaves 1.
            EXPECT_TRUE (logged ("** Jarmb use count: 102"));

            int length = 0;
            // Unpacks a single entry from the shared archive and returns its size through length.
            auto bytes = JavaEngine::LoadFileFromJarFile (classes[5]->archiveBlock, classes[5]->entryName, length);
            EXPECT_EQ (juce::String (bytes.get(), length), "class 5");
        }

        // The pointers in classes must not be used after the clear.
        const juce::ScopedLock sl (JavaEngine::mEngine->classDataLock);
        JavaEngine::mEngine->classDataDescriptions.clear();
    }
}

TEST_F (ModuleFile, TruncatedFilesFailAtEveryLength)
{
    auto writer = withOneResource ("a/C0");
    writer.archives.push_back (archiveOf (2));
    const auto whole = ModuleFileWriter::toBytes (writer.build());

    // Starts with an empty file and moves in steps of 7 bytes, staying below the full size so that
    // the file is never whole.
    for (size_t length = 0; length < whole.getSize(); length += 7)
    {
        JavaModule module (&objects);
        EXPECT_FALSE (load (module, juce::MemoryBlock (whole.getData(), length))) << "cut at " << length;
        // The stronger check: a whole copy would also return false, because it has code, but it
        // would hold its resource. An empty list shows that the cut file was refused before any
        // resource was taken.
        EXPECT_TRUE (module.usedResourceIDs.isEmpty()) << "cut at " << length;
    }
}

/** Hand-made tree bytes whose counts and sizes claim far more than the file holds. */
juce::MemoryBlock forgedTree (int what)
{
    // Follows JUCE's stream format for a ValueTree: type name, number of properties, the
    // properties, number of children, the children. With what at 0 the number of children is
    // forged, with 1 the size of a binary property and with 2 the size of a text property.
    juce::MemoryOutputStream out;
    out.writeString ("module");
    out.writeCompressedInt (0);

    if (what == 0)
    {
        out.writeCompressedInt (0x7ffffff0);    // children
        return out.getMemoryBlock();
    }

    out.writeCompressedInt (1);
    out.writeString ("resources");
    out.writeCompressedInt (0);
    out.writeCompressedInt (1);
    out.writeString ("r0");
    out.writeCompressedInt (1);
    out.writeString ("data");
    // The size comes before the type marker. It claims 2147483632 bytes, or 1073741824 for text,
    // while only the marker and the 17 bytes of the string below follow.
    out.writeCompressedInt (what == 1 ? 0x7ffffff0 : 0x40000000);
    out.writeByte (what == 1 ? 8 : 5);          // binary, or text
    out.writeString ("a few bytes only");
    return out.getMemoryBlock();
}

TEST_F (ModuleFile, DeclaredSizesBeyondTheFileFailWithoutAllocatingThem)
{
   #if ! ZEPHRIN_SANITIZED
    // Half a gigabyte of headroom: following a forged size would take far more.
    rlimit original {};
    // Kept so that the limit can be put back at the end. Sanitizers reserve very large address
    // ranges, which is why a build with them leaves the limit alone.
    getrlimit (RLIMIT_AS, &original);
    // The first number in statm is the size of the process in pages. The limit covers the whole
    // address space, so it has to start from what is already mapped.
    std::ifstream status ("/proc/self/statm");
    long pages = 0;
    status >> pages;
    // With 50000 pages mapped, for example, this gives 204800000 + 536870912 = 741670912 bytes.
    // The hard limit is passed on unchanged, since an ordinary process could not raise it again.
    const rlimit tight { (rlim_t) pages * 4096 + (512u << 20), original.rlim_max };
    ASSERT_EQ (setrlimit (RLIMIT_AS, &tight), 0);
   #endif

    for (int what : { 0, 1, 2 })
    {
        JavaModule module (&objects);
        EXPECT_FALSE (load (module, forgedTree (what))) << what;
    }

    // A zip entry that claims 2 GB inflates to what it holds.
    auto archive = ModuleFileWriter::makeArchive ({ { "a/C0.class", classBytes ("tiny class") } });
    // Points into the archive, so the loop below patches it in place. The loop stops at i + 28
    // because it writes 4 bytes at offset 24. Those bytes are little-endian and read 0x7ffffff0,
    // or 2147483632.
    auto* bytes = static_cast<juce::uint8*> (archive.getData());

    // The uncompressed size sits 24 bytes into each central directory record.
    for (size_t i = 0; i + 28 <= archive.getSize(); ++i)
        if (bytes[i] == 0x50 && bytes[i + 1] == 0x4b && bytes[i + 2] == 0x01 && bytes[i + 3] == 0x02)
            std::memcpy (bytes + i + 24, "\xf0\xff\xff\x7f", 4);

    auto writer = withOneResource ("a/C0");
    writer.archives.push_back (archive);

    {
        JavaModule module (&objects);
        load (module, writer.build());
    }

   #if ! ZEPHRIN_SANITIZED
    // Restored before the assertions, because a failing ASSERT returns at once and would leave the
    // limit on for later tests.
    setrlimit (RLIMIT_AS, &original);
   #endif

    const auto classes = descriptions();
    ASSERT_EQ (classes.size(), 1);
    // "tiny class" has 10 bytes: the length comes from the data that was inflated and not from the
    // forged size.
    EXPECT_EQ (classes[0]->classLength, 10);
}

TEST_F (ModuleFile, DeeplyNestedTreesAreRefused)
{
    // Every turn writes a node with no properties and one child, so each node lies inside the one
    // before, 100000 deep. A reader that calls itself for each level without a bound could run out
    // of stack.
    juce::MemoryOutputStream out;

    for (int depth = 0; depth < 100000; ++depth)
    {
        out.writeString ("t");
        out.writeCompressedInt (0);
        out.writeCompressedInt (1);
    }

    JavaModule module (&objects);
    EXPECT_FALSE (load (module, out.getMemoryBlock()));
}

TEST_F (ModuleFile, ClassAndPackageNames)
{
    // Class names use slashes and packages use dots. A name without a slash serves as its own
    // package, so "Osc" gives "Osc" and not an empty string.
    const struct { const char* className; const char* shortName; const char* package; } cases[] = {
        { "a/b/Osc", "Osc", "a.b" },
        { "Osc", "Osc", "Osc" },
        { "", "", "" },
    };

    for (const auto& c : cases)
    {
        JavaModule module (&objects);
        module.moduleDescription.moduleClassName = c.className;
        EXPECT_EQ (module.ModuleClassName (true), c.shortName) << c.className;
        EXPECT_EQ (module.ModuleClassName (false), c.className) << c.className;
        EXPECT_EQ (module.GetPackageName(), c.package) << c.className;
    }
}

TEST_F (ModuleFile, KeyIndexes)
{
    using K = juce::KeyPress;
    // Mostly the ends of runs of consecutive indexes: F1 is 16 and F35, 34 keys on, is 16 + 34 =
    // 50, right before the number pad at 51. A key without an index, such as a letter, gives 0.
    const struct { int keyCode; int index; } cases[] = {
        { K::spaceKey, 1 }, { K::escapeKey, 2 }, { K::deleteKey, 5 }, { K::backspaceKey, 6 },
        { K::rightKey, 11 }, { K::endKey, 15 }, { K::F1Key, 16 }, { K::F35Key, 50 },
        { K::numberPad0, 51 }, { K::numberPadDivide, 64 }, { K::numberPadDelete, 68 },
        { K::playKey, 69 }, { K::rewindKey, 72 }, { 'a', 0 }, { 0, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (JavaModule::KeyIndex (c.keyCode), c.index) << c.keyCode;
}
}

//==============================================================================
TEST (ModuleFileWriterSkins, ASkinDescriptionBecomesATreeNamingItsPicturesByIdAndItselfByItsOwnId)
{
    // createTempFile merely picks an unused name, so the folder still has to be made.
    const auto folder = juce::File::createTempFile ("skin-description");
    ASSERT_TRUE (folder.createDirectory());
    // Lies beside the description, because the File attributes below name it without a path.
    folder.getChildFile ("dot.svg").replaceWithText ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\"/>");
    const auto description = folder.getChildFile ("lamp.xml");

    const struct
    {
        const char* name;
        const char* xml;
        const char* error;  // empty when the skin is added
    } cases[] {
        { "two items share one picture", "<skin Name=\"Lamp\"><Sections><led><normal Type=\"image\" File=\"dot.svg\"/></led>"
                                         "<ledOff><normal Type=\"image\" File=\"dot.svg\"/></ledOff></Sections></skin>", "" },
        { "a picture that is not there", "<skin><Sections><led><normal Type=\"image\" File=\"gone.svg\"/></led></Sections></skin>", "cannot read gone.svg" },
        { "a tree that is no skin", "<knob><Sections/></knob>", "no skin in" },
        { "a skin without sections", "<skin Name=\"Lamp\"/>", "no skin in" },
    };

    for (const auto& c : cases)
    {
        description.replaceWithText (c.xml);
        // A new writer for each case, so that the resource count below starts from nothing.
        ModuleFileWriter writer;
        juce::String error;
        const bool added = writer.addSkin ("led", "Red Lamp", description, error);

        if (juce::String (c.error).isNotEmpty())
        {
            EXPECT_FALSE (added) << c.name;
            EXPECT_TRUE (error.startsWith (c.error)) << c.name << ": " << error;
            continue;
        }

        ASSERT_TRUE (added) << c.name << ": " << error;
        // Two picture records, one for each item that names the file, and then the skin, which is
        // added last.
        ASSERT_EQ (writer.resources.size(), 3u) << c.name;
        const auto& skin = writer.resources.back();
        EXPECT_EQ (skin.kind, "led");
        EXPECT_EQ (skin.name, "Red Lamp");
        EXPECT_EQ (skin.type, 4);

        // The skin's data is itself a ValueTree in JUCE's binary form, so it can be read back and
        // examined.
        juce::MemoryInputStream in (skin.data, false);
        const auto tree = juce::ValueTree::readFromStream (in);
        EXPECT_EQ (juce::Uuid (tree["ID"].toString()), skin.id) << "the skin names itself by its resource id";
        // The id is worked out from the picture's bytes, so both items arrive at the same one.
        const auto pictureId = ModuleFileWriter::resourceId (writer.resources.front().data);

        for (const auto& section : tree.getChildWithName ("Sections"))
        {
            EXPECT_EQ (juce::Uuid (section.getChild (0)["ID"].toString()), pictureId) << section.getType().toString();
            // The file name is replaced by the id, so the skin no longer depends on the folder it
            // was read from.
            EXPECT_FALSE (section.getChild (0).hasProperty ("File")) << section.getType().toString();
        }

        const auto built = writer.build();
        // The lookup table has a child for each kind, in which the resource's name is the property
        // and its id the value.
        EXPECT_EQ (built.getChildWithName ("resourceLookup").getChildWithName ("led")["Red Lamp"].toString(), skin.id.toString());
        // Three records but two different ids, the picture's and the skin's, so two are stored.
        EXPECT_EQ (built.getChildWithName ("resources").getNumChildren(), 2) << "the shared picture is stored once";
    }

    folder.deleteRecursively();
}

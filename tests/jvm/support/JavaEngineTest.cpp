/*
 * Builds a temporary product folder out of symbolic links, starts the engine on it and reaches
 * Java through the engine's JNI environment. A test lays the folder out first, then starts the
 * engine, and only after that hands over class bytes and loads classes from them. Helpers that
 * call Java end by collecting a pending exception, so that the next JNI call starts without one.
 * TearDown deletes the engine, which gives the next test a fresh one.
 */
#include "jvm/support/JavaEngineTest.h"

void JavaEngineTest::SetUp()
{
    TempFoldersTest::SetUp();
    juce::MessageManager::getInstance();
    mLogger = std::make_unique<CapturingLogger>();
}

void JavaEngineTest::TearDown()
{
    // The engine goes before the logger, so that any line it writes while being deleted still
    // finds it.
    JavaEngine::deleteInstance();
    mLogger.reset();
    TempFoldersTest::TearDown();
}

// A failed ASSERT returns from this function only; the caller runs on unless it checks for a fatal
// failure itself.
void JavaEngineTest::layOut (const juce::File& runtimeFolder, const juce::File& entryLibrary, const juce::File& jar)
{
    ASSERT_TRUE (productFolder().createDirectory());

    if (runtimeFolder != juce::File())
    {
        ASSERT_TRUE (productFolder().getChildFile ("ZRE17").createDirectory());
        // The link is made at the argument and points to the file it is called on; true replaces a
        // link from an earlier layout.
        ASSERT_TRUE (runtimeFolder.createSymbolicLink (productFolder().getChildFile ("ZRE17/64"), true));
    }

    if (entryLibrary != juce::File())
        ASSERT_TRUE (entryLibrary.createSymbolicLink (productFolder().getChildFile ("libZephrinCommon.so"), true));

    if (jar != juce::File())
        ASSERT_TRUE (jar.createSymbolicLink (productFolder().getChildFile ("zephrin.jar"), true));
}

void JavaEngineTest::layOutWorking()
{
    layOut (juce::File (ZEPHRIN_JAVA_HOME), juce::File (ZEPHRIN_COMMON_LIBRARY),
            javaTestFolder().getChildFile ("engine-test-api.jar"));
}

juce::StringArray JavaEngineTest::workingStartLines() const
{
    const auto product = productFolder().getFullPathName();

    return { "-Djava.class.path=" + product + "/zephrin.jar",
             "Selecting G1GC.",
             "Creating Java Virtual Machine (JVM).",
             "Opening ZRE at " + product + "/ZRE17/64/lib/server/libjvm.so",
             "Opening Common Interface at " + product + "/libZephrinCommon.so",
             "Creating new Java Virtual Machine.",
             "JVM successfully created.",
             "Zephrin API Version Number 27" };
}

JavaEngine& JavaEngineTest::startEngine()
{
    return JavaEngine::GetOrCreate();
}

JNIEnv* JavaEngineTest::env()
{
    return JavaEngine::mEngine != nullptr ? JavaEngine::mEngine->GetJNIEnv() : nullptr;
}

// Needs a started engine. The bytes are copied into the entry, because the memory block ends with
// this function while the entry passes to the engine.
void JavaEngineTest::addClassFile (const juce::String& className, const juce::String& ownerModule)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (moduleClassesFolder().getChildFile (className + ".class").loadFileAsData (bytes)) << className;

    auto entry = std::make_unique<ClassDataDescription>();
    entry->ownerModule = ownerModule;
    entry->className = className;
    entry->classLength = (int) bytes.getSize();
    entry->classBytes.malloc (bytes.getSize());
    memcpy (entry->classBytes.get(), bytes.getData(), bytes.getSize());
    JavaEngine::mEngine->AddClassData (std::move (entry));
}

void JavaEngineTest::addAllClassFiles()
{
    for (const auto& entry : juce::RangedDirectoryIterator (moduleClassesFolder(), true, "*.class"))
    {
        // The path below the classes folder, without its suffix, is the name in slash form:
        // widgettest/LabelTwin.class gives widgettest/LabelTwin.
        const auto name = entry.getFile().getRelativePathFrom (moduleClassesFolder()).upToLastOccurrenceOf (".class", false, false);
        addClassFile (name, name);
    }
}

// Takes dots where addClassFile takes slashes, as ClassLoader.loadClass expects. Null without an
// engine or its shared loader.
jclass JavaEngineTest::loadTestClass (const char* dottedName)
{
    auto* e = env();
    auto* engine = JavaEngine::mEngine;

    if (e == nullptr || engine == nullptr || engine->sharedClassLoader == nullptr)
        return nullptr;

    JniLocalRef<jclass> loaderClass (e, e->GetObjectClass (engine->sharedClassLoader));
    auto* loadClass = e->GetMethodID (loaderClass.get(), "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    JniLocalRef<jstring> name (e, e->NewStringUTF (dottedName));
    auto* type = static_cast<jclass> (e->CallObjectMethod (engine->sharedClassLoader, loadClass, name.get()));
    EXPECT_EQ (takeException(), "") << dottedName;
    return type;
}

jobject JavaEngineTest::newObject (jclass type)
{
    auto* e = env();
    auto* constructor = e->GetMethodID (type, "<init>", "()V");
    // A missing constructor leaves an exception pending, so NewObject is not called and
    // takeException reports the cause.
    auto* object = constructor != nullptr ? e->NewObject (type, constructor) : nullptr;
    EXPECT_EQ (takeException(), "");
    return object;
}

juce::String JavaEngineTest::takeException()
{
    auto* e = env();

    if (e == nullptr || ! e->ExceptionCheck())
        return {};

    JniLocalRef<jthrowable> thrown (e, e->ExceptionOccurred());
    // Cleared before the text is made, since JNI permits few calls while an exception is pending.
    e->ExceptionClear();
    return describeThrowable (e, thrown.get()).upToFirstOccurrenceOf ("\n", false, false);
}

/*
 * Starts the engine on a product folder laid out for the test, then checks its log, its error
 * code, the library handles left open and the state that Java itself holds. The folder has to be
 * laid out before startEngine, because it decides which runtime, entry library and API jar the
 * engine finds. The helpers read Java state through JNI and turn a failure into a marker value, so
 * that a test fails on a plain comparison instead of on a pending exception. The parameterised
 * test at the end covers the starts that must fail.
 */
#include "jvm/support/JavaEngineTest.h"
#include "ZephrinVersion.h"

#include <dlfcn.h>

namespace
{
/** A static String method of a class, called with JNI; empty text on any failure. */
juce::String callStaticString (JNIEnv* env, const char* className, const char* method)
{
    JniLocalRef<jclass> type (env, env->FindClass (className));

    // The three failures give different texts, "<no class>", "<no method>" and "<threw>", so a
    // failed comparison shows which step went wrong.
    if (! type)
    {
        // A failed FindClass leaves an exception pending, and most JNI calls are not allowed until
        // it is cleared.
        env->ExceptionClear();
        return "<no class>";
    }

    auto* id = env->GetStaticMethodID (type.get(), method, "()Ljava/lang/String;");

    if (id == nullptr)
    {
        env->ExceptionClear();
        return "<no method>";
    }

    JniLocalRef<jstring> text (env, static_cast<jstring> (env->CallStaticObjectMethod (type.get(), id)));

    // A throw in the Java method shows only as a pending exception, so this check has to come
    // before the result is used.
    if (env->ExceptionCheck())
    {
        env->ExceptionClear();
        return "<threw>";
    }

    return javaStringToText (env, text.get());
}

// Gives -1 when the class or the field is missing, which cannot be taken for a real count. Both
// failures meet in one null check, because the field is not looked up without its class.
int staticInt (JNIEnv* env, const char* className, const char* field)
{
    JniLocalRef<jclass> type (env, env->FindClass (className));
    auto* id = type ? env->GetStaticFieldID (type.get(), field, "I") : nullptr;

    if (id == nullptr)
    {
        env->ExceptionClear();
        return -1;
    }

    return env->GetStaticIntField (type.get(), id);
}

// Bound in place of GetLibraryPath, so that the returned text shows which native function Java is
// calling. The jclass parameter is there because the native is static.
jstring JNICALL markedLibraryPath (JNIEnv* env, jclass)
{
    return env->NewStringUTF ("marker");
}

bool entryLibraryFlagIsSet()
{
    // The engine's own handle, so the flag is the one of the copy that it loaded.
    using IsInitialized = bool (*)();
    auto isInitialized = reinterpret_cast<IsInitialized> (dlsym (JavaEngine::commonLibrary.handle, "IsInitialized"));
    return isInitialized != nullptr && isInitialized();
}

// GetEnv reports a detached thread without attaching it, so asking does not change the answer.
bool threadIsAttached (JavaVM* vm)
{
    void* env = nullptr;
    return vm->GetEnv (&env, JNI_VERSION_1_8) == JNI_OK;
}
}

TEST_F (JavaEngineTest, StartWritesItsLinesInOrderInitialisesJavaAndRegistersTheNatives)
{
    layOutWorking();
    auto& engine = startEngine();

    ASSERT_TRUE (engine.IsEngineOK());
    EXPECT_EQ ((int) engine.GetErrorCode(), 0);

    // Comparing the joined text checks the content, the order and the number of lines at once, and
    // a failure prints the whole log.
    EXPECT_EQ (logLines().joinIntoString ("\n"), workingStartLines().joinIntoString ("\n"));

    // The building thread is let go at the end of start-up.
    EXPECT_FALSE (threadIsAttached (engine.GetJavaVM()));

    // This comes after the check above, since a thread that was just seen detached has to be
    // attached to get a non-null environment.
    auto* e = env();
    ASSERT_NE (e, nullptr);
    JniLocalFrame frame (e, 32);

    EXPECT_EQ (staticInt (e, "zephrin/core/ZephrinSystem", "initializeCount"), 1);
    EXPECT_NE (engine.systemClass, nullptr);
    EXPECT_NE (engine.systemGCMethod, nullptr);
    EXPECT_NE (engine.sharedClassLoader, nullptr);

    EXPECT_TRUE (entryLibraryFlagIsSet());
    EXPECT_EQ (callStaticString (e, "zephrin/core/ZephrinSystem", "GetLibraryPath"), JavaEngine::GetLibraryPath());
}

// The second bundle is a separate library with its own engine, started while this engine's machine
// runs. It must join that machine, run the system initialisation again (the count goes from 1 to
// 2) and leave the registered natives alone.
TEST_F (JavaEngineTest, SecondBundleInTheProcessAttachesAndRegistersNothing)
{
    layOutWorking();
    ASSERT_TRUE (startEngine().IsEngineOK());

    // Rebind one native to a marker: a second registration would bind it back. The references go
    // before the second engine lets this thread go at the end of its start-up.
    {
        auto* e = env();
        JniLocalRef<jclass> system (e, e->FindClass ("zephrin/core/ZephrinSystem"));
        JNINativeMethod marker { const_cast<char*> ("GetLibraryPath"), const_cast<char*> ("()Ljava/lang/String;"),
                                 reinterpret_cast<void*> (&markedLibraryPath) };
        ASSERT_EQ (e->RegisterNatives (system.get(), &marker, 1), JNI_OK);
    }

    // RTLD_LOCAL keeps the bundle's symbols out of the global scope, so its engine does not mix
    // with this one. RTLD_NOW makes an unresolved symbol fail here and not in a later call.
    auto* bundle = dlopen (ZEPHRIN_ENGINE_SECOND_BUNDLE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (bundle, nullptr) << dlerror();
    auto start = reinterpret_cast<int (*) (char*, int)> (dlsym (bundle, "zephrinSecondBundleStart"));
    auto deleteEngine = reinterpret_cast<void (*)()> (dlsym (bundle, "zephrinSecondBundleDelete"));
    ASSERT_NE (start, nullptr);
    ASSERT_NE (deleteEngine, nullptr);

    // Zeroed, so that the text is terminated and can be printed even if nothing is written to it.
    char log[16384] = {};
    EXPECT_EQ (start (log, (int) sizeof (log)), 0);

    const auto lines = juce::StringArray::fromLines (juce::String (juce::CharPointer_UTF8 (log)));
    EXPECT_TRUE (lines.contains ("Attaching to existing Java Virtual Machine.")) << log;
    EXPECT_FALSE (lines.contains ("Creating new Java Virtual Machine.")) << log;
    EXPECT_TRUE (lines.contains ("JVM successfully created.")) << log;
    EXPECT_TRUE (lines.contains ("Zephrin API Version Number 27")) << log;

    // The second engine ran the system initialisation again, on the running machine.
    auto* e = env();
    EXPECT_EQ (staticInt (e, "zephrin/core/ZephrinSystem", "initializeCount"), 2);
    EXPECT_EQ (callStaticString (e, "zephrin/core/ZephrinSystem", "GetLibraryPath"), "marker");

    deleteEngine();

    // This bundle's engine is untouched by the other's teardown.
    EXPECT_EQ (JavaEngine::mEngine->GetAPIVersion(), 27);
}

// The machine outlives the engine that created it. The test deletes the engine, uses what is left
// on the Java side, then starts another engine on the same machine.
TEST_F (JavaEngineTest, EngineBuiltAfterTheLastWasDeletedJoinsTheMachineAndNativesStayBound)
{
    layOutWorking();
    ASSERT_TRUE (startEngine().IsEngineOK());

    auto* e = env();
    auto* vm = JavaEngine::mEngine->GetJavaVM();
    // The loader is taken before the engine goes, because the engine's field cannot be read
    // afterwards. A global reference stays valid across threads and attachments, which a local one
    // does not.
    auto* loader = e->NewGlobalRef (JavaEngine::mEngine->sharedClassLoader);

    JavaEngine::deleteInstance();

    void* raw = nullptr;
    // With the engine gone, the thread is attached through the machine itself. On a thread that is
    // still attached this only hands back its environment.
    ASSERT_EQ (vm->AttachCurrentThreadAsDaemon (&raw, nullptr), JNI_OK);
    e = static_cast<JNIEnv*> (raw);

    {
        JniLocalFrame frame (e, 32);

        // The loader that outlives the engine no longer points at it, so asking it is harmless.
        JniLocalRef<jclass> loaderClass (e, e->GetObjectClass (loader));
        auto* field = e->GetFieldID (loaderClass.get(), "zephrinClassLoaderCommon", "J");
        EXPECT_EQ (e->GetLongField (loader, field), 0);

        // With the field at 0 the native lookup must answer null, and without an exception.
        auto* getClassData = e->GetMethodID (loaderClass.get(), "GetClassData", "(Ljava/lang/String;)[B");
        JniLocalRef<jstring> name (e, e->NewStringUTF ("enginetest/TestHelper"));
        EXPECT_EQ (e->CallObjectMethod (loader, getClassData, name.get()), nullptr);
        EXPECT_FALSE (e->ExceptionCheck());

        // The natives still point into a loaded entry library.
        EXPECT_EQ (callStaticString (e, "zephrin/core/ZephrinSystem", "GetLibraryPath"), JavaEngine::GetLibraryPath());
    }

    // A global reference is not released with the local frame, so it is deleted by hand after its
    // last use.
    e->DeleteGlobalRef (loader);

    auto& again = startEngine();
    EXPECT_TRUE (again.IsEngineOK());
    // The same pointer as before the deletion shows that no second machine was made.
    EXPECT_EQ (again.GetJavaVM(), vm);
    EXPECT_TRUE (logLines().contains ("Attaching to existing Java Virtual Machine."));
    EXPECT_EQ (again.GetAPIVersion(), 27);
}

// Without the values class the start still succeeds, and the version is 0 both in the log and from
// the getter.
TEST_F (JavaEngineTest, ApiVersionIsZeroWithoutTheValuesClassAndNoExceptionStaysPending)
{
    layOut (juce::File (ZEPHRIN_JAVA_HOME), juce::File (ZEPHRIN_COMMON_LIBRARY),
            javaTestFolder().getChildFile ("engine-test-api-without-values.jar"));
    auto& engine = startEngine();

    EXPECT_TRUE (engine.IsEngineOK());
    EXPECT_TRUE (logLines().contains ("Zephrin API Version Number 0"));

    auto* e = env();
    // The version is asked for before the exception check, so that a lookup failing inside it
    // would show up there.
    EXPECT_EQ (engine.GetAPIVersion(), 0);
    EXPECT_FALSE (e->ExceptionCheck());
}

// An entry library that states no version passes, while one that states a different version fails
// with code 6 in the cases below.
TEST_F (JavaEngineTest, EntryLibraryWithoutAVersionIsAccepted)
{
    layOut (juce::File (ZEPHRIN_JAVA_HOME), juce::File (ZEPHRIN_ENGINE_UNVERSIONED_LIBRARY),
            javaTestFolder().getChildFile ("engine-test-api.jar"));
    auto& engine = startEngine();

    EXPECT_TRUE (engine.IsEngineOK());
    EXPECT_EQ ((int) engine.GetErrorCode(), 0);
    EXPECT_TRUE (logLines().contains ("JVM successfully created."));
}

//==============================================================================
struct StartFailure
{
    // Also becomes the test's name, so it must be unique and hold only characters that GoogleTest
    // accepts there.
    const char* name;
    const char* runtimeLibrary;  // null: no runtime folder at all
    const char* entryLibrary;    // null: no entry library
    int errorCode;
    const char* lastLine;        // after the product folder's path is put in for "<product>"
    // Whether jvmLibrary is still set once the start has failed; the next field asks the same of
    // commonLibrary.handle.
    bool runtimeLeftOpen;
    bool entryLibraryLeftOpen;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo (const StartFailure& c, std::ostream* os)  { *os << c.name; }

class JavaEngineStartFailure : public JavaEngineTest,
                               public ::testing::WithParamInterface<StartFailure>
{
};

TEST_P (JavaEngineStartFailure, GivesItsCodeAndLogLine)
{
    const auto& c = GetParam();

    juce::File runtimeFolder;

    if (c.runtimeLibrary != nullptr)
    {
        const juce::String library (c.runtimeLibrary);

        // The real runtime is used through its whole home folder. A substitute is a single
        // library, so it is linked into a folder of its own under the path lib/server/libjvm.so.
        if (library == ZEPHRIN_JVM_LIBRARY)
        {
            runtimeFolder = juce::File (ZEPHRIN_JAVA_HOME);
        }
        else
        {
            runtimeFolder = home().getChildFile ("fake-runtime");
            ASSERT_TRUE (runtimeFolder.getChildFile ("lib/server").createDirectory());
            ASSERT_TRUE (juce::File (library).createSymbolicLink (runtimeFolder.getChildFile ("lib/server/libjvm.so"), true));
        }
    }

    layOut (runtimeFolder, c.entryLibrary != nullptr ? juce::File (c.entryLibrary) : juce::File(),
            javaTestFolder().getChildFile ("engine-test-api.jar"));

    auto& engine = startEngine();

    EXPECT_FALSE (engine.IsEngineOK());
    EXPECT_EQ ((int) engine.GetErrorCode(), c.errorCode);
    EXPECT_EQ (engine.GetJavaVM(), nullptr);
    EXPECT_EQ (engine.jvmLibrary != nullptr, c.runtimeLeftOpen);
    EXPECT_EQ (JavaEngine::commonLibrary.handle != nullptr, c.entryLibraryLeftOpen);

    const auto lines = logLines();
    // Guards the index below, which needs at least one line.
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_EQ (lines[lines.size() - 1], juce::String (c.lastLine).replace ("<product>", productFolder().getFullPathName()));

    // A failed engine makes no call and reports nothing.
    EXPECT_EQ (engine.GetJNIEnv(), nullptr);
    // The engine's address serves as a non-null object and method id. Neither is a real Java
    // handle, so the call must return false before it uses them.
    EXPECT_FALSE (engine.Call<bool> (reinterpret_cast<jobject> (&engine), reinterpret_cast<jmethodID> (&engine)));
    EXPECT_EQ (logLines().size(), lines.size());
}

// Two cases share code 2 and differ in the last line and in the entry library, which stays open
// only when creating the machine fails. A missing or mismatched entry library (codes 5 and 6)
// leaves neither library open, although the runtime is there.
INSTANTIATE_TEST_SUITE_P (Cases, JavaEngineStartFailure, ::testing::Values (
    StartFailure { "RuntimeMissing", nullptr, ZEPHRIN_COMMON_LIBRARY, 1,
                   "Could not open virtual machine library.", false, false },
    StartFailure { "RuntimeWithoutItsFunctions", ZEPHRIN_ENGINE_FAKE_RUNTIME, ZEPHRIN_COMMON_LIBRARY, 2,
                   "Could not locate virtual machine library function.", true, false },
    StartFailure { "RuntimeThatFailsToCreate", ZEPHRIN_ENGINE_FAILING_RUNTIME, ZEPHRIN_COMMON_LIBRARY, 2,
                   "ERROR:  Failed to create JVM.", true, true },
    StartFailure { "EntryLibraryMissing", ZEPHRIN_JVM_LIBRARY, nullptr, 5,
                   "Failed to open Common Interface at <product>/libZephrinCommon.so", false, false },
    StartFailure { "EntryLibraryOfAnotherVersion", ZEPHRIN_JVM_LIBRARY, ZEPHRIN_ENGINE_OTHER_VERSION_LIBRARY, 6,
                   "Common Library version 20600 does not match our version " ZEPHRIN_VERSION_CODE_STRING, false, false }),
    [] (const ::testing::TestParamInfo<StartFailure>& info) { return std::string (info.param.name); });

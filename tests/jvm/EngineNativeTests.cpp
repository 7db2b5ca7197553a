/*
 * Checks exported C functions of the engine library and the Java natives behind the system class
 * and the class loader, running in a real JVM. Folders are set through the exported functions and
 * read back through Java getters, so one test crosses the whole way. The log test captures
 * standard output, the floating-point test compares the processor's control register before and
 * after a call, and the class-data test lets Java call into a C++ engine object by its address.
 * The tests share the system class found in SetUp.
 */
#include "jvm/support/TestJvm.h"

#include "ZephrinClassLoaderCommon.h"

#include <juce_core/juce_core.h>

#include <xmmintrin.h>

#include <string>

namespace
{
using SetFolders = void (*) (const char*, const char*, const char*);
using SetRecordingFolder = void (*) (const char*);
using EngineNative = void (*) (JNIEnv*, jobject);

// toUTF16 points into storage owned by the local string, so the units are copied out before it
// goes. The copy ends at the first null character.
std::u16string utf16Of (const std::string& utf8)
{
    const auto text = juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    const auto* units = text.toUTF16().getAddress();
    return std::u16string (reinterpret_cast<const char16_t*> (units));
}

class EngineNativeTest : public JvmTest
{
protected:
    void SetUp() override
    {
        JvmTest::SetUp();

        // A skip or fatal failure in the base SetUp merely returns from that function, so it has
        // to be checked before env is used.
        if (IsSkipped() || HasFatalFailure())
            return;

        systemClass = env->FindClass ("zephrin/core/ZephrinSystem");
        ASSERT_NE (systemClass, nullptr);
    }

    /** The four folders as Java reads them through the system class. */
    std::vector<std::u16string> foldersSeenByJava()
    {
        std::vector<std::u16string> folders;

        for (const char* getter : { "GetApplicationPath", "GetLibraryPath", "GetDocumentsPath", "GetRecordingPath" })
        {
            auto* method = env->GetStaticMethodID (systemClass, getter, "()Ljava/lang/String;");
            auto* folder = static_cast<jstring> (env->CallStaticObjectMethod (systemClass, method));
            EXPECT_EQ (TestJvm::takeException (env), "") << getter;
            EXPECT_NE (folder, nullptr) << getter;
            // The marker keeps the list at four entries when a getter returns null, so the
            // comparison shows which folder failed.
            folders.push_back (folder != nullptr ? TestJvm::utf16 (env, folder) : u"<null>");
            env->DeleteLocalRef (folder);
        }

        return folders;
    }

    jclass systemClass = nullptr;
};

TEST_F (EngineNativeTest, FoldersReadBackThroughJavaAndTooLongPathsAreRefused)
{
    // Has to come before the first SetFolders call, as the folders are kept between calls.
    EXPECT_EQ (foldersSeenByJava(), std::vector<std::u16string> (4, u""));

    auto setFolders = TestJvm::entryPoint<SetFolders> ("SetFolders");
    auto setRecordingFolder = TestJvm::entryPoint<SetRecordingFolder> ("SetRecordingFolder");
    auto* applicationBuffer = static_cast<const char*> (TestJvm::lookUp ("gApplicationPath"));
    ASSERT_NE (setFolders, nullptr);
    ASSERT_NE (setRecordingFolder, nullptr);
    ASSERT_NE (applicationBuffer, nullptr);

    const std::string previous = "/opt/Zephrin";
    // The buffer holds 2048 bytes with the terminating null, so 2047 bytes of text is the limit.
    // It counts bytes, not characters: 2043 + 4 fits, 2046 + 2 doesn't.
    const std::string longest (2047, 'a');
    const std::string multibyteAtTheEnd = std::string (2043, 'b') + "\xf0\x9f\x8e\x9b";   // 2047 bytes
    const std::string splitCharacter = std::string (2046, 'c') + "\xc3\xa9";               // 2048 bytes

    const struct
    {
        const char* name;
        std::string path;
        bool kept;
    } cases[] = {
        { "short", "/home/user/Music", true },
        { "characters of two to four bytes", "/home/j\xc3\xbcrgen/\xe6\x97\xa5\xe6\x9c\xac/\xf0\x9f\x8e\x9b", true },
        { "2047 bytes", longest, true },
        { "2047 bytes ending in a four-byte character", multibyteAtTheEnd, true },
        { "empty", "", true },
        { "2048 bytes", longest + "a", false },
        { "2048 bytes, the last character cut", splitCharacter, false },
        { "3000 bytes", std::string (3000, 'd'), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A known short path goes in first, so that a refusal can be recognised by the old value
        // still being there. The capture starts after it and so holds the output of the tested
        // calls alone.
        setFolders (previous.c_str(), previous.c_str(), previous.c_str());
        setRecordingFolder (previous.c_str());

        CapturedStream errors (2);
        setFolders (c.path.c_str(), c.path.c_str(), c.path.c_str());
        setRecordingFolder (c.path.c_str());
        const auto logged = errors.finish();

        const auto expected = utf16Of (c.kept ? c.path : previous);
        EXPECT_EQ (foldersSeenByJava(), std::vector<std::u16string> (4, expected));
        EXPECT_EQ (logged.find ("refused") != std::string::npos, ! c.kept) << logged;
    }

    // A short path after a long one leaves nothing of the long one behind.
    setFolders (longest.c_str(), longest.c_str(), longest.c_str());
    setFolders ("/x", "/y", "/z");
    EXPECT_EQ (std::string (applicationBuffer), "/x");
    // Compares all 2048 bytes, since a C string ends at the first null and would miss leftovers of
    // the long path.
    EXPECT_EQ (std::string (applicationBuffer, 2048), std::string ("/x") + std::string (2046, '\0'));
}

TEST_F (EngineNativeTest, LogNativesPrintTheTextAndTheRetiredMenuOnlyWarns)
{
    CapturedStream output (1);

    for (const char* name : { "Log", "LogError", "OutputDebug" })
    {
        auto* method = env->GetStaticMethodID (systemClass, name, "(Ljava/lang/String;)V");
        env->CallStaticVoidMethod (systemClass, method, env->NewStringUTF ("same text \xc3\xbc"));
        EXPECT_TRUE (TestJvm::noException (env)) << name;
        // A null text must neither throw nor print: six calls give three lines in the output
        // expected below.
        env->CallStaticVoidMethod (systemClass, method, nullptr);
        EXPECT_TRUE (TestJvm::noException (env)) << name;
    }

    auto* menu = env->GetStaticMethodID (systemClass, "ShowDropDownMenu", "([Ljava/lang/String;ILzephrin/core/ZephrinComponent;)I");
    auto* items = env->NewObjectArray (2, env->FindClass ("java/lang/String"), env->NewStringUTF ("item"));
    const auto chosen = env->CallStaticIntMethod (systemClass, menu, items, 1, nullptr);
    EXPECT_TRUE (TestJvm::noException (env));
    EXPECT_EQ (chosen, 0);
    EXPECT_EQ (output.finish(), "same text \xc3\xbc\nsame text \xc3\xbc\nsame text \xc3\xbc\n"
                                "Error: Deprecated ShowDropDownMenu called.\n");
}

// Bit 0x8000 of the control register flushes tiny results to zero, and bit 0x0040 reads denormal
// inputs as zero. The call has to add both and leave the rest: 0x7f80 becomes 0xffc0, with its
// rounding bits 0x6000 untouched.
TEST_F (EngineNativeTest, FloatingPointModeSetsBothBitsAndKeepsTheOthers)
{
    auto prepare = TestJvm::entryPoint<EngineNative> ("JavaEngine_PrepareProcessor");
    ASSERT_NE (prepare, nullptr);

    const auto saved = _mm_getcsr();
    const struct
    {
        unsigned int before, after;
    } cases[] = {
        { 0x1f80, 0x9fc0 },   // default mode
        { 0x9f80, 0x9fc0 },   // flush-to-zero already set
        { 0x1fc0, 0x9fc0 },   // denormals-are-zero already set
        { 0x9fc0, 0x9fc0 },   // both set
        { 0x7f80, 0xffc0 },   // rounding towards zero kept
        { 0x1d80, 0x9dc0 },   // an unmasked exception kept
    };

    for (const auto& c : cases)
    {
        _mm_setcsr (c.before);
        prepare (env, nullptr);
        const auto after = _mm_getcsr();
        // The old mode is restored before the expectation, so the test framework doesn't run with
        // changed rounding or an unmasked exception.
        _mm_setcsr (saved);
        EXPECT_EQ (after, c.after) << std::hex << "from 0x" << c.before;
    }

    // Through Java too: the bound native runs and returns normally.
    env->CallStaticVoidMethod (systemClass, env->GetStaticMethodID (systemClass, "PrepareProcessor", "()V"));
    EXPECT_TRUE (TestJvm::noException (env));
}

/** Answers the class loader's question with fixed bytes and keeps the name it was asked for. */
class FakeEngine : public ZephrinClassLoaderCommon
{
public:
    jbyteArray JavaEngine_GetClassData (JNIEnv* env, jobject, jstring className) override
    {
        askedFor = TestJvm::utf16 (env, className);
        auto* bytes = env->NewByteArray (3);
        const jbyte data[] = { 1, 2, 3 };
        env->SetByteArrayRegion (bytes, 0, 3, data);
        return bytes;
    }

    // Stays empty until Java asks, so comparing it at the end also proves that the call arrived
    // here.
    std::u16string askedFor;
};

TEST_F (EngineNativeTest, ClassDataComesFromTheEngineTheLoaderNames)
{
    FakeEngine engine;
    auto* loaderClass = env->FindClass ("zephrin/core/ZephrinClassLoader");
    auto* construct = env->GetMethodID (loaderClass, "<init>", "(J)V");
    auto* getClassData = env->GetMethodID (loaderClass, "GetClassData", "(Ljava/lang/String;)[B");

    auto* withoutEngine = env->NewObject (loaderClass, construct, (jlong) 0);
    ASSERT_TRUE (TestJvm::noException (env));
    // A loader made with address 0 has no engine and returns null without throwing.
    EXPECT_EQ (env->CallObjectMethod (withoutEngine, getClassData, env->NewStringUTF ("a/B")), nullptr);
    EXPECT_TRUE (TestJvm::noException (env));

    // The engine is reached through its class-data interface, as the engine's first base.
    ZephrinClassLoaderCommon* common = &engine;
    // The address must be taken from the base pointer: an integer carries no type, so no base
    // adjustment can happen on the way back. The engine has to stay alive while Java uses the
    // number.
    auto* withEngine = env->NewObject (loaderClass, construct, (jlong) reinterpret_cast<uintptr_t> (common));
    ASSERT_TRUE (TestJvm::noException (env));
    auto* bytes = static_cast<jbyteArray> (env->CallObjectMethod (withEngine, getClassData, env->NewStringUTF ("mod/Main")));
    ASSERT_TRUE (TestJvm::noException (env));
    ASSERT_NE (bytes, nullptr);
    EXPECT_EQ (env->GetArrayLength (bytes), 3);
    EXPECT_EQ (engine.askedFor, u"mod/Main");
}
}

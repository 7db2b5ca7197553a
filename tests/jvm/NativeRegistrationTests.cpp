/*
 * Binds the jar's native methods to the entry library in a live Java virtual machine and checks
 * the binding from both sides. Most checks walk nativeMethodTable: they call its rows on objects
 * without an instance, compare them with what reflection reads from the jar, or count what arrives
 * at a recording interface. A fixture starts the machine on its class path first, and the test
 * body then does the registration itself, so log and flag can be watched around it. The
 * initialized flag and the bindings belong to the process, so earlier tests in the same process
 * can change what a later one finds.
 */
#include "jvm/support/TestJvm.h"

#include "ZephrinCommonRecorder.h"
#include "core/NativeRegistration.h"
#include "core/ZephrinObjects.h"
#include "support/CapturingLogger.h"

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using RegisterContext = bool (*) (ZephrinObjects*);
using UnregisterContext = void (*) (ZephrinObjects*);

// The descriptor is part of the name, so overloads stay distinct in a failure message, as in
// zephrin/core/ZephrinKnob.SetKnobRange(DDDZI)V.
std::string rowName (const NativeMethodRow& row)
{
    return std::string (row.className) + "." + row.methodName + row.signature;
}

// Copies the characters before they are released, because the pointer is invalid after
// ReleaseStringUTFChars. The string must not be null; declaredNatives checks that before it calls.
std::string text (JNIEnv* env, jstring s)
{
    const char* chars = env->GetStringUTFChars (s, nullptr);
    std::string result (chars);
    env->ReleaseStringUTFChars (s, chars);
    return result;
}

/** Every native method that a class of the jar declares, as name plus descriptor, read by reflection. */
std::set<std::string> declaredNatives (JNIEnv* env, const char* className)
{
    LocalFrame frame (env, 64);
    std::set<std::string> result;

    auto* type = env->FindClass (className);

    // A failed FindClass leaves an exception pending, which must be cleared before further JNI
    // calls. The empty set then differs from the table's natives, so the caller still fails for
    // that class.
    if (type == nullptr)
    {
        env->ExceptionClear();
        return result;
    }

    auto* classClass = env->FindClass ("java/lang/Class");
    auto* methodClass = env->FindClass ("java/lang/reflect/Method");
    auto* methodTypeClass = env->FindClass ("java/lang/invoke/MethodType");
    auto* getDeclaredMethods = env->GetMethodID (classClass, "getDeclaredMethods", "()[Ljava/lang/reflect/Method;");
    auto* getModifiers = env->GetMethodID (methodClass, "getModifiers", "()I");
    auto* getName = env->GetMethodID (methodClass, "getName", "()Ljava/lang/String;");
    auto* getReturnType = env->GetMethodID (methodClass, "getReturnType", "()Ljava/lang/Class;");
    auto* getParameterTypes = env->GetMethodID (methodClass, "getParameterTypes", "()[Ljava/lang/Class;");
    auto* methodType = env->GetStaticMethodID (methodTypeClass, "methodType",
                                               "(Ljava/lang/Class;[Ljava/lang/Class;)Ljava/lang/invoke/MethodType;");
    auto* toDescriptor = env->GetMethodID (methodTypeClass, "toMethodDescriptorString", "()Ljava/lang/String;");
    // The bit that java.lang.reflect.Modifier defines as NATIVE in the value of getModifiers.
    constexpr jint nativeModifier = 0x100;

    // Each call into Java is checked before the next JNI call, as the checked JNI requires.
    const auto call = [env] (jobject target, jmethodID method) -> jobject
    {
        auto* result = env->CallObjectMethod (target, method);
        return TestJvm::noException (env) ? result : nullptr;
    };

    // The array is null if the call threw; the loop condition tests that first, so GetArrayLength
    // is not reached with null.
    auto* methods = static_cast<jobjectArray> (call (type, getDeclaredMethods));

    for (jsize i = 0; methods != nullptr && i < env->GetArrayLength (methods); ++i)
    {
        LocalFrame inner (env, 16);
        auto* method = env->GetObjectArrayElement (methods, i);
        const auto modifiers = env->CallIntMethod (method, getModifiers);

        // The exception is tested before the bits, since the number returned by a call that threw
        // has no meaning.
        if (! TestJvm::noException (env) || (modifiers & nativeModifier) == 0)
            continue;

        auto* name = static_cast<jstring> (call (method, getName));
        // MethodType turns the reflected return and parameter types into descriptor text such as
        // (DDDZI)V, the form the table's signature column uses, so the two can be compared as
        // strings.
        auto* shape = env->CallStaticObjectMethod (methodTypeClass, methodType, call (method, getReturnType),
                                                   call (method, getParameterTypes));
        auto* descriptor = TestJvm::noException (env) ? static_cast<jstring> (call (shape, toDescriptor)) : nullptr;

        if (name != nullptr && descriptor != nullptr)
            result.insert (text (env, name) + text (env, descriptor));
    }

    return result;
}

/** The result that a native gives to an object of no plug-in instance. */
bool isEmptyResult (const NativeMethodRow& row, const NativeCall& call)
{
    // Held as a std::string so that the comparisons below compare characters and not pointers.
    const std::string exportName = row.exportName;

    // The type letter selects the member of the result union that may be read. Letters without a
    // case of their own fall to the default, which reads an object reference.
    switch (call.resultType)
    {
        case 'V': return true;
        case 'Z': return call.result.z == JNI_FALSE;
        case 'J': return call.result.j == 0;
        case 'D': return call.result.d == 0.0;
        // Two integer getters answer -1 without an instance and the others 0. A new native with
        // another empty value needs a case here, or the tests without an instance report it.
        case 'I':
            if (exportName == "ZephrinPluginHost_GetLastChangedParam" || exportName == "ZephrinPluginHost_GetProgram")
                return call.result.i == -1;
            return call.result.i == 0;
        // The two zoom getters answer a factor of 1 without an instance, where other float natives
        // answer 0.
        case 'F':
            if (exportName == "ZephrinViewport_GetVerticalZoom" || exportName == "ZephrinViewport_GetHorizontalZoom")
                return call.result.f == 1.0f;
            return call.result.f == 0.0f;
        default:
            // The engine's folder getters answer a string even when no folder was set.
            if (std::strstr (row.signature, ")Ljava/lang/String;") != nullptr && row.slot == 0)
                return call.result.l != nullptr;
            return call.result.l == nullptr;
    }
}

/** Calls every native of the table (except those of skippedClass) on objects of no instance and
    answers one message per native that threw or gave another result than the empty one. */
std::vector<std::string> callEveryNativeWithoutContext (JNIEnv* env, const char* skippedClass = nullptr)
{
    std::vector<std::string> failures;
    const CapturedStream quiet (1);

    for (const auto& row : nativeMethodTable)
    {
        if (skippedClass != nullptr && std::strcmp (row.className, skippedClass) == 0)
            continue;

        // A frame for each row, so that local references do not pile up over the whole table.
        LocalFrame frame (env, 16);
        jobject object = nullptr;

        // Static rows keep a null object, as there is no receiver to make. For the others
        // AllocObject skips the constructors, so the fields hold Java's zero defaults and no
        // instance is attached.
        if (! row.isStatic)
        {
            auto* type = env->FindClass (row.className);
            object = type != nullptr ? env->AllocObject (type) : nullptr;
            // FindClass or AllocObject may have thrown. The exception has to go before the native
            // is called, or it would be taken for one of the native's own.
            env->ExceptionClear();
        }

        const auto call = callWithZeroArguments (env, row, object);

        // The exception is looked at first: after a throw the result means nothing, and a row
        // yields one message at most.
        if (! call.exception.empty())
            failures.push_back (rowName (row) + " threw " + call.exception);
        else if (! isEmptyResult (row, call))
            failures.push_back (rowName (row) + " gave a result without an instance");
    }

    return failures;
}

/** A virtual machine on a given class path, with the natives not yet registered by the fixture. */
class RegistrationTest : public ::testing::Test
{
protected:
    // Called from SetUp, so a skip or a fatal failure here keeps the test body from running and
    // the bodies may use env unchecked. A null env while a machine exists skips the test; with no
    // machine at all it fails.
    void startOn (const char* classPath)
    {
        std::string whyNot;
        env = TestJvm::start (classPath, whyNot);

        if (env == nullptr && TestJvm::vm() != nullptr)
            GTEST_SKIP() << whyNot;

        ASSERT_NE (env, nullptr) << whyNot;
        ASSERT_NE (TestJvm::entryLibrary(), nullptr);
    }

    /** Registration on a class path where one class does not bind: the failure is reported and
        logged, the flag stays clear and every other class is bound. */
    void expectOnlyThisClassUnbound (const char* className)
    {
        // Starts capturing before the registration, so that the lines written during it are in the
        // log.
        const CapturingLogger log;
        auto isInitialized = TestJvm::entryPoint<bool (*)()> ("IsInitialized");

        EXPECT_FALSE (NativeRegistration::RegisterAndSetInitialized (TestJvm::vm(), TestJvm::entryLibrary()));
        EXPECT_FALSE (isInitialized());
        // A class that does not bind can leave a Java exception pending; registration has to clear
        // it before it returns.
        EXPECT_FALSE (env->ExceptionCheck());

        const auto logged = log.lines().joinIntoString ("\n");
        EXPECT_TRUE (logged.contains (className)) << logged;
        EXPECT_TRUE (logged.contains ("flag stays clear")) << logged;

        // The unbound class is left out because its natives would throw. A native of another class
        // that stayed unbound throws too, and so turns up among the failures.
        for (const auto& failure : callEveryNativeWithoutContext (env, className))
            ADD_FAILURE() << failure;
    }

    // Valid on the thread it was obtained for, as JNI ties an environment to its thread.
    JNIEnv* env = nullptr;
};

class NativeRegistrationTest : public RegistrationTest
{
protected:
    void SetUp() override  { startOn (ZEPHRIN_JAR); }
};

// Runs on a class path other than NativeRegistrationTest's. If the process already has a machine
// and TestJvm::start answers null for this path, startOn skips the test.
class NativeRegistrationWithoutEllipseTest : public RegistrationTest
{
protected:
    void SetUp() override  { startOn (ZEPHRIN_JAR_WITHOUT_ELLIPSE); }
};

class NativeRegistrationWithStaleLineTest : public RegistrationTest
{
protected:
    void SetUp() override  { startOn (ZEPHRIN_JAR_WITH_STALE_LINE); }
};

// Calling the natives is the proof of binding: an unbound one throws UnsatisfiedLinkError, while a
// bound one gives its empty result. A successful registration must also write nothing to the log.
TEST_F (NativeRegistrationTest, BindsEveryNativeOfEveryClassAndSetsTheFlag)
{
    const CapturingLogger log;
    auto isInitialized = TestJvm::entryPoint<bool (*)()> ("IsInitialized");

    ASSERT_TRUE (NativeRegistration::RegisterAndSetInitialized (TestJvm::vm(), TestJvm::entryLibrary()));
    EXPECT_TRUE (isInitialized());
    EXPECT_TRUE (log.lines().isEmpty()) << log.lines().joinIntoString ("\n");
    EXPECT_FALSE (env->ExceptionCheck());

    for (const auto& failure : callEveryNativeWithoutContext (env))
        ADD_FAILURE() << failure;
}

// Compares whole sets for each class of the table, so a native missing from the jar fails as much
// as one the jar declares beyond the table.
TEST_F (NativeRegistrationTest, TheJarDeclaresExactlyTheNativesOfTheTable)
{
    std::map<std::string, std::set<std::string>> expected;

    for (const auto& row : nativeMethodTable)
        expected[row.className].insert (std::string (row.methodName) + row.signature);

    // Counts distinct class names, not rows. Adding a class with natives to the table means
    // raising this number.
    ASSERT_EQ (expected.size(), 30u);

    for (const auto& [className, natives] : expected)
        EXPECT_EQ (declaredNatives (env, className.c_str()), natives) << className;
}

// Runs each row that has a slot against a recorder in place of the real interface, which shows
// that the Java name, the export and the interface method belong together.
TEST_F (NativeRegistrationTest, EveryNativeReachesTheInterfaceMethodOfItsExport)
{
    ASSERT_TRUE (NativeRegistration::RegisterAndSetInitialized (TestJvm::vm(), TestJvm::entryLibrary()));

    ZephrinCommonRecorder recorder;
    ZephrinObjects context;
    context.commonInterface = &recorder;
    auto registerContext = TestJvm::entryPoint<RegisterContext> ("RegisterZephrinObjects");
    auto unregisterContext = TestJvm::entryPoint<UnregisterContext> ("UnregisterZephrinObjects");
    ASSERT_TRUE (registerContext (&context));

    int instanceRows = 0;

    for (const auto& row : nativeMethodTable)
    {
        // Rows with slot 0 do not go through the recorded interface, so there is no call to count.
        if (row.slot == 0)
            continue;

        ++instanceRows;
        LocalFrame frame (env, 16);
        // The Java object carries the context's address as a long. The step through uintptr_t
        // keeps the pointer's bits on platforms where pointers are narrower than jlong.
        auto* object = newJavaTwin (env, row.className, (jlong) reinterpret_cast<uintptr_t> (&context));
        ASSERT_NE (object, nullptr) << row.className << " has no zephrinObjects field";

        // The count and the cleared name are set up afresh for each row: exactly one more call
        // rules out both none and two, and a null name cannot match by being left over from the
        // previous row.
        const auto callsBefore = recorder.callCount;
        recorder.lastCall = nullptr;
        const auto call = callWithZeroArguments (env, row, object);

        EXPECT_EQ (call.exception, "") << rowName (row);
        EXPECT_EQ (recorder.callCount, callsBefore + 1) << rowName (row);
        EXPECT_STREQ (recorder.lastCall, row.exportName) << rowName (row);

        // The recorder's results differ from every empty result, so each must reach Java unchanged.
        switch (call.resultType)
        {
            // 7.5 is exactly representable as float and as double, so plain equality is right.
            // Void and object results have no case; for them the call count and the recorded name
            // are the check.
            case 'Z': EXPECT_EQ (call.result.z, JNI_TRUE) << rowName (row); break;
            case 'I': EXPECT_EQ (call.result.i, 7) << rowName (row); break;
            case 'J': EXPECT_EQ (call.result.j, 7) << rowName (row); break;
            case 'F': EXPECT_EQ (call.result.f, 7.5f) << rowName (row); break;
            case 'D': EXPECT_EQ (call.result.d, 7.5) << rowName (row); break;
            default: break;
        }
    }

    // Guards against a loop that passes because it skipped rows. It changes with the number of
    // rows that have a slot.
    EXPECT_EQ (instanceRows, 290);
    // Takes the context out of the registry before it and the recorder go out of scope.
    unregisterContext (&context);
}

TEST_F (NativeRegistrationTest, WithoutEntryPointsNothingIsBoundAndFailureIsReported)
{
    auto isInitialized = TestJvm::entryPoint<bool (*)()> ("IsInitialized");

    // Bindings last as long as the process, so after a successful registration in an earlier test
    // the last check here could not see an unbound native.
    if (isInitialized())
        GTEST_SKIP() << "needs a process in which nothing was registered yet";

    // A handle that exports none of the entry points: every class must stay unbound.
    auto* self = dlopen (nullptr, RTLD_NOW);
    const CapturingLogger log;

    // Three ways to fail: a library without the exports, no library handle, and no virtual
    // machine. After all three the flag must still be clear.
    EXPECT_FALSE (NativeRegistration::RegisterAndSetInitialized (TestJvm::vm(), self));
    EXPECT_FALSE (NativeRegistration::RegisterAndSetInitialized (TestJvm::vm(), nullptr));
    EXPECT_FALSE (NativeRegistration::RegisterAndSetInitialized (nullptr, TestJvm::entryLibrary()));
    EXPECT_FALSE (isInitialized());
    EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("ZephrinKnob_SetKnobRange"));
    dlclose (self);
    EXPECT_FALSE (env->ExceptionCheck());

    // Looking up the class and the method works without a binding; the error comes when the native
    // is called. The arguments follow the descriptor (DDDZI)V: three doubles, a boolean and an
    // int.
    auto* type = env->FindClass ("zephrin/core/ZephrinKnob");
    auto* object = env->AllocObject (type);
    auto* method = env->GetMethodID (type, "SetKnobRange", "(DDDZI)V");
    env->CallVoidMethod (object, method, 0.0, 1.0, 0.5, JNI_FALSE, 0);
    EXPECT_NE (TestJvm::takeException (env).find ("UnsatisfiedLinkError"), std::string::npos);
}

TEST_F (NativeRegistrationWithoutEllipseTest, AMissingClassIsReportedAndTheOthersStayBound)
{
    expectOnlyThisClassUnbound ("zephrin/core/ZephrinEllipse");
}

// The class is found here, unlike in the test above, but JNI refuses to register a method that the
// class does not declare as native.
TEST_F (NativeRegistrationWithStaleLineTest, AClassThatDeclaresOtherNativesIsReportedAndTheOthersStayBound)
{
    expectOnlyThisClassUnbound ("zephrin/core/ZephrinLine");
}
}

/*
 * Keeps one Java virtual machine and one entry library for the process, and gives tests their JNI
 * helpers. JvmTest::SetUp starts or reuses the machine, registers the natives if the library does
 * not yet report them, then opens a local frame that TearDown pops. callWithZeroArguments makes a
 * call from a table row and hands any exception to takeException, which clears it and returns its
 * text. CapturedStream stands apart: it redirects a descriptor to a temporary file and reads that
 * back.
 */
#include "jvm/support/TestJvm.h"

#include "core/NativeRegistration.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>
#include <vector>

namespace
{
// Null until a machine has been created, and null again after a failed attempt; start and
// JvmTest::SetUp both decide by it.
JavaVM* processVm = nullptr;
std::string processClassPath;

using CreateJavaVM = jint (*) (JavaVM**, void**, void*);

std::string describeDlError()
{
    // dlerror forgets its message once read, so it is called a single time and the answer kept.
    const char* error = dlerror();
    return error != nullptr ? error : "unknown error";
}
}

namespace TestJvm
{
JNIEnv* start (const std::string& classPath, std::string& whyNot)
{
    if (processVm != nullptr)
    {
        if (classPath != processClassPath)
        {
            whyNot = "this process already runs a virtual machine on another class path";
            return nullptr;
        }

        void* env = nullptr;
        // GetEnv attaches nothing: on a thread the machine does not know, env stays null and so
        // does the result.
        processVm->GetEnv (&env, JNI_VERSION_1_8);
        return static_cast<JNIEnv*> (env);
    }

    auto* runtime = dlopen (ZEPHRIN_JVM_LIBRARY, RTLD_NOW | RTLD_LOCAL);

    if (runtime == nullptr)
    {
        whyNot = "cannot open the Java runtime: " + describeDlError();
        return nullptr;
    }

    auto create = reinterpret_cast<CreateJavaVM> (dlsym (runtime, "JNI_CreateJavaVM"));

    if (create == nullptr)
    {
        whyNot = "the Java runtime has no JNI_CreateJavaVM";
        return nullptr;
    }

    // The option holds a bare pointer into this string, which must therefore live until create
    // returns.
    std::string classPathOption = "-Djava.class.path=" + classPath;
    std::vector<JavaVMOption> options;
    options.push_back ({ const_cast<char*> (classPathOption.c_str()), nullptr });
    options.push_back ({ const_cast<char*> ("-Djava.awt.headless=true"), nullptr });
    // Fails the test process on JNI misuse, such as a call made with an exception pending.
    options.push_back ({ const_cast<char*> ("-Xcheck:jni"), nullptr });

    JavaVMInitArgs args {};
    args.version = JNI_VERSION_1_8;
    args.nOptions = (jint) options.size();
    args.options = options.data();
    // An option the runtime does not know makes creation fail instead of being dropped silently.
    args.ignoreUnrecognized = JNI_FALSE;

    void* env = nullptr;

    if (create (&processVm, &env, &args) != JNI_OK || processVm == nullptr)
    {
        processVm = nullptr;
        whyNot = "JNI_CreateJavaVM failed";
        return nullptr;
    }

    processClassPath = classPath;
    return static_cast<JNIEnv*> (env);
}

JavaVM* vm()
{
    return processVm;
}

void* entryLibrary()
{
    // The static remembers a failed open as well: later calls answer null without trying again.
    static void* handle = dlopen (ZEPHRIN_COMMON_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

void* lookUp (const char* name)
{
    // dlsym takes a null handle as RTLD_DEFAULT and would search the whole process, hence the
    // check.
    return entryLibrary() != nullptr ? dlsym (entryLibrary(), name) : nullptr;
}

std::string takeException (JNIEnv* env)
{
    jthrowable thrown = env->ExceptionOccurred();

    if (thrown == nullptr)
        return {};

    // FindClass and the calls after it may not run with an exception pending, so it is cleared
    // while thrown keeps the object.
    env->ExceptionClear();
    auto* throwableClass = env->FindClass ("java/lang/Throwable");
    auto* toString = env->GetMethodID (throwableClass, "toString", "()Ljava/lang/String;");
    auto* text = static_cast<jstring> (env->CallObjectMethod (thrown, toString));
    // Stays the answer when toString throws or returns null, so a thrown exception does not look
    // like none.
    std::string result = "exception";

    // toString itself may throw; the checked JNI wants that looked at before the next call.
    if (env->ExceptionCheck())
    {
        env->ExceptionClear();
        text = nullptr;
    }

    if (text != nullptr)
    {
        const char* chars = env->GetStringUTFChars (text, nullptr);
        result = chars;
        env->ReleaseStringUTFChars (text, chars);
        env->DeleteLocalRef (text);
    }

    env->ExceptionClear();
    env->DeleteLocalRef (throwableClass);
    env->DeleteLocalRef (thrown);
    return result;
}

bool noException (JNIEnv* env)
{
    const auto thrown = takeException (env);
    EXPECT_EQ (thrown, "");
    return thrown.empty();
}

std::u16string utf16 (JNIEnv* env, jstring text)
{
    // Counts UTF-16 units, not characters: U+1F600 gives 2, stored as D83D DE00.
    const auto length = env->GetStringLength (text);
    std::u16string result ((size_t) length, u'\0');
    env->GetStringRegion (text, 0, length, reinterpret_cast<jchar*> (result.data()));
    return result;
}
}

CapturedStream::CapturedStream (int fd) : mFd (fd)
{
    // Text still in stdio buffers belongs to the old stream; unflushed, it would end up in the
    // capture.
    std::fflush (nullptr);
    char name[] = "/tmp/zephrin-captured-XXXXXX";
    mFile = mkstemp (name);

    if (mFile >= 0)
    {
        // The open descriptor keeps the file alive without its name, so nothing stays in /tmp even
        // after a crash.
        unlink (name);
        mSaved = dup (mFd);
        dup2 (mFile, mFd);
    }
}

CapturedStream::~CapturedStream()
{
    finish();
}

std::string CapturedStream::finish()
{
    // Reached on a repeated call, such as the destructor's after an explicit finish, and when no
    // temporary file could be made.
    if (mSaved < 0)
        return mText;

    std::fflush (nullptr);
    dup2 (mSaved, mFd);
    close (mSaved);
    mSaved = -1;

    // Duplicated descriptors share one file offset, which the writes left at the end.
    lseek (mFile, 0, SEEK_SET);
    char buffer[4096];

    for (ssize_t n; (n = read (mFile, buffer, sizeof (buffer))) > 0;)
        mText.append (buffer, (size_t) n);

    close (mFile);
    mFile = -1;
    return mText;
}

NativeCall callWithZeroArguments (JNIEnv* env, const NativeMethodRow& row, jobject object)
{
    NativeCall call;
    const auto* close = std::strchr (row.signature, ')');
    // For "(JJ)J" this is 'J'; for an object or array result it is 'L' or '[', which the switch
    // below handles by default.
    call.resultType = close[1];

    // One zero jvalue per argument; a zeroed jvalue is 0, false, 0.0 or null for every type.
    std::vector<jvalue> arguments (std::strlen (row.signature), jvalue {});

    auto* type = env->FindClass (row.className);

    if (type == nullptr)
    {
        call.exception = "class not found: " + TestJvm::takeException (env);
        return call;
    }

    auto* method = row.isStatic ? env->GetStaticMethodID (type, row.methodName, row.signature)
                                : env->GetMethodID (type, row.methodName, row.signature);

    if (method == nullptr)
    {
        call.exception = "method not declared: " + TestJvm::takeException (env);
        env->DeleteLocalRef (type);
        return call;
    }

    // The signature's length is more than enough: "(JJ)J" makes five values, of which the call
    // reads two.
    auto* args = arguments.data();

    switch (call.resultType)
    {
        case 'V':
            row.isStatic ? env->CallStaticVoidMethodA (type, method, args) : env->CallVoidMethodA (object, method, args);
            break;
        case 'Z':
            call.result.z = row.isStatic ? env->CallStaticBooleanMethodA (type, method, args) : env->CallBooleanMethodA (object, method, args);
            break;
        case 'I':
            call.result.i = row.isStatic ? env->CallStaticIntMethodA (type, method, args) : env->CallIntMethodA (object, method, args);
            break;
        case 'J':
            call.result.j = row.isStatic ? env->CallStaticLongMethodA (type, method, args) : env->CallLongMethodA (object, method, args);
            break;
        case 'F':
            call.result.f = row.isStatic ? env->CallStaticFloatMethodA (type, method, args) : env->CallFloatMethodA (object, method, args);
            break;
        case 'D':
            call.result.d = row.isStatic ? env->CallStaticDoubleMethodA (type, method, args) : env->CallDoubleMethodA (object, method, args);
            break;
        default:
            call.result.l = row.isStatic ? env->CallStaticObjectMethodA (type, method, args) : env->CallObjectMethodA (object, method, args);
            break;
    }

    // When this text is not empty, the result holds nothing meaningful.
    call.exception = TestJvm::takeException (env);
    env->DeleteLocalRef (type);
    return call;
}

jobject newJavaTwin (JNIEnv* env, const char* className, jlong zephrinObjects)
{
    auto* type = env->FindClass (className);

    if (type == nullptr)
    {
        env->ExceptionClear();
        return nullptr;
    }

    auto* field = env->GetFieldID (type, "zephrinObjects", "J");
    jobject object = nullptr;

    if (field != nullptr)
    {
        // AllocObject runs no constructor, so the other fields keep Java's defaults of zero, false
        // or null.
        object = env->AllocObject (type);

        if (object != nullptr)
            env->SetLongField (object, field, zephrinObjects);
    }

    // A missing field leaves NoSuchFieldError pending, which would spoil the caller's next JNI
    // call.
    env->ExceptionClear();
    env->DeleteLocalRef (type);
    return object;
}

void JvmTest::SetUp()
{
    std::string whyNot;
    env = TestJvm::start (ZEPHRIN_JAR, whyNot);

    // With a machine already running, a null env is taken as a class path mismatch and skips the
    // test; with none, the assertion below fails it.
    if (env == nullptr && TestJvm::vm() != nullptr)
        GTEST_SKIP() << whyNot;

    ASSERT_NE (env, nullptr) << whyNot;
    ASSERT_NE (TestJvm::entryLibrary(), nullptr) << dlerror();

    auto isInitialized = TestJvm::entryPoint<bool (*)()> ("IsInitialized");
    ASSERT_NE (isInitialized, nullptr);

    // The registration outlasts a single test, so later tests in the same process do not repeat
    // it.
    if (! isInitialized())
        ASSERT_TRUE (NativeRegistration::RegisterAndSetInitialized (TestJvm::vm(), TestJvm::entryLibrary()));

    mFrame = std::make_unique<LocalFrame> (env, 256);
}

void JvmTest::TearDown()
{
    // Ends the local references made since SetUp. After a skipped or failed SetUp there is no
    // frame, and reset does nothing.
    mFrame.reset();
}

#pragma once

#include "ZephrinNativeTable.h"

#include <gtest/gtest.h>
#include <jni.h>

#include <memory>
#include <string>

/** The process's one Java virtual machine and the built entry library, for tests that bind and
    call the Java natives. ctest runs every test in a process of its own; run directly, the tests
    share the first virtual machine, and a test that needs another class path skips itself. */
namespace TestJvm
{
    /** The calling thread's environment of the virtual machine on this class path, created on first
        use; null with the reason in whyNot when that is impossible. */
    JNIEnv* start (const std::string& classPath, std::string& whyNot);

    JavaVM* vm();

    /** The built libZephrinCommon.so, opened once per process as the engine opens it. */
    void* entryLibrary();

    /** An export of the entry library, or null. */
    void* lookUp (const char* name);

    template <typename Function>
    Function entryPoint (const char* name)
    {
        return reinterpret_cast<Function> (lookUp (name));
    }

    /** Text of a pending Java exception (cleared), or empty when none is pending. Every call into
        Java is followed by it or by noException, as the checked JNI of the tests requires. */
    std::string takeException (JNIEnv* env);

    /** True when no Java exception is pending; otherwise a test failure naming it. */
    bool noException (JNIEnv* env);

    /** A Java string as UTF-16, for exact comparisons of any character. */
    std::u16string utf16 (JNIEnv* env, jstring text);
}

/** A JNI local frame popped when the holder goes, so loops over the table do not pile up references. */
class LocalFrame
{
public:
    LocalFrame (JNIEnv* env, int capacity) : mEnv (env)  { mEnv->PushLocalFrame (capacity); }
    ~LocalFrame()                                      { mEnv->PopLocalFrame (nullptr); }

    LocalFrame (const LocalFrame&) = delete;
    LocalFrame& operator= (const LocalFrame&) = delete;

private:
    JNIEnv* mEnv;
};

/** Everything written to a standard stream (1 or 2) while the holder lives. */
class CapturedStream
{
public:
    explicit CapturedStream (int fd);
    ~CapturedStream();

    /** Stops capturing and answers what was written. */
    std::string finish();

    CapturedStream (const CapturedStream&) = delete;
    CapturedStream& operator= (const CapturedStream&) = delete;

private:
    int mFd, mSaved = -1, mFile = -1;
    std::string mText;
};

/** The outcome of calling one native through its Java method with every argument zero or null. */
struct NativeCall
{
    char resultType = 'V';  // first character of the result descriptor
    jvalue result {};
    std::string exception;  // non-empty when the call threw
};

/** Calls the Java method of a row on an object (ignored for static methods) with zero arguments. */
NativeCall callWithZeroArguments (JNIEnv* env, const NativeMethodRow& row, jobject object);

/** A new object of a row's class whose zephrinObjects field holds the value, made without running
    a constructor; null for classes without that field. */
jobject newJavaTwin (JNIEnv* env, const char* className, jlong zephrinObjects);

/** Base of the tests that need a virtual machine with zephrin.jar and the natives registered. */
class JvmTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    JNIEnv* env = nullptr;

private:
    std::unique_ptr<LocalFrame> mFrame;
};

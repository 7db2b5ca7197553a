/*
 * Turns pending Java exceptions and Java strings into native text, and ties a JNI local frame to a
 * C++ scope. reportJavaException takes the throwable, clears it and passes it to
 * describeThrowable, whose text goes to the engine's log. The walk along the causes is left to
 * JavaEngine, which gets the method ids looked up here.
 */
#include "core/JavaHelpers.h"

#include "JavaCalls.h"
#include "core/JavaEngine.h"

JniLocalFrame::JniLocalFrame (JNIEnv* env, int capacity)
    : mEnv (env)
{
    mPushed = mEnv != nullptr && mEnv->PushLocalFrame (capacity) == JNI_OK;
}

JniLocalFrame::~JniLocalFrame()
{
    // Popping without a successful push would remove a frame that belongs to the caller.
    if (mPushed)
        mEnv->PopLocalFrame (nullptr);
}

bool reportJavaException (JNIEnv* env, const char* header, bool printToStandardError)
{
    if (env == nullptr || ! env->ExceptionCheck())
        return false;

    if (header != nullptr)
        JavaEngine::LogError (header);

    // Fetched before ExceptionClear, which drops the pending exception. The clear in turn comes
    // before describeThrowable, because its class and method lookups may not run while an
    // exception is pending.
    JniLocalRef<jthrowable> thrown (env, env->ExceptionOccurred());

    if (printToStandardError)
        env->ExceptionDescribe();

    env->ExceptionClear();

    if (thrown)
        JavaEngine::LogError (describeThrowable (env, thrown.get()));

    return true;
}

juce::String describeThrowable (JNIEnv* env, jthrowable throwable)
{
    juce::String text;

    if (env == nullptr || throwable == nullptr)
        return text;

    JavaCalls::ThrowableMethods throwableMethods;
    JavaCalls::StackFrameMethods frameMethods;
    auto throwableClass = JavaCallIds::findClass (env, JavaCalls::ThrowableMethods::className);
    auto frameClass = JavaCallIds::findClass (env, JavaCalls::StackFrameMethods::className);

    if (! JavaCallIds::lookUp (env, throwableClass.get(), throwableMethods)
        || ! JavaCallIds::lookUp (env, frameClass.get(), frameMethods))
        return text;

    JavaEngine::_append_exception_trace_messages (*env, text, throwable, throwableMethods.getCause, throwableMethods.getStackTrace,
                                                  throwableMethods.toString, frameMethods.toString);
    return text;
}

juce::String javaStringToText (JNIEnv* env, jstring text)
{
    if (env == nullptr || text == nullptr)
        return {};

    const char* chars = env->GetStringUTFChars (text, nullptr);

    if (chars == nullptr)
        return {};

    // Copied before the release, since chars is invalid afterwards.
    const juce::String result { juce::CharPointer_UTF8 (chars) };
    env->ReleaseStringUTFChars (text, chars);
    return result;
}

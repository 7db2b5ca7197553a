#include "core/JavaHelpers.h"

#include "core/JavaEngine.h"

JniLocalFrame::JniLocalFrame (JNIEnv* env, int capacity)
    : mEnv (env)
{
    mPushed = mEnv != nullptr && mEnv->PushLocalFrame (capacity) == JNI_OK;
}

JniLocalFrame::~JniLocalFrame()
{
    if (mPushed)
        mEnv->PopLocalFrame (nullptr);
}

bool reportJavaException (JNIEnv* env, const char* header, bool printToStandardError)
{
    if (env == nullptr || ! env->ExceptionCheck())
        return false;

    if (header != nullptr)
        JavaEngine::LogError (header);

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

    JniLocalRef<jclass> throwableClass (env, env->FindClass ("java/lang/Throwable"));
    JniLocalRef<jclass> frameClass (env, env->FindClass ("java/lang/StackTraceElement"));

    if (! throwableClass || ! frameClass)
    {
        env->ExceptionClear();
        return text;
    }

    auto* getCause = env->GetMethodID (throwableClass.get(), "getCause", "()Ljava/lang/Throwable;");
    auto* getStackTrace = env->GetMethodID (throwableClass.get(), "getStackTrace", "()[Ljava/lang/StackTraceElement;");
    auto* throwableToString = env->GetMethodID (throwableClass.get(), "toString", "()Ljava/lang/String;");
    auto* frameToString = env->GetMethodID (frameClass.get(), "toString", "()Ljava/lang/String;");

    if (getCause == nullptr || getStackTrace == nullptr || throwableToString == nullptr || frameToString == nullptr)
    {
        env->ExceptionClear();
        return text;
    }

    JavaEngine::_append_exception_trace_messages (*env, text, throwable, getCause, getStackTrace, throwableToString, frameToString);
    return text;
}

juce::String javaStringToText (JNIEnv* env, jstring text)
{
    if (env == nullptr || text == nullptr)
        return {};

    const char* chars = env->GetStringUTFChars (text, nullptr);

    if (chars == nullptr)
        return {};

    const juce::String result { juce::CharPointer_UTF8 (chars) };
    env->ReleaseStringUTFChars (text, chars);
    return result;
}

#pragma once

#include <juce_core/juce_core.h>

#include <jni.h>

/** A JNI local frame, popped when the holder goes, so that loops and long calls do not pile up
    local references. */
class JniLocalFrame
{
public:
    JniLocalFrame (JNIEnv* env, int capacity);
    ~JniLocalFrame();

    /** False when the virtual machine could not reserve the frame (a Java error is then pending). */
    bool isValid() const  { return mPushed; }

private:
    JNIEnv* mEnv;
    bool mPushed = false;

    JUCE_DECLARE_NON_COPYABLE (JniLocalFrame)
};

/** A JNI local reference, deleted when the holder goes. */
template <typename Ref>
class JniLocalRef
{
public:
    JniLocalRef (JNIEnv* env, Ref ref) : mEnv (env), mRef (ref) {}
    ~JniLocalRef()  { reset(); }

    JniLocalRef (JniLocalRef&& other) noexcept : mEnv (other.mEnv), mRef (other.release()) {}

    Ref get() const                  { return mRef; }
    explicit operator bool() const   { return mRef != nullptr; }

    /** Hands the reference over; the holder then deletes nothing. */
    Ref release()
    {
        auto ref = mRef;
        mRef = nullptr;
        return ref;
    }

    void reset (Ref ref = nullptr)
    {
        if (mRef != nullptr && mEnv != nullptr)
            mEnv->DeleteLocalRef (mRef);

        mRef = ref;
    }

private:
    JNIEnv* mEnv;
    Ref mRef;

    JUCE_DECLARE_NON_COPYABLE (JniLocalRef)
};

/** A JNI global reference, deleted when the holder goes unless it was handed over. */
template <typename Ref>
class JniGlobalRef
{
public:
    JniGlobalRef() = default;

    /** Takes a new global reference to the object (none when it is null). */
    JniGlobalRef (JNIEnv* env, Ref object)
        : mEnv (env), mRef (object != nullptr ? static_cast<Ref> (env->NewGlobalRef (object)) : nullptr)
    {
    }

    ~JniGlobalRef()
    {
        if (mRef != nullptr)
            mEnv->DeleteGlobalRef (mRef);
    }

    Ref get() const                  { return mRef; }
    explicit operator bool() const   { return mRef != nullptr; }

    Ref release()
    {
        auto ref = mRef;
        mRef = nullptr;
        return ref;
    }

private:
    JNIEnv* mEnv = nullptr;
    Ref mRef = nullptr;

    JUCE_DECLARE_NON_COPYABLE (JniGlobalRef)
};

/** The one check after a call into Java: when an exception is pending, logs the header line (when
    one is given) and the exception's text with its stack trace and causes, and clears it; with
    printToStandardError the virtual machine also prints it there. True when there was one. */
bool reportJavaException (JNIEnv* env, const char* header, bool printToStandardError = false);

/** The text of a throwable with its stack trace and causes. The walk along the causes stops at a
    bounded depth or when a cause repeats, so a cyclic or endless chain cannot hang the caller. */
juce::String describeThrowable (JNIEnv* env, jthrowable throwable);

/** A Java string as text; empty for null. Texts cross the Java boundary as UTF-8. */
juce::String javaStringToText (JNIEnv* env, jstring text);

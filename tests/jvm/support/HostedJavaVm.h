#pragma once

#include "core/JavaHelpers.h"

#include <juce_core/juce_core.h>

#include <dlfcn.h>
#include <jni.h>

// The virtual machine that a built plug-in hosted in this process started, reached as no host
// could: for what the plug-in's Java side publishes in its system properties, and for the test
// objects it leaves there.

namespace hosted_jvm
{
/** The plug-in's virtual machine, attached to this thread; null before it runs. */
inline JNIEnv* pluginJavaEnv()
{
    using GetCreated = jint (*) (JavaVM**, jsize, jsize*);
    auto getCreated = reinterpret_cast<GetCreated> (dlsym (RTLD_DEFAULT, "JNI_GetCreatedJavaVMs"));

    if (getCreated == nullptr)
        return nullptr;

    JavaVM* vm = nullptr;
    jsize count = 0;

    if (getCreated (&vm, 1, &count) != JNI_OK || count == 0)
        return nullptr;

    JNIEnv* env = nullptr;
    vm->AttachCurrentThreadAsDaemon ((void**) &env, nullptr);
    return env;
}

/** The system properties object, as a new local reference; null without a virtual machine. */
inline jobject systemProperties (JNIEnv* env)
{
    JniLocalRef<jclass> system (env, env->FindClass ("java/lang/System"));
    auto getProperties = env->GetStaticMethodID (system.get(), "getProperties", "()Ljava/util/Properties;");
    return env->CallStaticObjectMethod (system.get(), getProperties);
}

inline void clearJavaProperty (const char* name)
{
    if (auto* env = pluginJavaEnv())
    {
        JniLocalRef<jobject> properties (env, systemProperties (env));
        JniLocalRef<jclass> type (env, env->GetObjectClass (properties.get()));
        JniLocalRef<jstring> key (env, env->NewStringUTF (name));
        JniLocalRef<jobject> old (env, env->CallObjectMethod (properties.get(), env->GetMethodID (type.get(), "remove", "(Ljava/lang/Object;)Ljava/lang/Object;"), key.get()));
        env->ExceptionClear();
    }
}

inline void setJavaProperty (const char* name, const juce::String& value)
{
    if (auto* env = pluginJavaEnv())
    {
        JniLocalRef<jclass> system (env, env->FindClass ("java/lang/System"));
        auto setProperty = env->GetStaticMethodID (system.get(), "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
        JniLocalRef<jstring> key (env, env->NewStringUTF (name));
        JniLocalRef<jstring> text (env, env->NewStringUTF (value.toRawUTF8()));
        JniLocalRef<jobject> old (env, env->CallStaticObjectMethod (system.get(), setProperty, key.get(), text.get()));
        env->ExceptionClear();
    }
}

/** A system property of the plug-in's virtual machine; empty when unset. */
inline juce::String javaProperty (const char* name)
{
    auto* env = pluginJavaEnv();

    if (env == nullptr)
        return {};

    JniLocalRef<jclass> system (env, env->FindClass ("java/lang/System"));
    auto getProperty = env->GetStaticMethodID (system.get(), "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
    JniLocalRef<jstring> key (env, env->NewStringUTF (name));
    JniLocalRef<jstring> value (env, (jstring) env->CallStaticObjectMethod (system.get(), getProperty, key.get()));
    env->ExceptionClear();
    return value ? javaStringToText (env, value.get()) : juce::String();
}

/** The object that the plug-in's Java side left among the system properties under that key, as a
    new local reference; null when there is none. */
inline jobject javaObject (JNIEnv* env, const char* name)
{
    JniLocalRef<jobject> properties (env, systemProperties (env));
    JniLocalRef<jclass> type (env, env->GetObjectClass (properties.get()));
    JniLocalRef<jstring> key (env, env->NewStringUTF (name));
    auto* found = env->CallObjectMethod (properties.get(), env->GetMethodID (type.get(), "get", "(Ljava/lang/Object;)Ljava/lang/Object;"), key.get());
    env->ExceptionClear();
    return found;
}
} // namespace hosted_jvm

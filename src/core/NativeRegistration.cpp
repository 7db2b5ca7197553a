/*
 * Walks the native-method table in runs of neighbouring rows with the same class name, looks up
 * each row's export in the entry library and hands each run to the virtual machine together. A
 * failed run is logged and remembered while the later runs still go ahead, so the result is true
 * only if no run failed. The library's own flag function is called after a fully successful pass
 * and not otherwise. All of it runs on the calling thread, which is attached to the virtual
 * machine first if need be.
 */
#include "core/NativeRegistration.h"

#include "ZephrinNativeTable.h"
#include "core/JavaHelpers.h"

#include <juce_core/juce_core.h>

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace
{
const char* const logPrefix = "Native registration: ";

void logFailure (const juce::String& text)
{
    juce::Logger::writeToLog (logPrefix + text);
}

juce::String describe (const NativeMethodRow& row)
{
    return juce::String (row.className) + "." + row.methodName + row.signature;
}

/** Clears a pending Java exception; true when there was one. */
bool clearException (JNIEnv* env)
{
    // Most JNI calls are not allowed while an exception is pending, so a failed class must be
    // cleared before the next one is tried.
    if (! env->ExceptionCheck())
        return false;

    env->ExceptionClear();
    return true;
}

JNIEnv* environmentOf (JavaVM* vm)
{
    // GetEnv succeeds only for a thread that is already attached; otherwise the thread joins as a
    // daemon, which does not hold up the virtual machine's shutdown.
    void* env = nullptr;

    if (vm->GetEnv (&env, JNI_VERSION_1_8) == JNI_OK && env != nullptr)
        return static_cast<JNIEnv*> (env);

    // Left attached: the thread that builds the engine keeps calling into Java.
    if (vm->AttachCurrentThreadAsDaemon (&env, nullptr) == JNI_OK)
        return static_cast<JNIEnv*> (env);

    return nullptr;
}
}

bool NativeRegistration::RegisterJavaFunctions (JNIEnv* env, void* commonLibrary, const NativeMethodRow* rows, int count)
{
    std::vector<JNINativeMethod> methods;
    bool complete = true;

    for (int i = 0; i < count; ++i)
    {
        const auto& row = rows[i];

        if (auto* function = dlsym (commonLibrary, row.exportName))
        {
            methods.push_back ({ const_cast<char*> (row.methodName), const_cast<char*> (row.signature), function });
        }
        else
        {
            logFailure ("the entry library has no export " + juce::String (row.exportName) + " for " + describe (row));
            // A missing export costs only its own row: the others are still bound, but the class
            // counts as incomplete.
            complete = false;
        }
    }

    // Also covers a count of zero, so rows[0] below is read only when at least one row exists.
    if (methods.empty())
        return false;

    const JniLocalRef<jclass> type (env, env->FindClass (rows[0].className));

    if (type.get() == nullptr)
    {
        clearException (env);
        logFailure ("class " + juce::String (rows[0].className) + " not found; its natives stay unbound");
        return false;
    }

    const auto registered = env->RegisterNatives (type.get(), methods.data(), (jint) methods.size()) == JNI_OK;

    if (clearException (env) || ! registered)
    {
        logFailure ("the natives of " + juce::String (rows[0].className)
                    + " do not match the methods that the class declares; the class is not fully bound");
        return false;
    }

    return complete;
}

bool NativeRegistration::RegisterJNIFunctions (JavaVM* vm, void* commonLibrary)
{
    if (vm == nullptr || commonLibrary == nullptr)
    {
        logFailure ("no Java virtual machine or no entry library; nothing bound");
        return false;
    }

    auto* env = environmentOf (vm);

    if (env == nullptr)
    {
        logFailure ("the thread could not be attached to the Java virtual machine; nothing bound");
        return false;
    }

    bool complete = true;

    for (int first = 0; first < nativeMethodCount;)
    {
        int end = first + 1;

        // For rows of classes A, A, B the first run is 0 to 2 and the second 2 to 3. Rows of one
        // class must be adjacent to share a call.
        while (end < nativeMethodCount
               && std::strcmp (nativeMethodTable[end].className, nativeMethodTable[first].className) == 0)
            ++end;

        // The call stands left of the && so that an earlier failure cannot short-circuit it away.
        complete = RegisterJavaFunctions (env, commonLibrary, nativeMethodTable + first, end - first) && complete;
        first = end;
    }

    return complete;
}

bool NativeRegistration::RegisterAndSetInitialized (JavaVM* vm, void* commonLibrary)
{
    if (! RegisterJNIFunctions (vm, commonLibrary))
    {
        logFailure ("incomplete; the registration flag stays clear");
        return false;
    }

    using SetInitializedFunction = void (*)();

    // A library without this export is accepted, and the result is still true.
    if (auto* setInitialized = reinterpret_cast<SetInitializedFunction> (dlsym (commonLibrary, "SetInitialized")))
        setInitialized();

    return true;
}

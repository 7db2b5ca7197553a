#pragma once

#include "ZephrinClassLoaderCommon.h"
#include "core/CableType.h"
#include "core/ClassDataDescription.h"
#include "core/JavaHelpers.h"
#include "core/ModuleDescription.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

#include <atomic>
#include <memory>
#include <type_traits>

struct ZephrinObjects;

/** The connection of this bundle to the process's Java virtual machine: it opens the private Java
    runtime and the entry library, creates or joins the virtual machine, has the natives registered
    once per process, defines module classes, creates module objects and makes every call into Java.

    One per bundle and process, in mEngine: users that find it null construct it there. Start-up runs
    in the constructor; a failure leaves the engine not OK with the failed step's code. The virtual
    machine is never destroyed. Any thread may call into Java through it. */
class JavaEngine : public ZephrinClassLoaderCommon
{
public:
    /** The outcome of start-up; the values are the codes that the user is shown. */
    enum class StartupResult
    {
        ok = 0,
        noRuntime = 1,
        noVirtualMachine = 2,
        noEntryLibrary = 5,
        wrongEntryLibraryVersion = 6
    };

    JavaEngine();
    ~JavaEngine() override;

    /** True once start-up succeeded. */
    bool IsEngineOK() const                { return bEngineOK; }
    /** ok, or the step at which start-up failed. */
    StartupResult GetErrorCode() const     { return errorCode; }
    /** The virtual machine, or null when start-up did not get one. */
    JavaVM* GetJavaVM() const              { return jvm; }

    /** The opened Java runtime library, or null. */
    void* jvmLibrary = nullptr;
    /** The cached module classes; message thread only. */
    juce::OwnedArray<ModuleDescription> moduleDescriptions;
    /** Global reference to the shared ZephrinClassLoader, or null. */
    jobject sharedClassLoader = nullptr;
    /** Global reference to java/lang/System, or null. */
    jclass systemClass = nullptr;
    /** System.gc, or null. */
    jmethodID systemGCMethod = nullptr;
    /** Class bytes waiting for Java. Java threads read them while the message thread adds to them:
        hold classDataLock for every access. */
    juce::OwnedArray<ClassDataDescription> classDataDescriptions;
    juce::CriticalSection classDataLock;

    /** A dynamic-library handle, closed at process exit if still open. */
    struct LibraryHandle
    {
        void* handle = nullptr;

        ~LibraryHandle();
        void close();
    };

    /** Receives every line that Log and LogError write. */
    class JavaEngineListener
    {
    public:
        virtual ~JavaEngineListener() = default;
        virtual void javaEngineLogLine (const juce::String& line) = 0;
    };

    /** This bundle's engine, or null. */
    static JavaEngine* mEngine;

    /** This bundle's engine, built here by its first user (which runs the whole start-up).
        No lock: the first instance builds it on its own thread before any other user exists. */
    static JavaEngine& GetOrCreate();
    /** Deletes this bundle's engine, if any; the next GetOrCreate starts a new one. The pointer
        stays set while the engine is taken apart. Deleting anywhere else is an error. */
    static void deleteInstance();
    /** The opened entry library; natives and its state functions are looked up in it. */
    static LibraryHandle commonLibrary;
    /** Told every log line, the last added first. Its own lock guards adding and removing on any
        thread against a walk; a listener may change the list from within its call. */
    static juce::Array<JavaEngineListener*, juce::CriticalSection> moduleListeners;

    /** Told how each wait of a scheduler shutdown is spent: the message thread runs its loop,
        any other thread sleeps while the message thread delivers. Null unless a test records it. */
    class ShutdownWaitObserver
    {
    public:
        virtual ~ShutdownWaitObserver() = default;
        virtual void shutdownWait (int milliseconds, bool ranMessageLoop) = 0;
    };

    static ShutdownWaitObserver* shutdownWaitObserver;

    /** The private Java runtime folder, with a trailing "/". */
    static juce::String GetJavaRuntimePath();
    /** The private runtime's virtual machine library, which the engine opens. */
    static juce::String GetJavaRuntimeLibraryPath();
    /** The product's shared folder (zephrin.jar, the entry library), with a trailing "/". */
    static juce::String GetLibraryPath();

    /** The calling thread's JNI environment, attaching the thread as a daemon when needed; null
        without a virtual machine. */
    JNIEnv* GetJNIEnv();

    //==============================================================================
    // Class loading

    /** A new class loader as a global reference (owned by the caller), or null. With a parent
        module it sees only that module's classes. */
    jobject CreateZephrinClassLoader (juce::String* parentModule);

    /** The class file that a Java class loader asks for, handed out once; null when none. */
    jbyteArray JavaEngine_GetClassData (JNIEnv* env, jobject classLoader, jstring className) override;

    /** The uncompressed bytes of one archive entry and their length; empty and 0 when missing. */
    static juce::HeapBlock<char> LoadFileFromJarFile (std::shared_ptr<juce::MemoryBlock> archive, juce::String entryName, int& length);

    /** Drops the cached module classes and replaces the shared class loader, unless a module of a
        class other than a built-in panel's is alive. */
    void ResetClassLoader();

    /** The module API version of zephrin.jar; 0 when it cannot be read. Any thread. */
    int GetAPIVersion();

    /** GetAPIVersion, read from Java once per engine. Any thread. */
    int GetCachedAPIVersion();

    /** Hands the engine the bytes of one class file of a loaded module file. */
    void AddClassData (std::unique_ptr<ClassDataDescription> classData);

    //==============================================================================
    // Calls into Java. Each clears a pending exception first, and logs and clears one that the
    // call raises; the result is then what the JNI call returned (an object as a local reference).
    // Without an environment, object or method nothing is called and the result is empty.
    // Result is void, bool, int, jlong, double or jobject. Any thread.

    template <typename Result = void, typename... Args>
    Result Call (jobject object, jmethodID method, Args... arguments)
    {
        return callJava<Result, false> (object, method, arguments...);
    }

    template <typename Result = void, typename... Args>
    Result CallStatic (jclass type, jmethodID method, Args... arguments)
    {
        return callJava<Result, true> (type, method, arguments...);
    }

    /** For code that used JNI itself: logs and clears a pending exception. */
    void CheckExceptions (JNIEnv* env);

    /** The throwable's text with its stack trace and causes. */
    juce::String GetExceptionMessage (jthrowable throwable);

    /** Appends the throwable and its causes to text: toString, then one line per stack frame,
        then "Caused by: " and the same for each cause. */
    static void _append_exception_trace_messages (JNIEnv& env, juce::String& text, jthrowable throwable,
                                                  jmethodID getCause, jmethodID getStackTrace,
                                                  jmethodID throwableToString, jmethodID frameToString);

    /** One line to JUCE's current logger (standard error without one), then to the listeners. */
    static void Log (juce::String text);
    static void LogError (juce::String text);

    //==============================================================================
    // Module objects and instance services; message thread unless said otherwise.

    /** A new module object of the slash-separated class as a global reference (owned by the
        caller), or null. Copies the class's description into description when given. A class
        loader handed over is owned by the engine once a new description records it. */
    jobject LoadModule (ZephrinObjects* objects, const char* className, unsigned int moduleID,
                        ModuleDescription* description, bool builtIn, jobject classLoader);

    /** Creates the instance's Java twin when it has none, after entering the context in the entry
        library's table of live contexts, through which every native finds its instance. */
    void CreateJavaZephrinObjects (ZephrinObjects* objects);

    /** Drops the cached description of the class, releasing its Java references, so that the
        next module of the class is defined from its file again; only when no user module of any
        instance lives, as the shared loader that defined it goes with it. True when dropped. */
    bool ReleaseModuleDescription (const juce::String& className);

    /** Removes the context from the entry library's table of live contexts; natives that still
        name it then get the empty result. Call before the context is deleted. */
    static void ForgetZephrinObjects (ZephrinObjects* objects);

    /** A new Java cable of that kind as a global reference, or null; an unknown kind gets an audio cable. */
    jobject CreateCable (unsigned int componentID, CableType cableType, ZephrinObjects* objects);

    void SetNumberOfMixingThreads (ZephrinObjects* objects, int count);

    /** The highest used channel of a bus type (0 mono, 1 poly, 2 MIDI). */
    void SetNumberOfBuses (ZephrinObjects* objects, int busType, int highestChannel);

    /** Raises the instance's exit flag and stops its Java schedulers, waiting a bounded time for
        posted work (running the message loop when called on the message thread). Any thread. */
    void InitiateTimersShutdown (ZephrinObjects* objects);

    /** True when the instance's schedulers have finished, or when it has none. */
    bool AreTimersCompleted (ZephrinObjects* objects);

    /** Attempts of ShutdownScheduler before InitiateTimersShutdown gives up. */
    static constexpr int maxSchedulerShutdownAttempts = 8;

private:
    template <typename Result, bool isStatic, typename... Args>
    Result callJava (jobject target, jmethodID method, Args... arguments)
    {
        static_assert (std::is_void_v<Result> || std::is_same_v<Result, bool> || std::is_same_v<Result, int>
                       || std::is_same_v<Result, jlong> || std::is_same_v<Result, double>
                       || std::is_same_v<Result, jobject>, "Java calls return void, bool, int, jlong, double or jobject");

        auto* env = GetJNIEnv();

        if (env == nullptr || target == nullptr || method == nullptr)
            return Result();

        env->ExceptionClear();

        const auto invoke = [&]() -> Result
        {
            auto* type = static_cast<jclass> (target);

            if constexpr (std::is_void_v<Result>)
                isStatic ? env->CallStaticVoidMethod (type, method, arguments...) : env->CallVoidMethod (target, method, arguments...);
            else if constexpr (std::is_same_v<Result, bool>)
                return (isStatic ? env->CallStaticBooleanMethod (type, method, arguments...)
                                 : env->CallBooleanMethod (target, method, arguments...)) != JNI_FALSE;
            else if constexpr (std::is_same_v<Result, int>)
                return isStatic ? env->CallStaticIntMethod (type, method, arguments...) : env->CallIntMethod (target, method, arguments...);
            else if constexpr (std::is_same_v<Result, jlong>)
                return isStatic ? env->CallStaticLongMethod (type, method, arguments...) : env->CallLongMethod (target, method, arguments...);
            else if constexpr (std::is_same_v<Result, double>)
                return isStatic ? env->CallStaticDoubleMethod (type, method, arguments...) : env->CallDoubleMethod (target, method, arguments...);
            else
                return isStatic ? env->CallStaticObjectMethod (type, method, arguments...) : env->CallObjectMethod (target, method, arguments...);
        };

        if constexpr (std::is_void_v<Result>)
        {
            invoke();
            reportJavaException (env, exceptionHeader<Result, isStatic>());
        }
        else
        {
            const auto result = invoke();
            reportJavaException (env, exceptionHeader<Result, isStatic>());
            return result;
        }
    }

    template <typename Result, bool isStatic>
    static constexpr const char* exceptionHeader()
    {
        if constexpr (std::is_void_v<Result>)
            return isStatic ? "Exception occurred calling static void method." : "Exception occurred calling void method.";
        else if constexpr (std::is_same_v<Result, bool>)
            return isStatic ? "Exception occurred calling static boolean method." : "Exception occurred calling boolean method.";
        else if constexpr (std::is_same_v<Result, int>)
            return isStatic ? "Exception occurred calling static int method." : "Exception occurred calling int method.";
        else if constexpr (std::is_same_v<Result, jlong>)
            return isStatic ? "Exception occurred calling static long method." : "Exception occurred calling long method.";
        else if constexpr (std::is_same_v<Result, double>)
            return isStatic ? "Exception occurred calling static double method." : "Exception occurred calling double method.";
        else
            return isStatic ? "Exception occurred calling static object method." : "Exception occurred calling object method.";
    }

    bool bEngineOK = false;
    StartupResult errorCode = StartupResult::ok;
    JavaVM* jvm = nullptr;

    void startUp();
    void closeLibraries (bool runtime, bool common);
    void forgetModuleDescription (JNIEnv* env, ModuleDescription* entry);
    jclass defineModuleClass (JNIEnv* env, const juce::String& className);

    /** Weak references to every class loader made, so teardown can clear the engine address they
        hold before the engine goes. */
    juce::Array<jweak> createdClassLoaders;

    std::atomic<int> cachedApiVersion { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavaEngine)
};

/** A java/awt/Color as a native colour; transparent black when its class cannot be had. */
juce::Colour JH_GetColor (JNIEnv* env, jobject color);

#pragma once

#include "ZephrinClassLoaderCommon.h"
#include "core/ClassDataDescription.h"
#include "core/ModuleDescription.h"
#include "core/TSubMenuStuff.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

#include <atomic>
#include <memory>

struct ZephrinObjects;

/** The connection of this bundle to the process's Java virtual machine: it opens the private Java
    runtime and the entry library, creates or joins the virtual machine, has the natives registered
    once per process, defines module classes, creates module objects and makes every call into Java.

    One per bundle and process, in mEngine: users that find it null construct it there. Start-up runs
    in the constructor; a failure leaves bEngineOK false with an errorCode. The virtual machine is
    never destroyed. Any thread may call into Java through it. */
class JavaEngine : public ZephrinClassLoaderCommon
{
public:
    JavaEngine();
    ~JavaEngine() override;

    /** True once start-up succeeded. */
    bool bEngineOK = false;
    /** 0, or the failed start-up step: 1 no runtime, 2 no runtime functions or no virtual machine,
        5 no entry library, 6 entry library of another version. */
    int errorCode = 0;
    /** The opened Java runtime library, or null. */
    void* jvmLibrary = nullptr;
    JavaVM* jvm = nullptr;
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
    /** The opened entry library; natives and its state functions are looked up in it. */
    static LibraryHandle commonLibrary;
    /** Told every log line, the last added first. */
    static juce::Array<JavaEngineListener*> moduleListeners;

    /** The private Java runtime folder, with a trailing "/". */
    static juce::String GetJavaRuntimePath();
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
    // call raises; the result is then what the JNI call returned. Any thread.

    void CallVoidMethod (jobject object, jmethodID method, ...);
    bool CallBooleanMethod (jobject object, jmethodID method, ...);
    /** The returned local reference, or null. */
    jobject CallObjectMethod (jobject object, jmethodID method);
    /** With one reference argument. */
    jobject CallObjectMethod (jobject object, jmethodID method, void* argument);
    int CallIntMethod (jobject object, jmethodID method);
    void CallStaticVoidMethod (jclass cls, jmethodID method);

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

    /** Removes the context from the entry library's table of live contexts; natives that still
        name it then get the empty result. Call before the context is deleted. */
    static void ForgetZephrinObjects (ZephrinObjects* objects);

    /** A new Java cable (0 audio, 1 MIDI, 2 poly) as a global reference, or null. */
    jobject CreateCable (unsigned int componentID, int cableType, ZephrinObjects* objects);

    void SetNumberOfMixingThreads (ZephrinObjects* objects, int count);

    /** The highest used channel of a bus type (0 mono, 1 poly, 2 MIDI). */
    void SetNumberOfBuses (ZephrinObjects* objects, int busType, int highestChannel);

    /** Raises the instance's exit flag and stops its Java schedulers; runs the message loop while
        it waits, for a bounded time. */
    void InitiateTimersShutdown (ZephrinObjects* objects);

    /** True when the instance's schedulers have finished, or when it has none. */
    bool AreTimersCompleted (ZephrinObjects* objects);

    /** Attempts of ShutdownScheduler before InitiateTimersShutdown gives up. */
    static constexpr int maxSchedulerShutdownAttempts = 8;

    //==============================================================================
    // Popup menus of Java modules

    /** Consumes the leading "{{name}}" segments of itemText, finds or makes the sub-menus they
        name below parent, stores the rest in label and returns the node the item belongs to. */
    static TSubMenuStuff* FindOrCreateMenu (juce::String& itemText, TSubMenuStuff* parent, juce::String& label, bool ticked);

    /** Fills node's menu, and every menu below it first, from the tree. */
    static void AppendSubMenus (TSubMenuStuff* node);

private:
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

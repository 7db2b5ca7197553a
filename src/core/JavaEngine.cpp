/*
 * Starts or joins the process's Java virtual machine and uses it to load module classes, create
 * module, cable and context objects, and stop an instance's scheduler. The constructor runs
 * startUp, which opens the runtime and the common library, obtains the machine, binds the natives
 * and creates the shared class loader, in that order. Class bytes wait in classDataDescriptions,
 * under classDataLock, until defineModuleClass or a Java loader's request takes them out. Loaded
 * classes are listed in moduleDescriptions with a count of their objects, and ResetClassLoader
 * replaces the user classes and the shared loader together when no such object is counted.
 */
#include "core/JavaEngine.h"

#include "JavaCalls.h"
#include "core/ExitThread.h"
#include "core/HostSignalGuard.h"
#include "core/JavaCallIds.h"
#include "core/JavaHelpers.h"
#include "core/JavaStartOptions.h"
#include "core/NativeRegistration.h"
#include "core/ZephrinObjects.h"
#include "ui/foundation/MenuPresenter.h"
#include "ui/foundation/UtilityFunctions.h"

#include "ZephrinVersion.h"

#include <dlfcn.h>

#include <climits>
#include <vector>

JavaEngine* JavaEngine::mEngine = nullptr;
JavaEngine::LibraryHandle JavaEngine::commonLibrary;

// Returns an engine even when the start failed; startUp sets bEngineOK at its very end and
// errorCode where it gives up. mEngine is still null while startUp runs, so code reached from
// there must not call this, or it would begin a second start.
JavaEngine& JavaEngine::GetOrCreate()
{
    if (mEngine == nullptr)
        mEngine = new JavaEngine();

    return *mEngine;
}

// The destructor runs while mEngine still points at the engine. The pointer is nulled afterwards,
// so the next GetOrCreate starts a new one.
void JavaEngine::deleteInstance()
{
    delete mEngine;
    mEngine = nullptr;
}
juce::Array<JavaEngine::JavaEngineListener*, juce::CriticalSection> JavaEngine::moduleListeners;
JavaEngine::ShutdownWaitObserver* JavaEngine::shutdownWaitObserver = nullptr;

namespace
{
using GetCreatedJavaVMsFunction = jint (*) (JavaVM**, jsize, jsize*);
using CreateJavaVMFunction = jint (*) (JavaVM**, void**, void*);

// startUp turns away a common library that reports any other number.
constexpr int32_t expectedLibraryVersion = ZEPHRIN_VERSION_NUMBER;

/** Reads the bytes of an entry that are still in its archive, once, and lets the archive go. */
void readArchivedBytes (ClassDataDescription& entry)
{
    // A length of -1 marks bytes that have not been read yet. A failed read stores 0, so it is not
    // tried again.
    if (entry.classLength != -1)
        return;

    int length = 0;
    entry.classBytes = JavaEngine::LoadFileFromJarFile (entry.archiveBlock, entry.entryName, length);
    entry.classLength = length;
    entry.archiveBlock.reset();
}

/** A module object, or null; a native exception on the way is shown, not passed on. */
jobject newModuleObject (JNIEnv* env, const ModuleDescription& d, unsigned int moduleID,
                         ZephrinObjects* objects, const char* alertText)
{
    // A Java constructor that throws does not reach the catch below: JNI returns null and leaves
    // the exception pending for the caller to report. The catch is for C++ exceptions.
    try
    {
        return env->NewObject (d.moduleClass, d.constructor, (jlong) moduleID, objects->javaZephrinObjects);
    }
    catch (...)
    {
        MenuPresenter::get().showAlert (juce::MessageBoxIconType::WarningIcon, "Exception", alertText);
    }

    return nullptr;
}

/** The module's width in rack units, or 3.0 when the object is no ZephrinModule or has no width. */
double readModuleWidth (JNIEnv* env, jobject object)
{
    JavaCalls::ModuleBaseFields fields;
    auto moduleBase = JavaCallIds::findClass (env, JavaCalls::ModuleBaseFields::className);

    if (! JavaCallIds::lookUp (env, moduleBase.get(), fields))
        return 3.0;

    // Reading the field of an object of another class is undefined in JNI.
    if (! env->IsInstanceOf (object, moduleBase.get()))
        return 3.0;

    return env->GetDoubleField (object, fields.width);
}

/** Lets posted work run for a while. Only the message thread may run the loop: another
    thread (a host closing an instance on its own thread) waits as long while the message
    thread delivers. */
void waitForMessages (int milliseconds)
{
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    if (auto* observer = JavaEngine::shutdownWaitObserver)
        observer->shutdownWait (milliseconds, onMessageThread);

    if (onMessageThread)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    else
        juce::Thread::sleep (milliseconds);
}
}

//==============================================================================
JavaEngine::LibraryHandle::~LibraryHandle()
{
    close();
}

// Nulls the handle once it is closed, so the destructor does nothing after an earlier close.
void JavaEngine::LibraryHandle::close()
{
    if (handle != nullptr)
        dlclose (handle);

    handle = nullptr;
}

juce::String JavaEngine::GetJavaRuntimePath()
{
    return GetLibraryPath() + "ZRE17/64/";
}

juce::String JavaEngine::GetJavaRuntimeLibraryPath()
{
    return GetJavaRuntimePath() + "lib/server/libjvm.so";
}

// Ends in a slash, because callers append file and folder names straight to it.
juce::String JavaEngine::GetLibraryPath()
{
    return getCommonDocumentsFolder().getFullPathName() + "/Zephrin/";
}

//==============================================================================
JavaEngine::JavaEngine()
{
    startUp();
}

// Stops at the first step that fails and records the reason in errorCode. The order matters: the
// common library is checked before the machine is touched, and the natives are bound before
// Zephrin's own Java code is called.
void JavaEngine::startUp()
{
    JavaStartOptions startOptions;

    Log ("Creating Java Virtual Machine (JVM).");

    const auto runtimePath = GetJavaRuntimeLibraryPath();
    Log ("Opening ZRE at " + runtimePath);

    // Kept loaded for good: the virtual machine outlives every engine.
    closeLibraries (true, false);
    // RTLD_NODELETE keeps the code mapped even after dlclose, which then only gives up the handle.
    // RTLD_GLOBAL offers the runtime's symbols to libraries opened later; the common library is
    // opened with RTLD_LOCAL, so its functions are reached through its handle.
    jvmLibrary = dlopen (runtimePath.toRawUTF8(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);

    if (jvmLibrary == nullptr)
    {
        Log ("Could not open virtual machine library.");
        errorCode = StartupResult::noRuntime;
        return;
    }

    auto getCreatedJavaVMs = reinterpret_cast<GetCreatedJavaVMsFunction> (dlsym (jvmLibrary, "JNI_GetCreatedJavaVMs"));
    auto createJavaVM = reinterpret_cast<CreateJavaVMFunction> (dlsym (jvmLibrary, "JNI_CreateJavaVM"));

    if (getCreatedJavaVMs == nullptr || createJavaVM == nullptr)
    {
        Log ("Could not locate virtual machine library function.");
        errorCode = StartupResult::noVirtualMachine;
        return;
    }

    const auto commonPath = GetLibraryPath() + "libZephrinCommon.so";
    Log ("Opening Common Interface at " + commonPath);

    // Kept loaded for good: natives registered against it stay bound for the life of the process.
    commonLibrary.close();
    commonLibrary.handle = dlopen (commonPath.toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);

    if (commonLibrary.handle == nullptr)
    {
        Log ("Failed to open Common Interface at " + commonPath);
        closeLibraries (true, false);
        errorCode = StartupResult::noEntryLibrary;
        return;
    }

    // The export is optional: the version is compared only if the library has it. This comes
    // before any other function of the library is called, so a mismatched one is never given
    // folders or natives.
    if (auto getLibraryVersion = reinterpret_cast<int32_t (*)()> (dlsym (commonLibrary.handle, "GetLibraryVersion")))
    {
        const auto version = getLibraryVersion();

        if (version != expectedLibraryVersion)
        {
            Log ("Common Library version " + juce::String::toHexString (version)
                 + " does not match our version " + ZEPHRIN_VERSION_CODE_STRING);
            closeLibraries (true, true);
            errorCode = StartupResult::wrongEntryLibraryVersion;
            return;
        }
    }

    // The library stays mapped when an engine goes, so it can still hold the registration made for
    // an earlier one. Without the IsInitialized export the answer stays false and the natives are
    // registered below.
    bool registered = false;

    if (auto isInitialized = reinterpret_cast<bool (*)()> (dlsym (commonLibrary.handle, "IsInitialized")))
        registered = isInitialized();

    if (auto setFolders = reinterpret_cast<void (*) (const char*, const char*, const char*)> (dlsym (commonLibrary.handle, "SetFolders")))
    {
        const auto applicationFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getFullPathName();
        const auto documentsFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
        // The text of GetLibraryPath belongs to a temporary that dies at the end of this
        // statement, so the library has to copy whatever it wants to keep.
        setFolders (applicationFolder.toRawUTF8(), GetLibraryPath().toRawUTF8(), documentsFolder.toRawUTF8());
    }

    JavaVM* running = nullptr;
    jsize runningCount = 0;

    // A process can hold only one virtual machine, so one that already runs has to be joined. That
    // is also how a second engine starts, since the destructor leaves the machine running.
    if (getCreatedJavaVMs (&running, 1, &runningCount) == JNI_OK && runningCount > 0 && running != nullptr)
    {
        Log ("Attaching to existing Java Virtual Machine.");
        jvm = running;

        JavaVMAttachArgs attachArguments { JNI_VERSION_10, nullptr, nullptr };
        void* env = nullptr;
        // The environment is not kept, because it is valid on this thread only; GetJNIEnv asks for
        // the current thread's own each time.
        jvm->AttachCurrentThread (&env, &attachArguments);
    }

    if (jvm == nullptr)
    {
        Log ("Creating new Java Virtual Machine.");

        JavaVM* created = nullptr;
        void* env = nullptr;
        // A named object, so that it lives until the end of this block and spans JNI_CreateJavaVM,
        // during which HotSpot installs signal handlers for the whole process.
        const HostSignalGuard hostSignals;

        // Only a successful result counts: a failed start may still leave a pointer behind.
        if (createJavaVM (&created, &env, startOptions.getArguments()) == JNI_OK && created != nullptr)
            jvm = created;
    }

    if (jvm == nullptr)
    {
        Log ("ERROR:  Failed to create JVM.");
        errorCode = StartupResult::noVirtualMachine;
        return;
    }

    Log ("JVM successfully created.");

    if (auto* env = GetJNIEnv())
    {
        JavaCalls::SystemMethods methods;
        auto system = JavaCallIds::findClass (env, JavaCalls::SystemMethods::className);

        if (system)
        {
            // The local reference ends with this scope. The global one can be used from other
            // threads and keeps the class loaded, without which the method id would not stay
            // valid.
            systemClass = static_cast<jclass> (env->NewGlobalRef (system.get()));
            JavaCallIds::lookUp (env, systemClass, methods);
            systemGCMethod = methods.gc;
        }
    }

    // A Java method declared native cannot be called before it is bound, so this precedes
    // initializeApplication and the first class loader.
    if (! registered)
        NativeRegistration::RegisterAndSetInitialized (jvm, commonLibrary.handle);

    if (auto* env = GetJNIEnv())
    {
        JavaCalls::ZephrinSystemMethods methods;
        auto zephrinSystem = JavaCallIds::findClass (env, JavaCalls::ZephrinSystemMethods::className);

        if (JavaCallIds::lookUp (env, zephrinSystem.get(), methods))
            CallStatic (zephrinSystem.get(), methods.initializeApplication);
    }

    // ResetClassLoader deletes any reference it finds here, so the field has to be null before the
    // first call.
    sharedClassLoader = nullptr;
    ResetClassLoader();

    Log ("Zephrin API Version Number " + juce::String (GetAPIVersion()));

    bEngineOK = true;
    // Environments obtained on this thread are invalid from here on. The next GetJNIEnv attaches
    // the thread again, as a daemon.
    jvm->DetachCurrentThread();
}

// Releases the Java references while an environment can still be had, then detaches and closes the
// library handles. The virtual machine is not destroyed, since a process cannot start another one
// after it; the next engine joins it.
JavaEngine::~JavaEngine()
{
    if (jvm != nullptr)
    {
        if (auto* env = GetJNIEnv())
        {
            // Has to run before jvm is nulled, because forgetModuleDescription deletes the
            // references only while jvm is set.
            for (auto* entry : moduleDescriptions)
                forgetModuleDescription (env, entry);

            // Loaders may outlive the engine in Java; they must not call into a deleted one.
            for (auto weak : createdClassLoaders)
            {
                // A weak reference may lose its object at any moment. NewLocalRef either pins the
                // loader for the work below or returns null when it has been collected.
                JniLocalRef<jobject> loader (env, env->NewLocalRef (weak));

                if (loader)
                {
                    JniLocalRef<jclass> loaderClass (env, env->GetObjectClass (loader.get()));
                    JavaCalls::ClassLoaderCalls calls;
                    JavaCallIds::lookUp (env, loaderClass.get(), calls);

                    if (calls.engineAddress != nullptr)
                        env->SetLongField (loader.get(), calls.engineAddress, 0);
                }

                env->DeleteWeakGlobalRef (weak);
            }

            if (sharedClassLoader != nullptr)
                env->DeleteGlobalRef (sharedClassLoader);

            if (systemClass != nullptr)
                env->DeleteGlobalRef (systemClass);
        }

        jvm->DetachCurrentThread();
        jvm = nullptr;
    }

    moduleDescriptions.clear();
    createdClassLoaders.clear();
    sharedClassLoader = nullptr;
    systemClass = nullptr;

    closeLibraries (true, true);

    const juce::ScopedLock sl (classDataLock);
    classDataDescriptions.clear();
}

// Each flag picks one library. Handles are nulled when closed, so a repeated call does nothing,
// and RTLD_NODELETE keeps code that Java is bound to in place.
void JavaEngine::closeLibraries (bool runtime, bool common)
{
    if (runtime && jvmLibrary != nullptr)
    {
        dlclose (jvmLibrary);
        jvmLibrary = nullptr;
    }

    if (common)
        commonLibrary.close();
}

// Nulls both references in every case, so a second call for the same entry deletes nothing twice.
// The entry itself stays in the list; the caller removes it.
void JavaEngine::forgetModuleDescription (JNIEnv* env, ModuleDescription* entry)
{
    if (env != nullptr && jvm != nullptr)
    {
        if (entry->moduleClass != nullptr)
            env->DeleteGlobalRef (entry->moduleClass);

        if (entry->moduleClassLoader != nullptr)
            env->DeleteGlobalRef (entry->moduleClassLoader);
    }

    entry->moduleClass = nullptr;
    entry->moduleClassLoader = nullptr;
}

// An environment belongs to one thread, so it is asked for at each use and must not be stored for
// another thread. A thread the machine does not know is attached as a daemon, which keeps it from
// holding up the machine's shutdown. Null means that there is no machine or that attaching failed.
JNIEnv* JavaEngine::GetJNIEnv()
{
    if (jvm == nullptr)
        return nullptr;

    void* env = nullptr;

    if (jvm->GetEnv (&env, JNI_VERSION_1_8) == JNI_OK && env != nullptr)
        return static_cast<JNIEnv*> (env);

    if (jvm->AttachCurrentThreadAsDaemon (&env, nullptr) == JNI_OK && env != nullptr)
        return static_cast<JNIEnv*> (env);

    return nullptr;
}

//==============================================================================
jobject JavaEngine::CreateZephrinClassLoader (juce::String* parentModule)
{
    auto* env = GetJNIEnv();

    if (env == nullptr)
        return nullptr;

    JavaCalls::ClassLoaderCalls calls;
    auto loaderClass = JavaCallIds::findClass (env, JavaCalls::ClassLoaderCalls::className);

    if (! JavaCallIds::lookUp (env, loaderClass.get(), calls))
        return nullptr;

    // The address of a base part can differ from that of the whole object. The number is made from
    // the ZephrinClassLoaderCommon part, so it must be turned back into a pointer of that same
    // type.
    const auto address = (jlong) (juce::pointer_sized_int) static_cast<ZephrinClassLoaderCommon*> (this);
    JniLocalRef<jobject> loader (env, env->NewObject (loaderClass.get(), calls.constructor, address));
    CheckExceptions (env);

    if (! loader)
        return nullptr;

    // A weak reference to a collected loader compares equal to null. The walk runs backwards, so a
    // removal does not shift entries that are still to be visited.
    for (int i = createdClassLoaders.size(); --i >= 0;)
    {
        if (env->IsSameObject (createdClassLoaders.getUnchecked (i), nullptr))
        {
            env->DeleteWeakGlobalRef (createdClassLoaders.getUnchecked (i));
            createdClassLoaders.remove (i);
        }
    }

    // Weak, so that the list does not keep an unused loader alive. The destructor uses it to find
    // the loaders that remain.
    createdClassLoaders.add (env->NewWeakGlobalRef (loader.get()));

    if (parentModule != nullptr)
    {
        // JavaEngine_GetClassData reads this field back to choose between classes of the same
        // name. A loader without it accepts a class of any owner.
        if (calls.parentModule != nullptr)
        {
            JniLocalRef<jstring> text (env, env->NewStringUTF (parentModule->toRawUTF8()));
            env->SetObjectField (loader.get(), calls.parentModule, text.get());
        }

        CheckExceptions (env);
    }

    return env->NewGlobalRef (loader.get());
}

// Gives a Java loader the bytes of a class, or null when none are waiting. Each entry is served
// once: it leaves the list and returns to it only if the Java array cannot be made. Java's dotted
// names are first changed to the stored form, so "demo.synth.Osc" is looked up as
// "demo/synth/Osc".
jbyteArray JavaEngine::JavaEngine_GetClassData (JNIEnv* env, jobject classLoader, jstring className)
{
    if (env == nullptr || className == nullptr)
        return nullptr;

    const auto name = javaStringToText (env, className).replaceCharacter ('.', '/');
    juce::String parentModule;

    if (classLoader != nullptr)
    {
        JniLocalRef<jclass> loaderClass (env, env->GetObjectClass (classLoader));
        JavaCalls::ClassLoaderCalls calls;
        JavaCallIds::lookUp (env, loaderClass.get(), calls);

        if (calls.parentModule != nullptr)
        {
            JniLocalRef<jstring> parent (env, static_cast<jstring> (env->GetObjectField (classLoader, calls.parentModule)));
            parentModule = javaStringToText (env, parent.get());
        }

        // Whatever the field access left pending has to go before NewByteArray is called below.
        env->ExceptionClear();
    }

    std::unique_ptr<ClassDataDescription> entry;
    int index = -1;

    {
        // Search, read and removal share one lock, so two threads that ask for the same class
        // cannot both take the entry.
        const juce::ScopedLock sl (classDataLock);

        for (int i = 0; i < classDataDescriptions.size(); ++i)
        {
            const auto* candidate = classDataDescriptions.getUnchecked (i);

            // The first match wins. If demo/Util is listed for module A and then for module B, a
            // loader whose parent is B skips the first entry, while a loader with no parent module
            // takes it.
            if (candidate->className == name && (parentModule.isEmpty() || candidate->ownerModule == parentModule))
            {
                index = i;
                break;
            }
        }

        if (index < 0)
            return nullptr;

        readArchivedBytes (*classDataDescriptions.getUnchecked (index));
        entry.reset (classDataDescriptions.removeAndReturn (index));
    }

    JniLocalRef<jbyteArray> bytes (env, env->NewByteArray (entry->classLength));

    if (! bytes)
    {
        // The entry goes back so that a later request can find it. The list may have changed while
        // the lock was free, so the index is only approximate; insert appends when it now lies
        // past the end.
        const juce::ScopedLock sl (classDataLock);
        classDataDescriptions.insert (index, entry.release());
        return nullptr;
    }

    if (entry->classLength > 0)
        env->SetByteArrayRegion (bytes.get(), 0, entry->classLength, reinterpret_cast<const jbyte*> (entry->classBytes.get()));

    return bytes.release();
}

// Unpacks one entry into a new buffer and sets length to the number of bytes actually read, which
// can be below the declared size. A missing archive or entry, an impossible size or an entry that
// cannot be opened gives an empty block and a length of 0.
juce::HeapBlock<char> JavaEngine::LoadFileFromJarFile (std::shared_ptr<juce::MemoryBlock> archive, juce::String entryName, int& length)
{
    length = 0;

    if (archive == nullptr)
        return {};

    // The stream reads the archive's memory in place (false: no copy), and the zip object deletes
    // the stream (true). The archive argument is held by value, which keeps that memory alive
    // until the return.
    juce::ZipFile zip (new juce::MemoryInputStream (*archive, false), true);
    const auto index = zip.getIndexOfFileName (entryName);

    if (index < 0)
        return {};

    const auto declaredSize = zip.getEntry (index)->uncompressedSize;

    // The size comes from the archive: one that no class file can have is not trusted.
    if (declaredSize < 0 || declaredSize > INT_MAX)
        return {};

    std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));

    if (stream == nullptr)
        return {};

    // At least one byte, so that an entry of size 0 does not get a null block and look like a
    // failed allocation below.
    juce::HeapBlock<char> buffer ((size_t) juce::jmax ((juce::int64) 1, declaredSize));

    if (buffer == nullptr)
        return {};

    // A negative result becomes 0. This matters to readArchivedBytes, where a length of -1 would
    // mean that the bytes are still in the archive.
    length = juce::jmax (0, stream->read (buffer.get(), (int) declaredSize));
    return buffer;
}

// Drops the user classes and gives the engine a fresh shared loader, which can define the same
// names again. Built-in classes keep their entries and their live objects do not count.
void JavaEngine::ResetClassLoader()
{
    // One live user module keeps everything as it is: with counts of 0, 2 and 0, no entry is
    // dropped and the old loader stays.
    for (auto* entry : moduleDescriptions)
        if (! entry->bBuiltIn && entry->liveCount > 0)
            return;

    auto* env = GetJNIEnv();

    for (int i = moduleDescriptions.size(); --i >= 0;)
    {
        if (! moduleDescriptions.getUnchecked (i)->bBuiltIn)
        {
            forgetModuleDescription (env, moduleDescriptions.getUnchecked (i));
            moduleDescriptions.remove (i);
        }
    }

    if (sharedClassLoader != nullptr && env != nullptr)
        env->DeleteGlobalRef (sharedClassLoader);

    // Nulled before the replacement is made, so nothing that runs during its creation can pick up
    // the deleted reference.
    sharedClassLoader = nullptr;
    sharedClassLoader = CreateZephrinClassLoader (nullptr);
}

// Reads the number from a static Java field. A result of 0 means that there was no environment or
// that the class or field was not found.
int JavaEngine::GetAPIVersion()
{
    auto* env = GetJNIEnv();

    if (env == nullptr)
        return 0;

    JavaCalls::ValuesFields fields;
    auto values = JavaCallIds::findClass (env, JavaCalls::ValuesFields::className);

    if (! JavaCallIds::lookUp (env, values.get(), fields))
        return 0;

    return env->GetStaticIntField (values.get(), fields.apiVersion);
}

// A negative cached value means that Java has not been asked yet. The result is then kept whatever
// it is, including the 0 that GetAPIVersion returns when it cannot read the field.
int JavaEngine::GetCachedAPIVersion()
{
    auto version = cachedApiVersion.load();

    if (version < 0)
    {
        version = GetAPIVersion();
        cachedApiVersion = version;
    }

    return version;
}

// Takes ownership and ignores null. Duplicates are not merged: the searches start at the front, so
// a second entry with the same name and owner is used once the first has been taken.
void JavaEngine::AddClassData (std::unique_ptr<ClassDataDescription> classData)
{
    if (classData == nullptr)
        return;

    const juce::ScopedLock sl (classDataLock);
    classDataDescriptions.add (classData.release());
}

//==============================================================================
void JavaEngine::CheckExceptions (JNIEnv* env)
{
    if (jvm == nullptr || env == nullptr)
        return;

    reportJavaException (env, nullptr, true);
}

juce::String JavaEngine::GetExceptionMessage (jthrowable throwable)
{
    return describeThrowable (GetJNIEnv(), throwable);
}

// Writes each throwable's title, then its frames indented on lines of their own, then goes on to
// its cause under "Caused by: ". The caller looks the four method ids up beforehand.
void JavaEngine::_append_exception_trace_messages (JNIEnv& env, juce::String& text, jthrowable throwable,
                                                   jmethodID getCause, jmethodID getStackTrace,
                                                   jmethodID throwableToString, jmethodID frameToString)
{
    // A cause chain can be cyclic or endless; the walk ends at a repeat or at this depth.
    constexpr int maxCauses = 32;

    // Makes room for 48 local references: up to 32 throwables, which seen needs until the walk
    // ends, and 16 for the arrays, frames and strings that come and go.
    JniLocalFrame frame (&env, maxCauses + 16);
    juce::Array<jthrowable> seen;

    // A throwable's own methods may throw; such a piece is left out.
    auto callObject = [&env] (jobject object, jmethodID method) -> jobject
    {
        auto* result = env.CallObjectMethod (object, method);

        if (env.ExceptionCheck())
        {
            env.ExceptionClear();
            return nullptr;
        }

        return result;
    };

    auto appendString = [&env] (juce::String& target, jstring string, const char* separator)
    {
        if (string == nullptr)
            return;

        target << separator << javaStringToText (&env, string);
        env.DeleteLocalRef (string);
    };

    for (auto* current = throwable; current != nullptr && seen.size() < maxCauses;)
    {
        // Two references to one object can differ as pointers, so IsSameObject has to compare
        // them. For a chain A, B, A the third step matches the first and the walk ends with two
        // throwables written.
        for (auto* earlier : seen)
            if (env.IsSameObject (earlier, current))
                return;

        seen.add (current);

        JniLocalRef<jobjectArray> frames (&env, static_cast<jobjectArray> (callObject (current, getStackTrace)));

        // The frames are fetched before the title is written, so a throwable that cannot supply
        // them adds nothing and ends the walk.
        if (! frames)
            return;

        const auto title = static_cast<jstring> (callObject (current, throwableToString));
        // Only a title that starts an empty text goes without the prefix. If the caller passes
        // text that already has content, the first throwable is marked as a cause too.
        appendString (text, title, text.isEmpty() ? "" : "\nCaused by: ");

        const auto count = env.GetArrayLength (frames.get());

        for (jsize i = 0; i < count; ++i)
        {
            JniLocalRef<jobject> element (&env, env.GetObjectArrayElement (frames.get(), i));

            if (element)
                appendString (text, static_cast<jstring> (callObject (element.get(), frameToString)), "\n    ");
        }

        current = static_cast<jthrowable> (callObject (current, getCause));
    }
}

// Writes to JUCE's logger first, then calls the listeners from the last added to the first. The
// list's lock is held during the calls, so a listener must not wait for another thread that logs
// or changes the list.
void JavaEngine::Log (juce::String text)
{
    juce::Logger::writeToLog (text);

    // Held for the whole walk, so a listener is never called once its removal has returned.
    const juce::Array<JavaEngineListener*, juce::CriticalSection>::ScopedLockType lock (moduleListeners.getLock());

    for (int i = moduleListeners.size() - 1; i >= 0;)
    {
        moduleListeners.getUnchecked (i)->javaEngineLogLine (text);
        // The lock lets the same thread in again, so a listener may remove itself or others during
        // its call. The index is then cut to the new size: with five listeners and i at 4, a call
        // that removes three leaves two, and the walk goes on at 1 instead of 3.
        i = juce::jmin (i - 1, moduleListeners.size() - 1);
    }
}

void JavaEngine::LogError (juce::String text)
{
    Log (text);
}

//==============================================================================
jobject JavaEngine::LoadModule (ZephrinObjects* objects, const char* className, unsigned int moduleID,
                                ModuleDescription* description, bool builtIn, jobject classLoader)
{
    // moduleDescriptions and its live counts are used here without a lock, so loading has to stay
    // on one thread.
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::String name (juce::CharPointer_UTF8 (className != nullptr ? className : ""));
    Log ("LoadModule -- loading class " + name);

    auto* env = GetJNIEnv();

    if (env == nullptr || objects == nullptr || name.isEmpty())
        return nullptr;

    if (objects->javaZephrinObjects == nullptr)
        CreateJavaZephrinObjects (objects);

    for (auto* entry : moduleDescriptions)
    {
        if (entry->moduleClassName != name)
            continue;

        // Copied before the count goes up, so the caller's copy does not include the object made
        // below. For the second object of a class the copy says 1 while the entry goes on to 2.
        // The path for a new class copies after counting.
        if (description != nullptr)
            *description = *entry;

        // A class without the expected constructor keeps its entry, so later attempts end here and
        // the class is not defined again.
        if (entry->constructor == nullptr)
            return nullptr;

        // NewObject must not be called with an exception pending, and an older one would be
        // reported as this module's failure.
        env->ExceptionClear();
        JniLocalRef<jobject> object (env, newModuleObject (env, *entry, moduleID, objects,
                                                           "Exception while creating new module object (existing module)."));
        reportJavaException (env, "Exception occurred creating module.");

        if (! object)
            return nullptr;

        ++entry->liveCount;
        return env->NewGlobalRef (object.get());
    }

    Log ("Class not found, calling LoadJavaModule.");

    jclass moduleClass = nullptr;

    {
        // A class that JNI can find by itself is preferred to waiting class data of the same name.
        JniLocalRef<jclass> onClassPath (env, env->FindClass (name.toRawUTF8()));

        if (onClassPath)
            moduleClass = static_cast<jclass> (env->NewGlobalRef (onClassPath.get()));
    }

    if (moduleClass == nullptr)
    {
        // The failed FindClass left an exception pending, which has to go before DefineClass is
        // called.
        env->ExceptionClear();
        moduleClass = defineModuleClass (env, name);

        if (moduleClass == nullptr)
            return nullptr;
    }

    // Listed before the constructor is tried, so a class whose object cannot be created is
    // remembered as well. Defining it again in the same loader would raise a LinkageError.
    auto* entry = moduleDescriptions.add (new ModuleDescription());
    entry->moduleClassName = name;
    entry->moduleClass = moduleClass;
    entry->bBuiltIn = builtIn;
    // The entry owns the loader from here on, and forgetModuleDescription deletes it as a global
    // reference. Callers therefore pass null or a global reference they give away; on the returns
    // above this line it stays theirs.
    entry->moduleClassLoader = classLoader;
    JavaCallIds::lookUp (env, entry->moduleClass, static_cast<JavaCalls::ModuleClassMethods&> (*entry));

    if (entry->constructor == nullptr)
    {
        if (description != nullptr)
            *description = *entry;

        return nullptr;
    }

    env->ExceptionClear();
    Log ("Creating new class " + name);
    JniLocalRef<jobject> object (env, newModuleObject (env, *entry, moduleID, objects,
                                                       "Exception while creating new module object (new module)."));
    Log (object ? "New class created." : "Failed to create new class.");
    reportJavaException (env, "Exception occurred creating module.");

    jobject result = nullptr;

    if (object)
    {
        result = env->NewGlobalRef (object.get());
        ++entry->liveCount;
        // The width is an instance field, so an object is needed to read it. Later loads of the
        // class take the entry's value and do not read it again.
        entry->moduleWidth = readModuleWidth (env, object.get());
    }

    if (description != nullptr)
        *description = *entry;

    return result;
}

// Defines a module's main class in the shared loader and returns a global reference, or null. Only
// an entry that is its own owner fits: demo/Osc owned by demo/Osc is taken, while a helper
// demo/Osc$1 of the same module is left for JavaEngine_GetClassData.
jclass JavaEngine::defineModuleClass (JNIEnv* env, const juce::String& className)
{
    std::unique_ptr<ClassDataDescription> entry;
    int index = -1;

    {
        const juce::ScopedLock sl (classDataLock);

        for (int i = 0; i < classDataDescriptions.size(); ++i)
        {
            const auto* candidate = classDataDescriptions.getUnchecked (i);

            if (candidate->className == className && candidate->ownerModule == className)
            {
                index = i;
                break;
            }
        }

        if (index < 0)
            return nullptr;

        readArchivedBytes (*classDataDescriptions.getUnchecked (index));
        entry.reset (classDataDescriptions.removeAndReturn (index));
    }

    // Defined outside the lock: defining loads the superclass, which may ask for class data on
    // another thread while the loader's own lock is held.
    JniLocalRef<jclass> defined (env, env->DefineClass (className.toRawUTF8(), sharedClassLoader,
                                                        reinterpret_cast<const jbyte*> (entry->classBytes.get()),
                                                        entry->classLength));
    // Malformed bytes or a name already defined raise a Java exception, which has to be dealt with
    // before the next JNI call.
    CheckExceptions (env);

    if (! defined)
    {
        // The entry goes back with its bytes already unpacked, so another attempt does not need
        // the archive.
        const juce::ScopedLock sl (classDataLock);
        classDataDescriptions.insert (index, entry.release());
        return nullptr;
    }

    return static_cast<jclass> (env->NewGlobalRef (defined.get()));
}

// Creates the context's Java twin at most once; a context that already has one is left alone. On
// failure javaZephrinObjects stays null, and the next LoadModule or SetNumberOfMixingThreads tries
// again.
void JavaEngine::CreateJavaZephrinObjects (ZephrinObjects* objects)
{
    if (objects == nullptr || objects->javaZephrinObjects != nullptr)
        return;

    auto* env = GetJNIEnv();

    if (env == nullptr)
        return;

    JavaCalls::ZephrinObjectsCalls calls;
    auto twinClass = JavaCallIds::findClass (env, JavaCalls::ZephrinObjectsCalls::className);
    JavaCallIds::lookUp (env, twinClass.get(), calls);

    if (calls.constructor == nullptr)
        return;

    using RegisterContext = bool (*) (ZephrinObjects*);

    // The context is registered before the twin is constructed, so the library knows the address
    // by the time Java code first receives it. A full table is logged and the twin is still
    // created.
    if (auto registerContext = commonLibrary.handle != nullptr
                                   ? reinterpret_cast<RegisterContext> (dlsym (commonLibrary.handle, "RegisterZephrinObjects"))
                                   : nullptr)
    {
        if (! registerContext (objects))
            LogError ("The table of live instances is full: this instance's modules get no answers from natives.");
    }

    try
    {
        Log ("Creating ZephrinObjects class for java.");
        JniLocalRef<jobject> twin (env, env->NewObject (twinClass.get(), calls.constructor, (jlong) (juce::pointer_sized_int) objects));
        reportJavaException (env, nullptr);

        if (twin)
            objects->javaZephrinObjects = env->NewGlobalRef (twin.get());
    }
    catch (...)
    {
        MenuPresenter::get().showAlert (juce::MessageBoxIconType::WarningIcon, "Exception",
                                        "Exception while creating javaZephrinObjects object.");
    }
}

// Takes back the registration made in CreateJavaZephrinObjects and leaves the Java twin as it is.
// It belongs before the context is deleted, or the library's table would keep a dangling address.
void JavaEngine::ForgetZephrinObjects (ZephrinObjects* objects)
{
    using UnregisterContext = void (*) (ZephrinObjects*);

    if (objects == nullptr || commonLibrary.handle == nullptr)
        return;

    if (auto unregisterContext = reinterpret_cast<UnregisterContext> (dlsym (commonLibrary.handle, "UnregisterZephrinObjects")))
        unregisterContext (objects);
}

jobject JavaEngine::CreateCable (unsigned int, CableType cableType, ZephrinObjects* objects)
{
    auto* env = GetJNIEnv();

    if (env == nullptr)
        return nullptr;

    // Any type other than poly and midi gets the audio cable. The three classes are looked up
    // through one group of ids, so their constructors have to share a signature that takes the
    // Java twin.
    const char* cableClassName = cableType == CableType::poly ? "zephrin/core/ZephrinPolyCable"
                               : cableType == CableType::midi ? "zephrin/core/ZephrinMidiCable"
                                                : "zephrin/core/ZephrinAudioCable";

    JavaCalls::CableMethods methods;
    auto cableClass = JavaCallIds::findClass (env, cableClassName);

    if (! JavaCallIds::lookUp (env, cableClass.get(), methods))
        return nullptr;

    JniLocalRef<jobject> cable (env, env->NewObject (cableClass.get(), methods.constructor,
                                                     objects != nullptr ? objects->javaZephrinObjects : nullptr));
    reportJavaException (env, nullptr);

    return cable ? env->NewGlobalRef (cable.get()) : nullptr;
}

void JavaEngine::SetNumberOfMixingThreads (ZephrinObjects* objects, int count)
{
    if (objects == nullptr)
        return;

    if (objects->javaZephrinObjects == nullptr)
        CreateJavaZephrinObjects (objects);

    auto* env = GetJNIEnv();

    if (objects->javaZephrinObjects == nullptr || env == nullptr)
        return;

    JavaCalls::ZephrinObjectsCalls calls;
    auto twinClass = JavaCallIds::findClass (env, JavaCalls::ZephrinObjectsCalls::className);
    JavaCallIds::lookUp (env, twinClass.get(), calls);

    // A static call: only the count is passed, so Java is not told which instance asked.
    CallStatic (twinClass.get(), calls.setNumberOfMixThreads, (jint) count);
}

// Unlike SetNumberOfMixingThreads, this does not create a missing twin; without one the request is
// dropped.
void JavaEngine::SetNumberOfBuses (ZephrinObjects* objects, int busType, int highestChannel)
{
    if (objects == nullptr || objects->javaZephrinObjects == nullptr)
        return;

    auto* env = GetJNIEnv();

    if (env == nullptr)
        return;

    JniLocalRef<jclass> twinClass (env, env->GetObjectClass (objects->javaZephrinObjects));
    JavaCalls::ZephrinObjectsCalls calls;
    JavaCallIds::lookUp (env, twinClass.get(), calls);

    Call (objects->javaZephrinObjects, calls.setHighestBusChannel, (jint) busType, (jint) highestChannel);
}

// Stops the scheduler, waits a second for work under way, then asks for shutdown until Java agrees
// or the attempts run out. The caller is held up meanwhile: with a limit of 4, a scheduler that
// keeps refusing costs 1000 + 3 * 500 = 2500 ms of waiting. On the message thread other messages
// are delivered during these waits, so unrelated handlers can run before this returns.
void JavaEngine::InitiateTimersShutdown (ZephrinObjects* objects)
{
    if (objects == nullptr)
        return;

    // Comes before the checks below, so the thread is told to stop even if there is no twin or
    // environment. This only signals; it does not wait for the thread to end.
    if (objects->exitThread != nullptr)
        objects->exitThread->signalThreadShouldExit();

    auto* twin = objects->javaZephrinObjects;
    auto* env = GetJNIEnv();

    if (twin == nullptr || env == nullptr)
        return;

    JniLocalRef<jclass> twinClass (env, env->GetObjectClass (twin));

    if (! twinClass)
        return;

    JavaCalls::ZephrinObjectsCalls calls;
    JavaCallIds::lookUp (env, twinClass.get(), calls);

    Log ("Shutting down scheduler.");

    Call (twin, calls.stopScheduler);

    waitForMessages (1000);

    if (calls.shutdownScheduler == nullptr)
        return;

    for (int attempt = 1; ! Call<bool> (twin, calls.shutdownScheduler); ++attempt)
    {
        Log ("WARNING: Scheduler returned false during shutdown.");

        // The caller polls for completion afterwards, for a bounded time of its own.
        if (attempt >= maxSchedulerShutdownAttempts)
            return;

        waitForMessages (500);
    }

    Log ("Scheduler threads shut down successfully.");
}

// Also true when the question cannot be put, for want of a context, twin, environment or method. A
// caller that polls until true would otherwise wait for an answer that cannot come.
bool JavaEngine::AreTimersCompleted (ZephrinObjects* objects)
{
    if (objects == nullptr || objects->javaZephrinObjects == nullptr)
        return true;

    auto* env = GetJNIEnv();

    if (env == nullptr)
        return true;

    JniLocalRef<jclass> twinClass (env, env->GetObjectClass (objects->javaZephrinObjects));

    if (! twinClass)
        return true;

    JavaCalls::ZephrinObjectsCalls calls;
    JavaCallIds::lookUp (env, twinClass.get(), calls);

    if (calls.isSchedulerCompleted == nullptr)
        return true;

    return Call<bool> (objects->javaZephrinObjects, calls.isSchedulerCompleted);
}

//==============================================================================
juce::Colour JH_GetColor (JNIEnv* env, jobject color)
{
    if (env == nullptr || color == nullptr)
        return {};

    JniLocalRef<jclass> colorClass (env, env->GetObjectClass (color));

    if (! colorClass)
        return {};

    JavaCalls::ColorMethods methods;
    JavaCallIds::lookUp (env, colorClass.get(), methods);

    // The order matches the red, green, blue, alpha order of the constructor below. A getter the
    // class lacks leaves its value at 0, so a missing getAlpha gives a fully transparent colour.
    const jmethodID getters[] = { methods.getRed, methods.getGreen, methods.getBlue, methods.getAlpha };
    int values[4] = {};

    // Exceptions are dealt with after each getter, because the next one must not be called while
    // one is pending.
    for (int i = 0; i < 4; ++i)
    {
        if (getters[i] != nullptr)
            values[i] = env->CallIntMethod (color, getters[i]);

        // A colour may be read before this bundle has an engine; the given environment suffices.
        if (auto* engine = JavaEngine::mEngine)
            engine->CheckExceptions (env);
        else
            reportJavaException (env, nullptr, true);
    }

    return juce::Colour ((juce::uint8) values[0], (juce::uint8) values[1], (juce::uint8) values[2],
                         (juce::uint8) values[3]);
}

// On success this drops every user class, not just the one named. With A and B both at 0 live
// objects, releasing A forgets B too; with B at 1 the answer is false and both stay. Built-in and
// unknown names also give false. Bytes used to define a class have left the waiting list, so
// loading it again that way needs a new AddClassData.
bool JavaEngine::ReleaseModuleDescription (const juce::String& className)
{
    JUCE_ASSERT_MESSAGE_THREAD

    bool known = false;

    for (auto* entry : moduleDescriptions)
    {
        if (entry->bBuiltIn)
            continue;

        // Every class is defined in the one shared loader, which cannot define a name twice: the
        // class can be dropped only together with the loader, so only when no user module lives.
        if (entry->liveCount > 0)
            return false;

        // The loop goes on after a match, since a live module further down the list still has to
        // prevent the release.
        known = known || entry->moduleClassName == className;
    }

    if (! known)
        return false;

    ResetClassLoader();
    return true;
}

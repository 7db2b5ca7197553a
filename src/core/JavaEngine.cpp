#include "core/JavaEngine.h"

#include "core/ExitThread.h"
#include "core/JavaHelpers.h"
#include "core/NativeRegistration.h"
#include "core/ZephrinObjects.h"
#include "ui/foundation/MenuPresenter.h"
#include "ui/foundation/UtilityFunctions.h"

#include <dlfcn.h>

#include <cstdarg>
#include <climits>
#include <vector>

JavaEngine* JavaEngine::mEngine = nullptr;
JavaEngine::LibraryHandle JavaEngine::commonLibrary;

JavaEngine& JavaEngine::GetOrCreate()
{
    if (mEngine == nullptr)
        mEngine = new JavaEngine();

    return *mEngine;
}
juce::Array<JavaEngine::JavaEngineListener*> JavaEngine::moduleListeners;

namespace
{
using GetCreatedJavaVMsFunction = jint (*) (JavaVM**, jsize, jsize*);
using CreateJavaVMFunction = jint (*) (JavaVM**, void**, void*);

constexpr int32_t expectedLibraryVersion = 0x20700;
const char* const zephrinObjectsClassName = "zephrin/core/ZephrinObjects";

/** Reads the bytes of an entry that are still in its archive, once, and lets the archive go. */
void readArchivedBytes (ClassDataDescription& entry)
{
    if (entry.classLength != -1)
        return;

    int length = 0;
    entry.classBytes = JavaEngine::LoadFileFromJarFile (entry.archiveBlock, entry.entryName, length);
    entry.classLength = length;
    entry.archiveBlock.reset();
}

/** A class found by its JNI name; empty, with the lookup's exception cleared, when not found. */
JniLocalRef<jclass> findClass (JNIEnv* env, const char* name)
{
    JniLocalRef<jclass> type (env, env->FindClass (name));

    if (! type)
        env->ExceptionClear();

    return type;
}

jmethodID findMethod (JNIEnv* env, jclass type, const char* name, const char* signature)
{
    auto* method = env->GetMethodID (type, name, signature);

    if (method == nullptr)
        env->ExceptionClear();

    return method;
}

void lookUpModuleMethods (JNIEnv* env, ModuleDescription& d)
{
    auto* c = d.moduleClass;
    d.constructor = findMethod (env, c, "<init>", "(JLzephrin/core/ZephrinObjects;)V");
    d.initializeMethod = findMethod (env, c, "Initialize", "()V");
    d.addToSystemMethod = findMethod (env, c, "AddToSystem", "()V");
    d.destroyMethod = findMethod (env, c, "Destroy", "()V");
    d.processSampleMethod = findMethod (env, c, "ProcessSample", "()V");
    d.getTooltipTextMethod = findMethod (env, c, "GetTooltipText", "(Lzephrin/core/ZephrinComponent;)Ljava/lang/String;");
    d.getStateInformationMethod = findMethod (env, c, "GetStateInformation", "()[B");
    d.setStateInformationMethod = findMethod (env, c, "SetStateInformation", "([B)V");
    d.getStateInformationForVariationsMethod = findMethod (env, c, "GetStateInformationForVariations", "()[B");
    d.setStateInformationForVariationsMethod = findMethod (env, c, "SetStateInformationForVariations", "([B)V");
    d.onUndoRedoMethod = findMethod (env, c, "OnUndoRedo", "(Ljava/lang/String;DLjava/lang/Object;)V");
    d.editComponentValueMethod = findMethod (env, c, "EditComponentValue", "(Lzephrin/core/ZephrinComponent;DLjava/lang/String;)V");
    d.setPresetLoadingStatusMethod = findMethod (env, c, "SetPresetLoadingStatus", "(Z)V");
    d.setVariationLoadingStatusMethod = findMethod (env, c, "SetVariationLoadingStatus", "(Z)V");
    d.onRandomizedMethod = findMethod (env, c, "OnRandomized", "()V");
    d.onVariationListChangedMethod = findMethod (env, c, "OnVariationListChanged", "()V");
    d.onResetMethod = findMethod (env, c, "OnReset", "()V");
}

/** A module object, or null; a native exception on the way is shown, not passed on. */
jobject newModuleObject (JNIEnv* env, const ModuleDescription& d, unsigned int moduleID,
                         ZephrinObjects* objects, const char* alertText)
{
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
    auto moduleBase = findClass (env, "zephrin/core/ZephrinModule");

    if (! moduleBase)
        return 3.0;

    auto* field = env->GetFieldID (moduleBase.get(), "width", "D");

    if (field == nullptr)
    {
        env->ExceptionClear();
        return 3.0;
    }

    // Reading the field of an object of another class is undefined in JNI.
    if (! env->IsInstanceOf (object, moduleBase.get()))
        return 3.0;

    return env->GetDoubleField (object, field);
}

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
}

//==============================================================================
JavaEngine::LibraryHandle::~LibraryHandle()
{
    close();
}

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

juce::String JavaEngine::GetLibraryPath()
{
    return getCommonDocumentsFolder().getFullPathName() + "/Zephrin/";
}

//==============================================================================
JavaEngine::JavaEngine()
{
    startUp();
}

void JavaEngine::startUp()
{
    const auto classPathOption = "-Djava.class.path=" + GetLibraryPath() + "zephrin.jar";
    Log (classPathOption);

    Log ("Selecting G1GC.");
    const juce::StringArray optionTexts { classPathOption, "-XX:+UseG1GC", "-XX:+UseStringDeduplication", "-Djava.awt.headless=true" };
    std::vector<JavaVMOption> options;

    for (auto& text : optionTexts)
        options.push_back ({ const_cast<char*> (text.toRawUTF8()), nullptr });

    JavaVMInitArgs startArguments {};
    startArguments.version = JNI_VERSION_10;
    startArguments.nOptions = (jint) options.size();
    startArguments.options = options.data();
    startArguments.ignoreUnrecognized = JNI_FALSE;

    Log ("Creating Java Virtual Machine (JVM).");

    const auto runtimePath = GetJavaRuntimePath() + "lib/server/libjvm.so";
    Log ("Opening ZRE at " + runtimePath);

    // Kept loaded for good: the virtual machine outlives every engine.
    closeLibraries (true, false);
    jvmLibrary = dlopen (runtimePath.toRawUTF8(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);

    if (jvmLibrary == nullptr)
    {
        Log ("Could not open virtual machine library.");
        errorCode = 1;
        return;
    }

    auto getCreatedJavaVMs = reinterpret_cast<GetCreatedJavaVMsFunction> (dlsym (jvmLibrary, "JNI_GetCreatedJavaVMs"));
    auto createJavaVM = reinterpret_cast<CreateJavaVMFunction> (dlsym (jvmLibrary, "JNI_CreateJavaVM"));

    if (getCreatedJavaVMs == nullptr || createJavaVM == nullptr)
    {
        Log ("Could not locate virtual machine library function.");
        errorCode = 2;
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
        errorCode = 5;
        return;
    }

    if (auto getLibraryVersion = reinterpret_cast<int32_t (*)()> (dlsym (commonLibrary.handle, "GetLibraryVersion")))
    {
        const auto version = getLibraryVersion();

        if (version != expectedLibraryVersion)
        {
            Log ("Common Library version " + juce::String::toHexString (version)
                 + " does not match our version " + "20700");
            closeLibraries (true, true);
            errorCode = 6;
            return;
        }
    }

    bool registered = false;

    if (auto isInitialized = reinterpret_cast<bool (*)()> (dlsym (commonLibrary.handle, "IsInitialized")))
        registered = isInitialized();

    if (auto setFolders = reinterpret_cast<void (*) (const char*, const char*, const char*)> (dlsym (commonLibrary.handle, "SetFolders")))
    {
        const auto applicationFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getFullPathName();
        const auto documentsFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
        setFolders (applicationFolder.toRawUTF8(), GetLibraryPath().toRawUTF8(), documentsFolder.toRawUTF8());
    }

    JavaVM* running = nullptr;
    jsize runningCount = 0;

    if (getCreatedJavaVMs (&running, 1, &runningCount) == JNI_OK && runningCount > 0 && running != nullptr)
    {
        Log ("Attaching to existing Java Virtual Machine.");
        jvm = running;

        JavaVMAttachArgs attachArguments { JNI_VERSION_10, nullptr, nullptr };
        void* env = nullptr;
        jvm->AttachCurrentThread (&env, &attachArguments);
    }

    if (jvm == nullptr)
    {
        Log ("Creating new Java Virtual Machine.");

        JavaVM* created = nullptr;
        void* env = nullptr;

        // Only a successful result counts: a failed start may still leave a pointer behind.
        if (createJavaVM (&created, &env, &startArguments) == JNI_OK && created != nullptr)
            jvm = created;
    }

    if (jvm == nullptr)
    {
        Log ("ERROR:  Failed to create JVM.");
        errorCode = 2;
        return;
    }

    Log ("JVM successfully created.");

    if (auto* env = GetJNIEnv())
    {
        JniLocalRef<jclass> system (env, env->FindClass ("java/lang/System"));

        if (system)
        {
            systemClass = static_cast<jclass> (env->NewGlobalRef (system.get()));
            systemGCMethod = env->GetStaticMethodID (systemClass, "gc", "()V");
        }

        env->ExceptionClear();
    }

    if (! registered)
        NativeRegistration::RegisterAndSetInitialized (jvm, commonLibrary.handle);

    if (auto* env = GetJNIEnv())
    {
        JniLocalRef<jclass> zephrinSystem (env, env->FindClass ("zephrin/core/ZephrinSystem"));

        if (zephrinSystem)
        {
            if (auto* initialize = env->GetStaticMethodID (zephrinSystem.get(), "InitializeApplication", "()V"))
                CallStaticVoidMethod (zephrinSystem.get(), initialize);
        }

        env->ExceptionClear();
    }

    sharedClassLoader = nullptr;
    ResetClassLoader();

    Log ("Zephrin API Version Number " + juce::String (GetAPIVersion()));

    bEngineOK = true;
    jvm->DetachCurrentThread();
}

JavaEngine::~JavaEngine()
{
    if (jvm != nullptr)
    {
        if (auto* env = GetJNIEnv())
        {
            for (auto* entry : moduleDescriptions)
                forgetModuleDescription (env, entry);

            // Loaders may outlive the engine in Java; they must not call into a deleted one.
            for (auto weak : createdClassLoaders)
            {
                JniLocalRef<jobject> loader (env, env->NewLocalRef (weak));

                if (loader)
                {
                    JniLocalRef<jclass> loaderClass (env, env->GetObjectClass (loader.get()));

                    if (auto* field = env->GetFieldID (loaderClass.get(), "zephrinClassLoaderCommon", "J"))
                        env->SetLongField (loader.get(), field, 0);

                    env->ExceptionClear();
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

    auto loaderClass = findClass (env, "zephrin/core/ZephrinClassLoader");

    if (! loaderClass)
        return nullptr;

    auto* constructor = findMethod (env, loaderClass.get(), "<init>", "(J)V");

    if (constructor == nullptr)
        return nullptr;

    const auto address = (jlong) (juce::pointer_sized_int) static_cast<ZephrinClassLoaderCommon*> (this);
    JniLocalRef<jobject> loader (env, env->NewObject (loaderClass.get(), constructor, address));
    CheckExceptions (env);

    if (! loader)
        return nullptr;

    for (int i = createdClassLoaders.size(); --i >= 0;)
    {
        if (env->IsSameObject (createdClassLoaders.getUnchecked (i), nullptr))
        {
            env->DeleteWeakGlobalRef (createdClassLoaders.getUnchecked (i));
            createdClassLoaders.remove (i);
        }
    }

    createdClassLoaders.add (env->NewWeakGlobalRef (loader.get()));

    if (parentModule != nullptr)
    {
        if (auto* field = env->GetFieldID (loaderClass.get(), "zephrinClassLoaderParentModule", "Ljava/lang/String;"))
        {
            JniLocalRef<jstring> text (env, env->NewStringUTF (parentModule->toRawUTF8()));
            env->SetObjectField (loader.get(), field, text.get());
        }

        CheckExceptions (env);
    }

    return env->NewGlobalRef (loader.get());
}

jbyteArray JavaEngine::JavaEngine_GetClassData (JNIEnv* env, jobject classLoader, jstring className)
{
    if (env == nullptr || className == nullptr)
        return nullptr;

    const auto name = javaStringToText (env, className).replaceCharacter ('.', '/');
    juce::String parentModule;

    if (classLoader != nullptr)
    {
        JniLocalRef<jclass> loaderClass (env, env->GetObjectClass (classLoader));
        auto* field = loaderClass ? env->GetFieldID (loaderClass.get(), "zephrinClassLoaderParentModule", "Ljava/lang/String;")
                                  : nullptr;

        if (field != nullptr)
        {
            JniLocalRef<jstring> parent (env, static_cast<jstring> (env->GetObjectField (classLoader, field)));
            parentModule = javaStringToText (env, parent.get());
        }

        env->ExceptionClear();
    }

    std::unique_ptr<ClassDataDescription> entry;
    int index = -1;

    {
        const juce::ScopedLock sl (classDataLock);

        for (int i = 0; i < classDataDescriptions.size(); ++i)
        {
            const auto* candidate = classDataDescriptions.getUnchecked (i);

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
        const juce::ScopedLock sl (classDataLock);
        classDataDescriptions.insert (index, entry.release());
        return nullptr;
    }

    if (entry->classLength > 0)
        env->SetByteArrayRegion (bytes.get(), 0, entry->classLength, reinterpret_cast<const jbyte*> (entry->classBytes.get()));

    return bytes.release();
}

juce::HeapBlock<char> JavaEngine::LoadFileFromJarFile (std::shared_ptr<juce::MemoryBlock> archive, juce::String entryName, int& length)
{
    length = 0;

    if (archive == nullptr)
        return {};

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

    juce::HeapBlock<char> buffer ((size_t) juce::jmax ((juce::int64) 1, declaredSize));

    if (buffer == nullptr)
        return {};

    length = juce::jmax (0, stream->read (buffer.get(), (int) declaredSize));
    return buffer;
}

void JavaEngine::ResetClassLoader()
{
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

    sharedClassLoader = nullptr;
    sharedClassLoader = CreateZephrinClassLoader (nullptr);
}

int JavaEngine::GetAPIVersion()
{
    auto* env = GetJNIEnv();

    if (env == nullptr)
        return 0;

    auto values = findClass (env, "zephrin/core/Values");

    if (! values)
        return 0;

    auto* field = env->GetStaticFieldID (values.get(), "API_VERSION", "I");

    if (field == nullptr)
    {
        env->ExceptionClear();
        return 0;
    }

    return env->GetStaticIntField (values.get(), field);
}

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

void JavaEngine::AddClassData (std::unique_ptr<ClassDataDescription> classData)
{
    if (classData == nullptr)
        return;

    const juce::ScopedLock sl (classDataLock);
    classDataDescriptions.add (classData.release());
}

//==============================================================================
void JavaEngine::CallVoidMethod (jobject object, jmethodID method, ...)
{
    auto* env = GetJNIEnv();

    if (env == nullptr || object == nullptr || method == nullptr)
        return;

    env->ExceptionClear();

    va_list arguments;
    va_start (arguments, method);
    env->CallVoidMethodV (object, method, arguments);
    va_end (arguments);

    reportJavaException (env, "Exception occurred calling void method.");
}

bool JavaEngine::CallBooleanMethod (jobject object, jmethodID method, ...)
{
    auto* env = GetJNIEnv();

    if (env == nullptr || object == nullptr || method == nullptr)
        return false;

    env->ExceptionClear();

    va_list arguments;
    va_start (arguments, method);
    const auto result = env->CallBooleanMethodV (object, method, arguments);
    va_end (arguments);

    reportJavaException (env, "Exception occurred calling boolean method.");
    return result != JNI_FALSE;
}

jobject JavaEngine::CallObjectMethod (jobject object, jmethodID method)
{
    auto* env = GetJNIEnv();

    if (env == nullptr || object == nullptr || method == nullptr)
        return nullptr;

    env->ExceptionClear();
    auto* result = env->CallObjectMethod (object, method);
    reportJavaException (env, "Exception occurred calling object method.");
    return result;
}

jobject JavaEngine::CallObjectMethod (jobject object, jmethodID method, void* argument)
{
    auto* env = GetJNIEnv();

    if (env == nullptr || object == nullptr || method == nullptr)
        return nullptr;

    env->ExceptionClear();
    auto* result = env->CallObjectMethod (object, method, static_cast<jobject> (argument));
    reportJavaException (env, "Exception occurred calling object method.");
    return result;
}

int JavaEngine::CallIntMethod (jobject object, jmethodID method)
{
    auto* env = GetJNIEnv();

    if (env == nullptr || object == nullptr || method == nullptr)
        return 0;

    env->ExceptionClear();
    const auto result = env->CallIntMethod (object, method);
    reportJavaException (env, "Exception occurred calling int method.");
    return result;
}

void JavaEngine::CallStaticVoidMethod (jclass cls, jmethodID method)
{
    auto* env = GetJNIEnv();

    if (env == nullptr || cls == nullptr || method == nullptr)
        return;

    env->ExceptionClear();
    env->CallStaticVoidMethod (cls, method);
    reportJavaException (env, "Exception occurred calling static void method.");
}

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

void JavaEngine::_append_exception_trace_messages (JNIEnv& env, juce::String& text, jthrowable throwable,
                                                   jmethodID getCause, jmethodID getStackTrace,
                                                   jmethodID throwableToString, jmethodID frameToString)
{
    // A cause chain can be cyclic or endless; the walk ends at a repeat or at this depth.
    constexpr int maxCauses = 32;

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
        for (auto* earlier : seen)
            if (env.IsSameObject (earlier, current))
                return;

        seen.add (current);

        JniLocalRef<jobjectArray> frames (&env, static_cast<jobjectArray> (callObject (current, getStackTrace)));

        if (! frames)
            return;

        const auto title = static_cast<jstring> (callObject (current, throwableToString));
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

void JavaEngine::Log (juce::String text)
{
    juce::Logger::writeToLog (text);

    for (int i = moduleListeners.size() - 1; i >= 0;)
    {
        moduleListeners.getUnchecked (i)->javaEngineLogLine (text);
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

        if (description != nullptr)
            *description = *entry;

        if (entry->constructor == nullptr)
            return nullptr;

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
        JniLocalRef<jclass> onClassPath (env, env->FindClass (name.toRawUTF8()));

        if (onClassPath)
            moduleClass = static_cast<jclass> (env->NewGlobalRef (onClassPath.get()));
    }

    if (moduleClass == nullptr)
    {
        env->ExceptionClear();
        moduleClass = defineModuleClass (env, name);

        if (moduleClass == nullptr)
            return nullptr;
    }

    auto* entry = moduleDescriptions.add (new ModuleDescription());
    entry->moduleClassName = name;
    entry->moduleClass = moduleClass;
    entry->bBuiltIn = builtIn;
    entry->moduleClassLoader = classLoader;
    lookUpModuleMethods (env, *entry);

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
        entry->moduleWidth = readModuleWidth (env, object.get());
    }

    if (description != nullptr)
        *description = *entry;

    return result;
}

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
    CheckExceptions (env);

    if (! defined)
    {
        const juce::ScopedLock sl (classDataLock);
        classDataDescriptions.insert (index, entry.release());
        return nullptr;
    }

    return static_cast<jclass> (env->NewGlobalRef (defined.get()));
}

void JavaEngine::CreateJavaZephrinObjects (ZephrinObjects* objects)
{
    if (objects == nullptr || objects->javaZephrinObjects != nullptr)
        return;

    auto* env = GetJNIEnv();

    if (env == nullptr)
        return;

    auto twinClass = findClass (env, zephrinObjectsClassName);

    if (! twinClass)
        return;

    auto* constructor = findMethod (env, twinClass.get(), "<init>", "(J)V");

    if (constructor == nullptr)
        return;

    using RegisterContext = bool (*) (ZephrinObjects*);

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
        JniLocalRef<jobject> twin (env, env->NewObject (twinClass.get(), constructor, (jlong) (juce::pointer_sized_int) objects));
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

void JavaEngine::ForgetZephrinObjects (ZephrinObjects* objects)
{
    using UnregisterContext = void (*) (ZephrinObjects*);

    if (objects == nullptr || commonLibrary.handle == nullptr)
        return;

    if (auto unregisterContext = reinterpret_cast<UnregisterContext> (dlsym (commonLibrary.handle, "UnregisterZephrinObjects")))
        unregisterContext (objects);
}

jobject JavaEngine::CreateCable (unsigned int, int cableType, ZephrinObjects* objects)
{
    auto* env = GetJNIEnv();

    if (env == nullptr)
        return nullptr;

    const char* cableClassName = cableType == 2 ? "zephrin/core/ZephrinPolyCable"
                               : cableType == 1 ? "zephrin/core/ZephrinMidiCable"
                                                : "zephrin/core/ZephrinAudioCable";

    auto cableClass = findClass (env, cableClassName);

    if (! cableClass)
        return nullptr;

    auto* constructor = findMethod (env, cableClass.get(), "<init>", "(Lzephrin/core/ZephrinObjects;)V");

    if (constructor == nullptr)
        return nullptr;

    JniLocalRef<jobject> cable (env, env->NewObject (cableClass.get(), constructor,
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

    auto twinClass = findClass (env, zephrinObjectsClassName);

    if (! twinClass)
        return;

    auto* method = env->GetStaticMethodID (twinClass.get(), "SetNumberOfMixThreads", "(I)V");

    if (method == nullptr)
    {
        env->ExceptionClear();
        return;
    }

    env->ExceptionClear();
    env->CallStaticVoidMethod (twinClass.get(), method, (jint) count);
    reportJavaException (env, "Exception occurred calling static void method.");
}

void JavaEngine::SetNumberOfBuses (ZephrinObjects* objects, int busType, int highestChannel)
{
    if (objects == nullptr || objects->javaZephrinObjects == nullptr)
        return;

    auto* env = GetJNIEnv();

    if (env == nullptr)
        return;

    JniLocalRef<jclass> twinClass (env, env->GetObjectClass (objects->javaZephrinObjects));

    if (auto* method = findMethod (env, twinClass.get(), "SetHighestBusChannel", "(II)V"))
        CallVoidMethod (objects->javaZephrinObjects, method, (jint) busType, (jint) highestChannel);
}

void JavaEngine::InitiateTimersShutdown (ZephrinObjects* objects)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (objects == nullptr)
        return;

    if (objects->exitThread != nullptr)
        objects->exitThread->signalThreadShouldExit();

    auto* twin = objects->javaZephrinObjects;
    auto* env = GetJNIEnv();

    if (twin == nullptr || env == nullptr)
        return;

    JniLocalRef<jclass> twinClass (env, env->GetObjectClass (twin));

    if (! twinClass)
        return;

    Log ("Shutting down scheduler.");

    if (auto* stopScheduler = findMethod (env, twinClass.get(), "StopScheduler", "()V"))
        CallVoidMethod (twin, stopScheduler);

    runMessageLoop (1000);

    auto* shutdownScheduler = findMethod (env, twinClass.get(), "ShutdownScheduler", "()Z");

    if (shutdownScheduler == nullptr)
        return;

    for (int attempt = 1; ! CallBooleanMethod (twin, shutdownScheduler); ++attempt)
    {
        Log ("WARNING: Scheduler returned false during shutdown.");

        // The caller polls for completion afterwards, for a bounded time of its own.
        if (attempt >= maxSchedulerShutdownAttempts)
            return;

        runMessageLoop (500);
    }

    Log ("Scheduler threads shut down successfully.");
}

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

    auto* isCompleted = findMethod (env, twinClass.get(), "IsSchedulerCompleted", "()Z");

    if (isCompleted == nullptr)
        return true;

    return CallBooleanMethod (objects->javaZephrinObjects, isCompleted);
}

//==============================================================================
TSubMenuStuff* JavaEngine::FindOrCreateMenu (juce::String& itemText, TSubMenuStuff* parent, juce::String& label, bool ticked)
{
    for (;;)
    {
        juce::String name;
        const auto start = itemText.indexOf ("{{");

        if (start >= 0)
        {
            const auto end = itemText.indexOf ("}}");

            if (end >= 0)
            {
                name = itemText.substring (start + 2, end);
                itemText = itemText.substring (end + 2);
            }
            else
            {
                itemText = itemText.substring (1);
            }
        }
        else
        {
            name = itemText;
        }

        TSubMenuStuff* node = nullptr;

        for (auto* child : parent->children)
        {
            if (child->bIsSubMenu && child->menuText == name)
            {
                node = child;
                break;
            }
        }

        if (node == nullptr)
        {
            node = new TSubMenuStuff();
            node->menuText = name;
            node->subMenu = std::make_unique<juce::PopupMenu>();
            node->bIsSubMenu = true;
            parent->children.add (node);
        }

        if (ticked)
            node->bTicked = true;

        if (! itemText.contains ("{{"))
        {
            label = itemText;
            return node;
        }

        parent = node;
    }
}

void JavaEngine::AppendSubMenus (TSubMenuStuff* node)
{
    if (node == nullptr || node->subMenu == nullptr)
        return;

    for (auto* child : node->children)
    {
        if (! child->children.isEmpty())
            AppendSubMenus (child);

        if (child->bIsSubMenu)
            node->subMenu->addSubMenu (child->menuText,
                                       child->subMenu != nullptr ? *child->subMenu : juce::PopupMenu(),
                                       true, std::unique_ptr<juce::Drawable>(), child->bTicked, 0);
        else if (child->bIsSeparator)
            node->subMenu->addSeparator();
        else
            node->subMenu->addItem (child->itemID, child->menuText, child->bItemEnabled, child->bItemTicked);
    }
}

//==============================================================================
juce::Colour JH_GetColor (JNIEnv* env, jobject color)
{
    if (env == nullptr || color == nullptr)
        return {};

    JniLocalRef<jclass> colorClass (env, env->GetObjectClass (color));

    if (! colorClass)
        return {};

    if (JavaEngine::mEngine == nullptr)
        JavaEngine::mEngine = new JavaEngine();

    const char* const getters[] = { "getRed", "getGreen", "getBlue", "getTransparency" };
    int values[4] = {};

    for (int i = 0; i < 4; ++i)
    {
        if (auto* getter = env->GetMethodID (colorClass.get(), getters[i], "()I"))
            values[i] = env->CallIntMethod (color, getter);

        JavaEngine::mEngine->CheckExceptions (env);
    }

    return juce::Colour ((juce::uint8) values[0], (juce::uint8) values[1], (juce::uint8) values[2],
                         (juce::uint8) ~values[3]);
}

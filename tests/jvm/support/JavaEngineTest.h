#pragma once

#include "core/JavaEngine.h"
#include "core/JavaHelpers.h"
#include "support/CapturingLogger.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

/** A temporary common root laid out for the engine: the product folder with a runtime, an entry
    library and a zephrin.jar (each a link to a built file, or left out), JUCE's message thread on
    the test thread, and a logger that keeps the engine's lines. The engine is deleted afterwards. */
class JavaEngineTest : public TempFoldersTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    juce::File productFolder() const  { return commonRoot().getChildFile ("Zephrin"); }

    /** Links ZRE17/64 to the runtime folder, and the entry library and zephrin.jar to those files;
        a default File leaves the piece out. */
    void layOut (const juce::File& runtimeFolder, const juce::File& entryLibrary, const juce::File& jar);

    /** The system's Java runtime, the built entry library and the test API jar. */
    void layOutWorking();

    /** Builds the bundle's engine as its first user does. */
    JavaEngine& startEngine();

    /** The test thread's environment, through the engine; attaches the thread. */
    JNIEnv* env();

    juce::StringArray logLines() const  { return mLogger->lines(); }

    /** The lines of a first start that creates the virtual machine in the working layout, in order. */
    juce::StringArray workingStartLines() const;

    /** Hands the engine the bytes of a compiled test class (slash-separated) as a module file would. */
    void addClassFile (const juce::String& className, const juce::String& ownerModule);

    /** Hands the engine every compiled test class, each owned by itself. */
    void addAllClassFiles();

    /** A test class loaded through the engine's shared class loader (a local reference). */
    jclass loadTestClass (const char* dottedName);

    /** A new object of a loaded class through its no-argument constructor (a local reference). */
    jobject newObject (jclass type);

    static juce::File javaTestFolder()        { return juce::File (ZEPHRIN_ENGINE_JAVA_DIR); }
    static juce::File moduleClassesFolder()   { return javaTestFolder().getChildFile ("module-classes"); }

    /** The text of a pending Java exception, cleared; empty when none. */
    juce::String takeException();

public:
    /** Calls the object's Java method on the test thread and expects it to exist and to throw
        nothing. Result: void, jlong, jint, jboolean, jdouble or juce::String. */
    template <typename Result = void, typename... Args>
    Result call (jobject object, const char* name, const char* signature, Args... args)
    {
        auto* e = env();
        JniLocalRef<jclass> type (e, e->GetObjectClass (object));
        auto* method = e->GetMethodID (type.get(), name, signature);
        EXPECT_NE (method, nullptr) << name;

        if (method == nullptr)
        {
            takeException();
            return Result();
        }

        const auto finish = [this, name] (auto result)
        {
            EXPECT_EQ (takeException(), "") << name;
            return result;
        };

        if constexpr (std::is_same_v<Result, jlong>)
            return finish (e->CallLongMethod (object, method, args...));
        else if constexpr (std::is_same_v<Result, jint>)
            return finish (e->CallIntMethod (object, method, args...));
        else if constexpr (std::is_same_v<Result, jboolean>)
            return finish (e->CallBooleanMethod (object, method, args...));
        else if constexpr (std::is_same_v<Result, jdouble>)
            return finish (e->CallDoubleMethod (object, method, args...));
        else if constexpr (std::is_same_v<Result, juce::String>)
        {
            JniLocalRef<jstring> text (e, (jstring) e->CallObjectMethod (object, method, args...));
            return finish (javaStringToText (e, text.get()));
        }
        else
        {
            e->CallVoidMethod (object, method, args...);
            finish (0);
        }
    }

protected:

    std::unique_ptr<CapturingLogger> mLogger;
};

/*
 * Follows modules from class name to live Java object, then checks the settings, cables and
 * scheduler shutdown that go through the instance's Java twin. LoadModule looks in its cache, on
 * the class path and in the class data; the log lines and the entries left over show which way a
 * load went. The twin is created when first needed and stored in the ZephrinObjects passed in, so
 * loads that share one instance share one twin. Objects returned by LoadModule and CreateCable are
 * global references that the tests delete themselves.
 */
#include "jvm/support/RunningEngineTest.h"

#include "core/ExitThread.h"
#include "core/ZephrinObjects.h"

namespace
{
/** An engine with every test class handed over, and an instance context whose Java twin is
    deleted afterwards. */
class JavaEngineModule : public RunningEngineTest
{
protected:
    // The twin is a global reference, so it is deleted while the Java environment can still be
    // used, before the base class takes its turn.
    void TearDown() override
    {
        if (objects.javaZephrinObjects != nullptr)
            env()->DeleteGlobalRef (objects.javaZephrinObjects);

        objects.javaZephrinObjects = nullptr;
        RunningEngineTest::TearDown();
    }

    JavaEngine& engine()  { return *JavaEngine::mEngine; }

    // Compares whole names in the slashed form, under the lock that guards the list. A class whose
    // bytes have been handed out is no longer found.
    bool hasClassData (const juce::String& className)
    {
        const juce::ScopedLock sl (engine().classDataLock);

        for (auto* entry : engine().classDataDescriptions)
            if (entry->className == className)
                return true;

        return false;
    }

    juce::StringArray linesFrom (int first) const
    {
        const auto lines = logLines();
        juce::StringArray result;

        for (int i = first; i < lines.size(); ++i)
            result.add (lines[i]);

        return result;
    }

    // Returns a new local reference, which the callers wrap so that it is freed. A missing field
    // is recorded as a failure and gives null.
    jobject field (jobject object, const char* name, const char* signature)
    {
        JniLocalRef<jclass> type (e, e->GetObjectClass (object));
        auto* id = e->GetFieldID (type.get(), name, signature);
        EXPECT_NE (id, nullptr) << name;
        return id != nullptr ? e->GetObjectField (object, id) : nullptr;
    }

    // -999 stands for a missing field and matches none of the values expected in these tests, so
    // the caller's comparison fails.
    int intField (jobject object, const char* name)
    {
        JniLocalRef<jclass> type (e, e->GetObjectClass (object));
        auto* id = e->GetFieldID (type.get(), name, "I");
        return id != nullptr ? e->GetIntField (object, id) : -999;
    }

    int staticIntOfTwin (const char* name)
    {
        JniLocalRef<jclass> type (e, e->FindClass ("zephrin/core/ZephrinObjects"));
        auto* id = e->GetStaticFieldID (type.get(), name, "I");
        return id != nullptr ? e->GetStaticIntField (type.get(), id) : -999;
    }

    // The field belongs to the class, not to one twin, so a value set here also holds for twins
    // made later until it is set again.
    void setStaticIntOfTwin (const char* name, int value)
    {
        JniLocalRef<jclass> type (e, e->FindClass ("zephrin/core/ZephrinObjects"));
        e->SetStaticIntField (type.get(), e->GetStaticFieldID (type.get(), name, "I"), value);
    }

    ZephrinObjects objects;
};
}

TEST_F (JavaEngineModule, SameClassLoadedTwiceIsDefinedOnceFromClassDataAndCountedTwice)
{
    JniLocalFrame frame (e, 64);
    ModuleDescription description;

    auto* first = engine().LoadModule (&objects, "enginetest/TestModule", 100, &description, false, nullptr);
    ASSERT_NE (first, nullptr);

    const juce::StringArray expectedLines { "LoadModule -- loading class enginetest/TestModule",
                                            "Creating ZephrinObjects class for java.",
                                            "Class not found, calling LoadJavaModule.",
                                            "Creating new class enginetest/TestModule",
                                            "New class created." };
    // If the first line was never logged, indexOf gives -1. The result then begins with an empty
    // string and the comparison fails.
    EXPECT_EQ (linesFrom (logLines().indexOf (expectedLines[0])).joinIntoString ("\n"), expectedLines.joinIntoString ("\n"));

    // Both the main class and the class it needs came from the engine, through the shared loader.
    JniLocalRef<jclass> moduleClass (e, e->GetObjectClass (first));
    JniLocalRef<jobject> helper (e, field (first, "helper", "Lenginetest/TestHelper;"));
    JniLocalRef<jclass> helperClass (e, e->GetObjectClass (helper.get()));
    JniLocalRef<jclass> classClass (e, e->FindClass ("java/lang/Class"));
    auto* getClassLoader = e->GetMethodID (classClass.get(), "getClassLoader", "()Ljava/lang/ClassLoader;");
    // The class is itself a Java object here, so getClassLoader is called on it like any instance
    // method. The exception check follows at once, because another call must not be made with one
    // pending.
    JniLocalRef<jobject> moduleLoader (e, e->CallObjectMethod (moduleClass.get(), getClassLoader));
    ASSERT_FALSE (e->ExceptionCheck());
    JniLocalRef<jobject> helperLoader (e, e->CallObjectMethod (helperClass.get(), getClassLoader));
    ASSERT_FALSE (e->ExceptionCheck());
    EXPECT_TRUE (e->IsSameObject (moduleLoader.get(), engine().sharedClassLoader));
    EXPECT_TRUE (e->IsSameObject (helperLoader.get(), engine().sharedClassLoader));
    // Entries leave the list when their bytes are handed out, so their absence shows that both
    // classes were defined from class data.
    EXPECT_FALSE (hasClassData ("enginetest/TestModule"));
    EXPECT_FALSE (hasClassData ("enginetest/TestHelper"));

    EXPECT_EQ (description.moduleClassName, "enginetest/TestModule");
    EXPECT_EQ (description.moduleWidth, 5.5);
    EXPECT_NE (description.constructor, nullptr);
    EXPECT_NE (description.initializeMethod, nullptr);
    EXPECT_NE (description.destroyMethod, nullptr);
    // The load still succeeds with this ID null, so code that uses a description has to test it
    // before calling.
    EXPECT_EQ (description.processSampleMethod, nullptr);

    // The description is optional. Passing null leaves the engine's own cached description as the
    // only record.
    auto* second = engine().LoadModule (&objects, "enginetest/TestModule", 101, nullptr, false, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_FALSE (e->IsSameObject (first, second));

    // Two objects of one class share a single description, and only its count goes up.
    ASSERT_EQ (engine().moduleDescriptions.size(), 1);
    EXPECT_EQ (engine().moduleDescriptions[0]->liveCount, 2);

    // Each object has its id and the instance's twin.
    JniLocalRef<jobject> twinOfSecond (e, field (second, "objects", "Lzephrin/core/ZephrinObjects;"));
    EXPECT_TRUE (e->IsSameObject (twinOfSecond.get(), objects.javaZephrinObjects));
    JniLocalRef<jclass> moduleBase (e, e->FindClass ("zephrin/core/ZephrinModule"));
    // The ID is the one given to LoadModule. The field is looked up on the base class and read
    // from the module object.
    EXPECT_EQ (e->GetLongField (second, e->GetFieldID (moduleBase.get(), "moduleID", "J")), 101);

    e->DeleteGlobalRef (first);
    e->DeleteGlobalRef (second);
}

TEST_F (JavaEngineModule, ModulesThatCannotBeMadeGiveNullWithTheirLogLines)
{
    struct Case
    {
        const char* className;
        bool cached;              // a description stays for the class
        bool constructorFound;
        const char* lastLine;     // of the first load; the trace follows "Exception occurred creating module."
    };

    // The rows fail at successive stages. The first class is found nowhere, so nothing is cached;
    // the second exists but yields no constructor; the third has a constructor that throws. The
    // last two leave a description behind although no object was made.
    const Case cases[] = {
        { "enginetest/Nowhere", false, false, "Class not found, calling LoadJavaModule." },
        { "enginetest/NoConstructorModule", true, false, "Class not found, calling LoadJavaModule." },
        { "enginetest/ThrowingModule", true, true, "java.lang.IllegalStateException: refused" },
    };

    for (const auto& c : cases)
    {
        ModuleDescription description;
        const auto before = logLines().size();

        EXPECT_EQ (engine().LoadModule (&objects, c.className, 100, &description, false, nullptr), nullptr) << c.className;

        const auto lines = linesFrom (before);
        ASSERT_FALSE (lines.isEmpty());
        // The last entry can be a whole trace, so only its first line is compared.
        EXPECT_EQ (lines[lines.size() - 1].upToFirstOccurrenceOf ("\n", false, false), c.lastLine) << c.className;
        EXPECT_FALSE (e->ExceptionCheck()) << c.className;

        if (juce::String (c.className) == "enginetest/ThrowingModule")
        {
            EXPECT_TRUE (lines.contains ("Failed to create new class."));
            EXPECT_TRUE (lines.contains ("Exception occurred creating module."));
            // The cause is part of the same log entry as the exception it belongs to, not an entry
            // of its own.
            EXPECT_TRUE (lines[lines.size() - 1].contains ("\nCaused by: java.lang.RuntimeException: root"));
        }

        bool cached = false;

        for (auto* entry : engine().moduleDescriptions)
            cached = cached || entry->moduleClassName == c.className;

        EXPECT_EQ (cached, c.cached) << c.className;
        // For a class that was not found, the caller's description keeps its empty name.
        EXPECT_EQ (description.moduleClassName, c.cached ? juce::String (c.className) : juce::String()) << c.className;
        EXPECT_EQ (description.constructor != nullptr, c.constructorFound) << c.className;

        if (! c.cached)
            continue;

        // A later load of a cached class goes no further than the cache.
        const auto beforeSecond = logLines().size();
        // Still null: a cached description does not make the class any easier to create. The check
        // below shows that the search was not repeated.
        EXPECT_EQ (engine().LoadModule (&objects, c.className, 101, nullptr, false, nullptr), nullptr);
        EXPECT_FALSE (linesFrom (beforeSecond).contains ("Class not found, calling LoadJavaModule.")) << c.className;
    }
}

TEST_F (JavaEngineModule, WidthIsReadFromTheFirstObjectOr3WhenItCannotBe)
{
    struct Case { const char* className; double width; };
    const Case cases[] = {
        { "enginetest/TestModule", 5.5 },
        { "enginetest/OtherModule", 2.0 },
        { "enginetest/NotAModule", 3.0 },  // no ZephrinModule, so no width field
    };

    for (const auto& c : cases)
    {
        // A fresh description for each class, so a width cannot carry over from the row before.
        ModuleDescription description;
        auto* object = engine().LoadModule (&objects, c.className, 100, &description, false, nullptr);
        // Even the class without a width field must give an object. The missing width is replaced
        // by 3.0 and does not fail the load.
        ASSERT_NE (object, nullptr) << c.className;
        EXPECT_EQ (description.moduleWidth, c.width) << c.className;
        e->DeleteGlobalRef (object);
    }
}

TEST_F (JavaEngineModule, ClassOnTheClassPathLeavesTheClassDataAlone)
{
    // A class-data entry of the same name must not be used when the class path has the class.
    auto entry = std::make_unique<ClassDataDescription>();
    entry->ownerModule = entry->className = "zephrin/core/ZephrinModule";
    // An entry without bytes is enough, since the test only looks at whether it is still in the
    // list afterwards.
    entry->classLength = 0;
    engine().AddClassData (std::move (entry));

    ModuleDescription description;
    // No object comes back, yet the description is filled in, which shows that the class itself
    // was found.
    EXPECT_EQ (engine().LoadModule (&objects, "zephrin/core/ZephrinModule", 100, &description, false, nullptr), nullptr);
    EXPECT_EQ (description.moduleClassName, "zephrin/core/ZephrinModule");
    EXPECT_NE (description.moduleClass, nullptr);
    EXPECT_TRUE (hasClassData ("zephrin/core/ZephrinModule"));
}

TEST_F (JavaEngineModule, TwinAndCableTwinsAreCreated)
{
    JniLocalFrame frame (e, 64);

    engine().CreateJavaZephrinObjects (&objects);
    ASSERT_NE (objects.javaZephrinObjects, nullptr);
    auto* twin = objects.javaZephrinObjects;

    JniLocalRef<jclass> twinClass (e, e->GetObjectClass (twin));
    // The twin stores the address of its native instance as a Java long. The cast goes through a
    // pointer-sized integer to give the same number.
    EXPECT_EQ (e->GetLongField (twin, e->GetFieldID (twinClass.get(), "zephrinObjects", "J")),
               (jlong) (juce::pointer_sized_int) &objects);

    engine().CreateJavaZephrinObjects (&objects);
    // Compares the reference itself, not the object behind it, so a second call may not even make
    // a new reference to the same twin.
    EXPECT_EQ (objects.javaZephrinObjects, twin);

    struct Case { CableType kind; const char* className; };
    // The value 7 lies outside the named kinds and must fall back to the audio cable.
    const Case cases[] = {
        { CableType::audio, "zephrin/core/ZephrinAudioCable" },
        { CableType::midi, "zephrin/core/ZephrinMidiCable" },
        { CableType::poly, "zephrin/core/ZephrinPolyCable" },
        { (CableType) 7, "zephrin/core/ZephrinAudioCable" },
    };

    for (const auto& c : cases)
    {
        auto* cable = engine().CreateCable (500, c.kind, &objects);
        ASSERT_NE (cable, nullptr) << (int) c.kind;

        JniLocalRef<jclass> expected (e, e->FindClass (c.className));
        JniLocalRef<jclass> made (e, e->GetObjectClass (cable));
        // Both sides are classes, so the match is exact and a subclass of the expected cable would
        // fail.
        EXPECT_TRUE (e->IsSameObject (made.get(), expected.get())) << (int) c.kind;

        JniLocalRef<jobject> cableTwin (e, field (cable, "objects", "Lzephrin/core/ZephrinObjects;"));
        EXPECT_TRUE (e->IsSameObject (cableTwin.get(), twin)) << (int) c.kind;

        e->DeleteGlobalRef (cable);
    }
}

TEST_F (JavaEngineModule, MixingThreadsAndHighestBusChannelsReachJava)
{
    JniLocalFrame frame (e, 32);

    // Before the twin exists, the buses have nowhere to go.
    engine().SetNumberOfBuses (&objects, 1, 9);
    EXPECT_EQ (objects.javaZephrinObjects, nullptr);

    engine().SetNumberOfMixingThreads (&objects, 3);
    // Unlike the bus call before it, setting the mixing threads creates the twin when there is
    // none.
    ASSERT_NE (objects.javaZephrinObjects, nullptr);
    EXPECT_EQ (staticIntOfTwin ("mixThreads"), 3);

    // Buses 0 and 2 are set and bus 1 is skipped on purpose, to see what an untouched bus holds.
    engine().SetNumberOfBuses (&objects, 0, 4);
    engine().SetNumberOfBuses (&objects, 2, 16);

    JniLocalRef<jintArray> channels (e, static_cast<jintArray> (field (objects.javaZephrinObjects, "highestBusChannel", "[I")));
    // Starts as zeros, so the -1 checked below can only have come from the Java array.
    jint values[3] = {};
    e->GetIntArrayRegion (channels.get(), 0, 3, values);
    EXPECT_EQ (values[0], 4);
    // The 9 passed for this bus before the twin existed was dropped, not kept for later.
    EXPECT_EQ (values[1], -1);
    EXPECT_EQ (values[2], 16);
}

TEST_F (JavaEngineModule, SchedulerShutdownEndsWithinItsBound)
{
    // falseAnswers is how often Java refuses before it agrees, with -1 for never. calls is the
    // number of shutdown requests expected: two refusals and then an agreement make 3.
    struct Case { int falseAnswers; int calls; bool succeeded; };
    const Case cases[] = {
        { 0, 1, true },
        { 2, 3, true },
        { -1, JavaEngine::maxSchedulerShutdownAttempts, false },  // Java never agrees
    };

    ZephrinObjects none;
    // An instance without a twin has no timers to wait for, so it counts as completed.
    EXPECT_TRUE (engine().AreTimersCompleted (&none));

    for (const auto& c : cases)
    {
        JniLocalFrame frame (e, 32);
        // New for each row, because the exit signal sent by one shutdown would still be set in the
        // next. It is declared before the instance that points to it, so it is destroyed after it.
        ExitThread exitThread;
        ZephrinObjects instance;
        instance.exitThread = &exitThread;
        engine().CreateJavaZephrinObjects (&instance);
        ASSERT_NE (instance.javaZephrinObjects, nullptr);
        setStaticIntOfTwin ("shutdownFalseAnswers", c.falseAnswers);

        // Before the shutdown the twin has to report unfinished timers, or the final check would
        // show no change.
        EXPECT_FALSE (engine().AreTimersCompleted (&instance));

        const auto before = logLines().size();
        engine().InitiateTimersShutdown (&instance);
        const auto lines = linesFrom (before);

        // The exit thread is signalled in all three rows, also when the scheduler never agrees to
        // stop.
        EXPECT_TRUE (exitThread.threadShouldExit());
        EXPECT_EQ (intField (instance.javaZephrinObjects, "stopSchedulerCalls"), 1);
        EXPECT_EQ (intField (instance.javaZephrinObjects, "shutdownSchedulerCalls"), c.calls) << c.falseAnswers;

        juce::StringArray expected { "Shutting down scheduler." };

        // One warning for each refusal. When the shutdown succeeds the last call is not a refusal,
        // so 3 calls give 2 warnings; when it fails, each attempt gives one.
        for (int i = 0; i < (c.succeeded ? c.calls - 1 : c.calls); ++i)
            expected.add ("WARNING: Scheduler returned false during shutdown.");

        if (c.succeeded)
            expected.add ("Scheduler threads shut down successfully.");

        EXPECT_EQ (lines.joinIntoString ("\n"), expected.joinIntoString ("\n")) << c.falseAnswers;
        // Giving up after the last attempt does not mark the timers as completed.
        EXPECT_EQ (engine().AreTimersCompleted (&instance), c.succeeded);

        // This twin belongs to the local instance, which TearDown does not know about.
        e->DeleteGlobalRef (instance.javaZephrinObjects);
    }
}

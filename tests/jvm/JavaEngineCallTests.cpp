/*
 * Exercises calls into Java through the engine and checks three things each time: the value handed
 * back, the lines logged, and that no Java exception stays pending. The fixture keeps one class
 * and one object as local references, and linesOf cuts out the part of the log that belongs to a
 * single call. The log tests run without that fixture and use moduleListeners, a static list of
 * raw pointers that has to be empty again when a test ends. The final colour test needs a Java
 * environment but no engine, so it skips itself when one has already been built.
 */
#include "jvm/support/RunningEngineTest.h"

#include "jvm/support/TestJvm.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
/** An engine running with the test classes, and an object of enginetest.Thrower. */
class JavaEngineCall : public RunningEngineTest
{
protected:
    // A fatal failure inside a called function returns from that function alone. The wrapper makes
    // a failed start end this method too, before any class is looked up.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (RunningEngineTest::SetUp());

        // Local references, freed when the engine lets this thread go.
        thrower = loadTestClass ("enginetest.Thrower");
        ASSERT_NE (thrower, nullptr);
        object = newObject (thrower);
        ASSERT_NE (object, nullptr);
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A wrong name
    // or signature is reported here, and the null ID still goes back to the caller.
    jmethodID method (const char* name, const char* signature)
    {
        auto* id = e->GetMethodID (thrower, name, signature);
        EXPECT_NE (id, nullptr) << name;
        return id;
    }

    /** The lines logged while the call runs. */
    juce::StringArray linesOf (std::function<void()> call)
    {
        // Taking the count first leaves out whatever the engine logged while starting, so tests
        // can assert exact numbers of lines.
        const auto before = logLines().size();
        call();
        const auto lines = logLines();
        juce::StringArray added;

        for (int i = before; i < lines.size(); ++i)
            added.add (lines[i]);

        return added;
    }

    jclass thrower = nullptr;
    jobject object = nullptr;
};
}

TEST_F (JavaEngineCall, VoidMethodThatThrowsLogsTheHeaderThenTheExceptionWithItsFrames)
{
    auto* throwPlain = method ("throwPlain", "()V");

    const auto lines = linesOf ([&] { JavaEngine::mEngine->Call (object, throwPlain); });

    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[0], "Exception occurred calling void method.");

    // The whole trace is one log entry with line breaks inside. The two entries counted above
    // therefore split here into three text lines: the exception, then its frames from the
    // innermost outward.
    const auto trace = juce::StringArray::fromLines (lines[1]);
    ASSERT_EQ (trace.size(), 3) << lines[1];
    EXPECT_EQ (trace[0], "java.lang.IllegalStateException: plain");
    // The comparison stops at the opening parenthesis, so what the frame says after it is left
    // open.
    EXPECT_TRUE (trace[1].startsWith ("    enginetest.Thrower.fail(")) << trace[1];
    EXPECT_TRUE (trace[2].startsWith ("    enginetest.Thrower.throwPlain(")) << trace[2];

    // A pending exception would make most later JNI calls on this thread invalid, so the engine
    // has to clear it after logging.
    EXPECT_FALSE (e->ExceptionCheck());
}

TEST_F (JavaEngineCall, EveryKindOfCallLogsItsHeaderAndReturnsTheEmptyResult)
{
    auto& engine = *JavaEngine::mEngine;

    // The lambda hides the differing return types, so one loop can check them all. It answers true
    // when the call gave the empty value of its type: false, 0 or null.
    struct Case
    {
        const char* header;
        const char* exception;
        std::function<bool()> callGivesEmptyResult;
    };

    auto* throwInBoolean = method ("throwInBoolean", "()Z");
    auto* throwInInt = method ("throwInInt", "()I");
    auto* throwInObject = method ("throwInObject", "()Ljava/lang/Object;");
    // The fixture's helper looks up instance methods, and JNI finds static ones through a separate
    // function.
    auto* throwInStatic = e->GetStaticMethodID (thrower, "throwInStatic", "()V");
    ASSERT_NE (throwInStatic, nullptr);

    // The static void call has no result to inspect. Its lambda returns true once the call comes
    // back, and the log lines carry the check.
    const Case cases[] = {
        { "Exception occurred calling boolean method.", "java.lang.IllegalArgumentException: boolean",
          [&] { return ! engine.Call<bool> (object, throwInBoolean); } },
        { "Exception occurred calling int method.", "java.lang.IllegalArgumentException: int",
          [&] { return engine.Call<int> (object, throwInInt) == 0; } },
        { "Exception occurred calling object method.", "java.lang.IllegalArgumentException: object",
          [&] { return engine.Call<jobject> (object, throwInObject) == nullptr; } },
        { "Exception occurred calling static void method.", "java.lang.IllegalArgumentException: static",
          [&] { engine.CallStatic (thrower, throwInStatic); return true; } },
    };

    for (const auto& c : cases)
    {
        // Starting from false means the check fails unless the lambda ran and reported an empty
        // result.
        bool empty = false;
        const auto lines = linesOf ([&] { empty = c.callGivesEmptyResult(); });

        EXPECT_TRUE (empty) << c.header;
        ASSERT_EQ (lines.size(), 2) << c.header << "\n" << lines.joinIntoString ("\n");
        EXPECT_EQ (lines[0], c.header);
        // The line break and four spaces after the message require at least one frame in the
        // trace.
        EXPECT_TRUE (lines[1].startsWith (juce::String (c.exception) + "\n    ")) << lines[1];
        EXPECT_FALSE (e->ExceptionCheck()) << c.header;
    }
}

TEST_F (JavaEngineCall, ExceptionLeftPendingBeforeACallIsClearedUnreported)
{
    auto* answer = method ("answer", "(I)Z");
    auto* echo = method ("echo", "(Ljava/lang/Object;)Ljava/lang/Object;");

    // Looked up before the throw, because FindClass may not be called while an exception is
    // pending.
    JniLocalRef<jclass> runtimeException (e, e->FindClass ("java/lang/RuntimeException"));
    // ThrowNew only marks the exception as pending. Native code runs on, so the next engine call
    // starts with it in place.
    e->ThrowNew (runtimeException.get(), "left behind");

    bool answered = false;
    // A true answer differs from the empty result false, so it shows that the Java method really
    // ran despite the exception left behind.
    const auto lines = linesOf ([&] { answered = JavaEngine::mEngine->Call<bool> (object, answer, (jint) 5); });

    EXPECT_TRUE (answered);
    EXPECT_TRUE (lines.isEmpty()) << lines.joinIntoString ("\n");
    EXPECT_FALSE (e->ExceptionCheck());

    // Passes an object through Java and back. IsSameObject is needed because two references to one
    // object can have different values.
    JniLocalRef<jobject> echoed (e, JavaEngine::mEngine->Call<jobject> (object, echo, runtimeException.get()));
    EXPECT_TRUE (e->IsSameObject (echoed.get(), runtimeException.get()));
}

TEST_F (JavaEngineCall, WithoutObjectOrMethodNothingIsCalledAndTheResultIsEmpty)
{
    auto& engine = *JavaEngine::mEngine;
    auto* answer = method ("answer", "(I)Z");
    auto* echo = method ("echo", "(Ljava/lang/Object;)Ljava/lang/Object;");

    const auto lines = linesOf ([&]
    {
        EXPECT_FALSE (engine.Call<bool> (nullptr, answer, (jint) 1));
        EXPECT_FALSE (engine.Call<bool> (object, nullptr, (jint) 1));
        EXPECT_EQ (engine.Call<jobject> (nullptr, echo, object), nullptr);
        EXPECT_EQ (engine.Call<int> (object, nullptr), 0);
        // The method returns a boolean and is not static, so it fits neither of these two calls.
        // They rely on the null target stopping them before the ID is used.
        engine.Call (nullptr, answer, (jint) 1);
        engine.CallStatic (nullptr, answer);
    });

    EXPECT_TRUE (lines.isEmpty()) << lines.joinIntoString ("\n");
    EXPECT_FALSE (e->ExceptionCheck());
}

TEST_F (JavaEngineCall, CauseChainsAreFollowedToARepeatOrABoundedDepth)
{
    // causes is the number of "Caused by" lines expected in the trace, and absent is a text that
    // must not occur in it, or null for no such check. With 31 causes, the trace holds 32
    // exceptions including the outermost.
    struct Case { const char* method; int causes; const char* absent; };
    const Case cases[] = {
        { "throwCyclic", 1, nullptr },                 // a, caused by b, whose cause is a again
        { "throwDeep", 31, "level 967" },              // 1000 nested causes
        { "throwWithTracelessCause", 0, "traceless" }, // a cause without frames ends the walk
    };

    for (const auto& c : cases)
    {
        auto* id = method (c.method, "()V");
        const auto lines = linesOf ([&] { JavaEngine::mEngine->Call (object, id); });

        ASSERT_EQ (lines.size(), 2) << c.method;
        const auto trace = lines[1];
        int causes = 0;

        // Each search resumes one character after the last match; from the same position it would
        // find that match for ever. The leading line break limits matches to the start of a line.
        for (int at = trace.indexOf ("\nCaused by: "); at >= 0; at = trace.indexOf (at + 1, "\nCaused by: "))
            ++causes;

        EXPECT_EQ (causes, c.causes) << c.method;

        if (c.absent != nullptr)
            EXPECT_FALSE (trace.contains (c.absent)) << c.method;
    }
}

TEST_F (JavaEngineCall, CallFromANativeThreadNeverAttachedAttachesIt)
{
    auto* answer = method ("answer", "(I)Z");
    // A local reference is valid only on the thread that made it, so the worker needs a global
    // one.
    JniGlobalRef<jobject> shared (e, object);
    auto* vm = JavaEngine::mEngine->GetJavaVM();

    // Both start with the opposite of the expected value, so a worker that failed to write them
    // would fail the checks.
    int before = JNI_OK, after = JNI_ERR;
    bool answered = false;

    std::thread worker ([&]
    {
        void* env = nullptr;
        // GetEnv reports whether the thread is attached without attaching it, so any change seen
        // afterwards comes from the call in between.
        before = vm->GetEnv (&env, JNI_VERSION_1_8);
        answered = JavaEngine::mEngine->Call<bool> (shared.get(), answer, (jint) 3);
        after = vm->GetEnv (&env, JNI_VERSION_1_8);
    });
    // Joining makes the worker's writes to these plain variables visible here, and keeps the
    // global reference alive for as long as the worker uses it.
    worker.join();

    EXPECT_EQ (before, JNI_EDETACHED);
    EXPECT_TRUE (answered);
    EXPECT_EQ (after, JNI_OK);
}

TEST_F (JavaEngineCall, JavaColoursBecomeNativeColours)
{
    JniLocalRef<jclass> colorClass (e, e->FindClass ("java/awt/Color"));
    ASSERT_TRUE (colorClass);
    auto* rgba = e->GetMethodID (colorClass.get(), "<init>", "(IIII)V");
    ASSERT_NE (rgba, nullptr);

    // The colour's own alpha, so translucent colours stay translucent.
    struct Case { int r, g, b, a; juce::uint32 argb; };
    // The expected value packs alpha, red, green and blue, one byte each. For 200, 100, 50 with
    // alpha 128 the bytes are 80, c8, 64 and 32, giving 0x80c86432. With alpha 0 the other three
    // are still kept.
    const Case cases[] = {
        { 10, 20, 30, 255, 0xff0a141e },
        { 200, 100, 50, 128, 0x80c86432 },
        { 1, 2, 3, 0, 0x00010203 },
        { 4, 5, 6, 254, 0xfe040506 },
    };

    for (const auto& c : cases)
    {
        JniLocalRef<jobject> colour (e, e->NewObject (colorClass.get(), rgba, c.r, c.g, c.b, c.a));
        ASSERT_TRUE (colour);
        EXPECT_EQ (JH_GetColor (e, colour.get()).getARGB(), c.argb) << c.r << " " << c.g << " " << c.b << " " << c.a;
    }

    // A null colour reads as fully transparent black and must not raise a Java exception.
    EXPECT_EQ (JH_GetColor (e, nullptr).getARGB(), 0u);
    EXPECT_FALSE (e->ExceptionCheck());
}

//==============================================================================
namespace
{
// Several listeners write to one shared array, so the order of its entries is the order in which
// they were called. The array must outlive them. With emptyTheList set, a listener clears the
// engine's list from inside its own callback, while the engine is still walking it.
struct RecordingListener : public JavaEngine::JavaEngineListener
{
    RecordingListener (juce::StringArray& log, juce::String name, bool emptyTheList = false)
        : mLog (log), mName (name), mEmptyTheList (emptyTheList) {}

    void javaEngineLogLine (const juce::String& line) override
    {
        mLog.add (mName + ": " + line);

        if (mEmptyTheList)
            JavaEngine::moduleListeners.clear();
    }

    juce::StringArray& mLog;
    juce::String mName;
    bool mEmptyTheList;
};
}

TEST (JavaEngineLog, LinesGoToStandardErrorWithoutALoggerAndToListenersLastAddedFirst)
{
    juce::StringArray heard;
    RecordingListener first (heard, "first"), second (heard, "second"), third (heard, "third");
    JavaEngine::moduleListeners.add (&first);
    JavaEngine::moduleListeners.add (&second);
    JavaEngine::moduleListeners.add (&third);

    // 2 is the file descriptor of standard error. The capture has to start before the first line
    // is logged.
    CapturedStream standardError (2);
    JavaEngine::Log ("one line");
    JavaEngine::LogError ("an error line");
    EXPECT_EQ (standardError.finish(), "one line\nan error line\n");

    // The walk runs from the last listener added to the first, and each line reaches all three
    // before the next line is sent.
    EXPECT_EQ (heard.joinIntoString ("|"), "third: one line|second: one line|first: one line|"
                                           "third: an error line|second: an error line|first: an error line");

    // The list is static and holds pointers to listeners on this stack, so it must be emptied
    // before they go out of scope.
    JavaEngine::moduleListeners.clear();
}

TEST (JavaEngineLog, ListenerThatEmptiesTheListEndsTheWalk)
{
    juce::StringArray heard;
    RecordingListener first (heard, "first"), second (heard, "second"), emptier (heard, "emptier", true);
    JavaEngine::moduleListeners.add (&first);
    JavaEngine::moduleListeners.add (&second);
    // Added last, so it is called first and clears the list before the other two have their turn.
    JavaEngine::moduleListeners.add (&emptier);

    CapturedStream standardError (2);
    JavaEngine::Log ("line");
    standardError.finish();

    EXPECT_EQ (heard.joinIntoString ("|"), "emptier: line");
    EXPECT_TRUE (JavaEngine::moduleListeners.isEmpty());
}

namespace
{
/** Counts its lines, and the lines it hears after its removal from the list returned. */
struct ChurnListener : public JavaEngine::JavaEngineListener
{
    explicit ChurnListener (std::atomic<int>& late) : lateCalls (late) {}

    void javaEngineLogLine (const juce::String&) override
    {
        // Called with the flag already set means the engine reached this listener after its
        // removal had returned.
        if (removed)
            ++lateCalls;
    }

    std::atomic<bool> removed { false };
    // Shared by all the listeners, because each one is destroyed with its batch while the total is
    // needed at the end.
    std::atomic<int>& lateCalls;
};

// Swallows the lines, so the endless logging below does not flood standard error.
struct DiscardingLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};
}

TEST (JavaEngineLog, ListenersAddedAndRemovedOnOtherThreadsWhileLoggingAreNeverCalledAfterRemoval)
{
    DiscardingLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);
    std::atomic<int> lateCalls { 0 };
    std::atomic<bool> stop { false };
    std::atomic<int> linesLogged { 0 };

    std::thread logger ([&]
    {
        while (! stop)
        {
            JavaEngine::Log ("line");
            ++linesLogged;
        }
    });

    // Batches grow the list past its storage, so a walk without the lock reads freed storage.
    auto churn = [&]
    {
        for (int round = 0; round < 300; ++round)
        {
            std::vector<std::unique_ptr<ChurnListener>> batch;

            // Batch sizes run from 1 to 24 and start over: round 0 adds 1 listener, round 23 adds
            // 24 and round 24 adds 1 again.
            for (int i = 0; i < 1 + round % 24; ++i)
            {
                batch.push_back (std::make_unique<ChurnListener> (lateCalls));
                JavaEngine::moduleListeners.add (batch.back().get());
            }

            // Gives the logging thread a chance to walk the list while this batch is in it.
            std::this_thread::yield();

            for (auto& listener : batch)
            {
                // Removed by value, since the other churning thread shifts the indexes.
                JavaEngine::moduleListeners.removeFirstMatchingValue (listener.get());
                // Set once the removal has returned. A walk still calling this listener at that
                // moment would count as late, so removal has to wait for a walk in progress.
                listener->removed = true;
            }
        }
    };

    std::thread first (churn), second (churn);
    first.join();
    second.join();
    // Logging goes on until both churning threads are done, so all their changes can meet a walk.
    stop = true;
    logger.join();
    // The logger is a local object and must be taken out before it is destroyed. Tests that expect
    // lines on standard error also need no logger to be set.
    juce::Logger::setCurrentLogger (nullptr);

    // Without a single logged line, a count of zero late calls would prove nothing.
    EXPECT_GT (linesLogged.load(), 0);
    EXPECT_EQ (lateCalls.load(), 0);
    EXPECT_TRUE (JavaEngine::moduleListeners.isEmpty());
}

//==============================================================================
namespace
{
class JavaColourWithoutEngine : public JvmTest
{
};
}

TEST_F (JavaColourWithoutEngine, IsReadThroughTheGivenEnvironmentAndBuildsNoEngine)
{
    // The engine pointer is static and outlives a test, so the null check at the end means
    // something only if nothing built the engine earlier.
    if (JavaEngine::mEngine != nullptr)
        GTEST_SKIP() << "an earlier test of this process built the engine";

    JniLocalRef<jclass> colorClass (env, env->FindClass ("java/awt/Color"));
    ASSERT_TRUE (colorClass);
    auto* rgba = env->GetMethodID (colorClass.get(), "<init>", "(IIII)V");
    ASSERT_NE (rgba, nullptr);
    JniLocalRef<jobject> colour (env, env->NewObject (colorClass.get(), rgba, 10, 20, 30, 255));
    ASSERT_TRUE (colour);

    EXPECT_EQ (JH_GetColor (env, colour.get()).getARGB(), 0xff0a141eu);
    EXPECT_EQ (JavaEngine::mEngine, nullptr);
    EXPECT_TRUE (TestJvm::noException (env));
}

/*
 * Calls the native methods of a plug-in host through a Java twin object and checks what comes
 * back, on the message thread and on Java threads. Most tests bind a twin to a new host on the
 * panel, load a test plug-in into it, pass float or int arrays through the natives and compare
 * them with values worked out here. The host must exist before a load, and MIDI must be set before
 * the block that is to carry it. The deletion test also shares one locked set of flags between the
 * test, a Java thread and a releasing thread.
 */
#include "jvm/support/PanelWidgetTest.h"

#include "media/ZephrinPluginHost.h"
#include "support/WindowManagerAtoms.h"
#include "support/HostedMidiCases.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

// The Java natives of a module's plug-in host, called by its Java twin on the message thread and
// on Java threads of its own, with the test plug-ins of another maker.

namespace
{
/** The built VST3 bundle's folder; the build names it through its binary's folder. */
const juce::String gainVst3 = juce::String (ZEPHRIN_TEST_GAIN_VST3).upToFirstOccurrenceOf ("/Contents/", false, false);

/** Holds a native call of a Java thread on one host, once it holds the host, until released; then
    notes whether the host's deletion had already returned. */
struct CallInFlight
{
    // Guards the fields below, which the test, the held Java thread and the releasing thread all
    // use.
    std::mutex lock;
    std::condition_variable changed;
    // The one host whose calls are held. While it is null no call is held, as no host has a null
    // address.
    ZephrinPluginHost* target = nullptr;
    bool entered = false;
    bool released = false;
    bool deletionReturned = false;
    // Copy of deletionReturned taken as the held call wakes; true means the deletion did not wait
    // for the call.
    bool resumedAfterDeletion = false;

    // The hook receives only the host, so its state has to be reachable without an argument.
    static CallInFlight& get()
    {
        static CallInFlight instance;
        return instance;
    }

    static void hold (ZephrinPluginHost& host)
    {
        auto& c = get();
        std::unique_lock<std::mutex> guard (c.lock);

        // The message thread runs the test and the deletion. Held here, it could not go on to
        // start the thread that releases the call.
        if (&host != c.target || juce::MessageManager::getInstance()->isThisTheMessageThread())
            return;

        c.entered = true;
        c.changed.notify_all();
        // Waiting gives up the lock, so the test can see entered and the releaser can set
        // released. The limit of 60 seconds keeps a failed test from hanging for good.
        c.changed.wait_for (guard, std::chrono::seconds (60), [&c] { return c.released; });
        c.resumedAfterDeletion = c.deletionReturned;
    }
};

class PluginHostNatives : private WindowManagerAtoms,
                         public PanelWidgetTest
{
protected:
    // Makes the Java object alone; it has no host until create is called on it.
    jobject makeTwin()
    {
        jclass type = nullptr;
        return make ("widgettest.PluginHostTwin", type);
    }

    /** A twin bound to a new host on the panel. */
    jobject makeHost()
    {
        auto* twin = makeTwin();
        // create answers with the new host's id, and 0 when it could make none.
        id = call<jlong> (twin, "create", "(JJ)J", address(), moduleID());
        EXPECT_NE (id, 0);
        return twin;
    }

    jboolean load (jobject twin, const char* path, int index)
    {
        JniLocalRef<jstring> text (e, e->NewStringUTF (path));
        return call<jboolean> (twin, "_Load", "(Ljava/lang/String;I)Z", text.get(), (jint) index);
    }

    // Returns a plain local reference that the caller owns; the tests wrap it in a JniLocalRef.
    jfloatArray floats (const std::vector<float>& values)
    {
        auto* array = e->NewFloatArray ((jsize) values.size());
        e->SetFloatArrayRegion (array, 0, (jsize) values.size(), values.data());
        return array;
    }

    // Copies the array as it is now, so later native writes do not show in the result. The array
    // must not be null.
    std::vector<float> read (jfloatArray array)
    {
        std::vector<float> values ((size_t) e->GetArrayLength (array));
        e->GetFloatArrayRegion (array, 0, (jsize) values.size(), values.data());
        return values;
    }

    // Steps of 1/32 are exact in binary, and so are their products with 0.5 and 0.25, so the tests
    // can compare with plain equality. 128 samples run from 0 to 3.96875.
    static std::vector<float> ramp (int n)
    {
        std::vector<float> values ((size_t) n);

        for (int i = 0; i < n; ++i)
            values[(size_t) i] = (float) i / 32.0f;

        return values;
    }

    // Works on its own copy. With gain 0.25, sample 64 of the ramp goes from 2.0 to 0.5.
    static std::vector<float> scaled (std::vector<float> values, float gain)
    {
        for (auto& v : values)
            v *= gain;

        return values;
    }

    /** The index of the test plug-in's "Gain" among the parameters the host lists. */
    int gainIndex (jobject twin)
    {
        JniLocalRef<jclass> type (e, e->GetObjectClass (twin));
        JniLocalRef<jobjectArray> names (e, (jobjectArray) e->CallObjectMethod (twin, e->GetMethodID (type.get(), "GetParameters", "()[Ljava/lang/String;")));

        // A null array ends the loop at once and falls through to the failure below.
        for (jsize i = 0; names && i < e->GetArrayLength (names.get()); ++i)
        {
            JniLocalRef<jstring> name (e, (jstring) e->GetObjectArrayElement (names.get(), i));

            if (javaStringToText (e, name.get()) == "Gain")
                return (int) i;
        }

        // Records the failure without leaving the test; an ASSERT cannot be used in a function
        // that returns a value.
        ADD_FAILURE() << "no Gain parameter";
        return 0;
    }

    // Reads the value back through Java, and a Java exception on the way fails the test.
    float parameter (jobject twin, int index)
    {
        JniLocalRef<jclass> type (e, e->GetObjectClass (twin));
        const auto value = e->CallFloatMethod (twin, e->GetMethodID (type.get(), "GetParameterValue", "(I)F"), (jint) index);
        EXPECT_EQ (takeException(), "");
        return value;
    }

    // Id of the host that makeHost made last; the deletion test finds the native widget by it.
    jlong id = 0;
};

TEST_F (PluginHostNatives, ATwinWithoutAHostGetsTheEmptyAnswers)
{
    auto* twin = makeTwin();
    call (twin, "bindOnly", "(JJ)V", address(), moduleID());

    // Without a host, questions for an index give -1 and those for a size or count give 0.
    EXPECT_EQ (call<jint> (twin, "GetLastChangedParam", "()I"), -1);
    EXPECT_EQ (call<jint> (twin, "GetProgram", "()I"), -1);
    EXPECT_EQ (call<jint> (twin, "GetPluginIndex", "()I"), -1);
    EXPECT_EQ (call<jint> (twin, "GetBufferSize", "()I"), 0);
    EXPECT_EQ (call<jint> (twin, "GetNumPrograms", "()I"), 0);
    EXPECT_FALSE (load (twin, gainVst3.toRawUTF8(), 0));
    EXPECT_FALSE (call<jboolean> (twin, "ShowingEditor", "()Z"));
    EXPECT_FALSE (call<jboolean> (twin, "WasLoadCanceled", "()Z"));
    EXPECT_EQ (call<jlong> (twin, "create", "(JJ)J", address(), (jlong) 987654), 0) << "no module has that id";
}

TEST_F (PluginHostNatives, AHostWithoutAPlugInAnswersAsUnloaded)
{
    auto* twin = makeHost();

    // The block size is already set before any plug-in is loaded.
    EXPECT_EQ (call<jint> (twin, "GetBufferSize", "()I"), 128);
    EXPECT_EQ (call<jint> (twin, "GetProgram", "()I"), -1);
    EXPECT_EQ (call<juce::String> (twin, "GetName", "()Ljava/lang/String;"), "");
    EXPECT_EQ (call<juce::String> (twin, "_GetPluginPath", "(I)Ljava/lang/String;", (jint) 1), "/usr/lib/vst3/");

    // Of the types asked here only 1 has a folder; the others, a negative one too, give an empty
    // text.
    for (int type : { 0, 2, 3, -1 })
        EXPECT_EQ (call<juce::String> (twin, "_GetPluginPath", "(I)Ljava/lang/String;", (jint) type), "") << type;

    JniLocalRef<jfloatArray> samples (e, floats ({ 1.0f, 2.0f }));
    // The samples are processed in place, so a refused block must leave the array as it was.
    EXPECT_FALSE (call<jboolean> (twin, "_ProcessSamples", "([F[F[F[F)Z", samples.get(), nullptr, nullptr, nullptr));
    EXPECT_EQ (read (samples.get()), std::vector<float> ({ 1.0f, 2.0f }));
}

TEST_F (PluginHostNatives, LoadedFromAJavaThreadTheGainScalesTheBlocksOfAJavaThread)
{
    auto* twin = makeHost();
    JniLocalRef<jstring> path (e, e->NewStringUTF (ZEPHRIN_TEST_GAIN_LV2));
    call (twin, "startLoadOnJavaThread", "(Ljava/lang/String;I)V", path.get(), (jint) -1);
    // Messages are dispatched during the wait, so a load that needs the message thread can still
    // finish.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return call<jboolean> (twin, "loadDone", "()Z") != JNI_FALSE; }, 60000));
    // loadDone tells only that the attempt ended; loaded tells whether it succeeded.
    ASSERT_TRUE (call<jboolean> (twin, "loaded", "()Z"));
    EXPECT_EQ (call<juce::String> (twin, "GetName", "()Ljava/lang/String;"), "Zephrin Test Gain");
    EXPECT_EQ (call<juce::String> (twin, "GetManufacturer", "()Ljava/lang/String;"), "Zephrin Test Maker");

    JniLocalRef<jfloatArray> in (e, floats (ramp (128)));
    JniLocalRef<jclass> type (e, e->GetObjectClass (twin));
    JniLocalRef<jfloatArray> out (e, (jfloatArray) e->CallObjectMethod (twin, e->GetMethodID (type.get(), "blockOnJavaThread", "([F)[F"), in.get()));
    ASSERT_EQ (takeException(), "");
    EXPECT_EQ (read (out.get()), scaled (ramp (128), 0.5f));

    // The index is looked up by name, so the test does not depend on the order of the parameters.
    call (twin, "SetParameterValue", "(IF)V", (jint) gainIndex (twin), (jfloat) 0.25f);
    JniLocalRef<jfloatArray> block (e, floats (ramp (128)));
    call<jboolean> (twin, "_ProcessSamples", "([F[F[F[F)Z", block.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ (read (block.get()), scaled (ramp (128), 0.25f)) << "a gain set from Java";
}

TEST_F (PluginHostNatives, HostileArgumentsAreRefusedWithoutHarm)
{
    auto* twin = makeHost();
    ASSERT_TRUE (load (twin, gainVst3.toRawUTF8(), 0));

    // An array shorter than the block would be read and written past its end.
    JniLocalRef<jfloatArray> shortArray (e, floats (ramp (100)));
    JniLocalRef<jfloatArray> whole (e, floats (ramp (128)));
    // The first array is long enough and the second is 28 samples short. The lengths must be
    // checked before anything is written, or the first would come back halved.
    call<jboolean> (twin, "_ProcessSamples", "([F[F[F[F)Z", whole.get(), shortArray.get(), nullptr, nullptr);
    EXPECT_EQ (read (shortArray.get()), ramp (100));
    EXPECT_EQ (read (whole.get()), ramp (128)) << "the whole block is refused";

    // A refused size leaves the former one in force.
    for (int size : { 0, -1, 1000000000 })
    {
        call (twin, "SetBufferSize", "(I)V", (jint) size);
        EXPECT_EQ (call<jint> (twin, "GetBufferSize", "()I"), 128) << size;
    }

    // Pairs run up to the shorter array.
    JniLocalRef<jintArray> indices (e, e->NewIntArray (3));
    // Three indices meet one value, so only the pair of 0 and 0.75 is applied; 5 and -5 have no
    // partner.
    const jint someIndices[] = { 0, 5, -5 };
    e->SetIntArrayRegion (indices.get(), 0, 3, someIndices);
    JniLocalRef<jfloatArray> values (e, floats ({ 0.75f }));
    call (twin, "SetParameters", "([I[F)V", indices.get(), values.get());
    EXPECT_EQ (parameter (twin, 0), 0.75f);
    call (twin, "SetParameters", "([I[F)V", nullptr, values.get());
    call (twin, "SetParameters", "([I[F)V", indices.get(), nullptr);

    JniLocalRef<jintArray> fiveInts (e, e->NewIntArray (5));
    // One whole group of four, with a position far past the block of 128, and one int left over
    // that forms no group.
    const jint events[] = { 0x90, 60, 100, 1000000000, 0x90 };
    e->SetIntArrayRegion (fiveInts.get(), 0, 5, events);
    call (twin, "_SetMidiData", "([I)V", fiveInts.get());
    call (twin, "_SetMidiData", "([I)V", nullptr);
    call (twin, "SetState", "([B)V", nullptr);
    call (twin, "SetEditorRect", "(Ljava/awt/Rectangle;)V", nullptr);
    EXPECT_FALSE (call<jboolean> (twin, "_Load", "(Ljava/lang/String;I)Z", nullptr, (jint) 0));

    // With a plug-in loaded the current program is 0, and an index out of range must not move it.
    for (int index : { -5, 1000000 })
    {
        call (twin, "SetProgram", "(I)V", (jint) index);
        EXPECT_EQ (call<jint> (twin, "GetProgram", "()I"), 0) << index;
    }

    // The plug-in is still loaded and answering after all the refused calls.
    EXPECT_EQ (call<juce::String> (twin, "GetName", "()Ljava/lang/String;"), "Zephrin Test Gain");
}

//==============================================================================
TEST_F (PluginHostNatives, DeletingTheHostWaitsForTheCallsInFlightOnOtherThreads)
{
    auto& inFlight = CallInFlight::get();
    // The hook is static and serves every host, so target narrows it to the one under test.
    ZephrinPluginHost::nativeCallHeld = &CallInFlight::hold;

    for (const char* name : { "GetName", "GetManufacturer", "GetPrograms", "GetProgram", "GetParameters",
                              "GetParameterValue", "_ProcessSamples", "_SetMidiData", "_GetMidiData" })
    {
        SCOPED_TRACE (name);
        // Each round deletes its host, so each method gets a new one.
        auto* twin = makeHost();
        ASSERT_TRUE (load (twin, gainVst3.toRawUTF8(), 0));

        {
            const std::lock_guard<std::mutex> guard (inFlight.lock);
            inFlight.target = widgetOf<ZephrinPluginHost> (id);
            // The flags outlive a round; a released left true would let the next call pass without
            // being held.
            inFlight.entered = inFlight.released = inFlight.deletionReturned = inFlight.resumedAfterDeletion = false;
        }

        JniLocalRef<jstring> method (e, e->NewStringUTF (name));
        call (twin, "startCallOnJavaThread", "(Ljava/lang/String;)V", method.get());
        // The deletion may start only once the call holds the host, or the round would prove
        // nothing. The lock is taken anew for each look, so hold can get it in between.
        ASSERT_TRUE (pumpMessagesUntil ([&] { const std::lock_guard<std::mutex> guard (inFlight.lock); return inFlight.entered; }, 60000));

        // Let the held call go once the deletion has returned, or when the deletion is still
        // waiting for it after a while.
        std::thread releaser ([&inFlight]
        {
            std::unique_lock<std::mutex> guard (inFlight.lock);
            // If the deletion waits, this runs out after 500 ms and the call wakes with
            // deletionReturned still false. If it does not wait, the flag is set first and the
            // call sees it as true.
            inFlight.changed.wait_for (guard, std::chrono::milliseconds (500), [&inFlight] { return inFlight.deletionReturned; });
            inFlight.released = true;
            inFlight.changed.notify_all();
        });

        // Deletes the host with its panel. The lock is not held here, since a waiting deletion
        // depends on two other threads that need it.
        panels.clear();
        module = nullptr;

        {
            const std::lock_guard<std::mutex> guard (inFlight.lock);
            inFlight.deletionReturned = true;
            inFlight.changed.notify_all();
        }

        releaser.join();
        // resumedAfterDeletion is final only when the held call has ended.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return call<jboolean> (twin, "callDone", "()Z") != JNI_FALSE; }, 60000));

        {
            const std::lock_guard<std::mutex> guard (inFlight.lock);
            EXPECT_FALSE (inFlight.resumedAfterDeletion) << "the deletion returned while the call held the host";
            inFlight.target = nullptr;
        }

        EXPECT_EQ (call<juce::String> (twin, "GetName", "()Ljava/lang/String;"), "") << "a deleted host is found no more";
        // The next round's makeHost needs a panel to put its host on.
        module = &addPanel();
    }

    // The hook would otherwise stay in place for later tests.
    ZephrinPluginHost::nativeCallHeld = nullptr;
}

//==============================================================================
TEST_F (PluginHostNatives, MidiSetFromJavaReachesThePlugInAndComesBackWithItsPositions)
{
    auto* twin = makeHost();
    ASSERT_TRUE (load (twin, ZEPHRIN_TEST_GAIN_LV2, 0));
    auto cases = hostedMidiCases (128);

    // More groups than the natives read at once, so the pieces join.
    HostedMidiCase many { "forty notes", {}, {} };

    // 40 groups of four make 160 ints. Note i sits at position i, so all lie within the block and
    // are in order already, and the output should equal the input.
    for (int i = 0; i < 40; ++i)
        many.in.insert (many.in.end(), { 0x90, i, 100, i });

    many.out = many.in;
    cases.push_back (many);

    auto ints = [this] (const std::vector<int>& values)
    {
        auto* array = e->NewIntArray ((jsize) values.size());
        e->SetIntArrayRegion (array, 0, (jsize) values.size(), values.data());
        return array;
    };

    auto midiOut = [this, twin]
    {
        JniLocalRef<jclass> type (e, e->GetObjectClass (twin));
        JniLocalRef<jintArray> array (e, (jintArray) e->CallObjectMethod (twin, e->GetMethodID (type.get(), "_GetMidiData", "()[I")));
        EXPECT_EQ (takeException(), "");
        // A null array counts as no MIDI, and the copy below is then skipped.
        std::vector<int> values (array ? (size_t) e->GetArrayLength (array.get()) : 0);

        if (! values.empty())
            e->GetIntArrayRegion (array.get(), 0, (jsize) values.size(), values.data());

        return values;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        JniLocalRef<jintArray> in (e, ints (c.in));
        call (twin, "_SetMidiData", "([I)V", in.get());
        JniLocalRef<jfloatArray> block (e, floats (ramp (128)));
        call<jboolean> (twin, "_ProcessSamples", "([F[F[F[F)Z", block.get(), nullptr, nullptr, nullptr);
        EXPECT_EQ (midiOut(), c.out);

        // MIDI set once is heard in one block only, and the output of the block before must not be
        // repeated. The samples, already scaled once, do not matter here.
        call<jboolean> (twin, "_ProcessSamples", "([F[F[F[F)Z", block.get(), nullptr, nullptr, nullptr);
        EXPECT_TRUE (midiOut().empty()) << "without new MIDI the plug-in hears none";
    }
}

struct FaultyFormat
{
    const char* name;
    juce::String path;
};

TEST_F (PluginHostNatives, NaNOutOfThePlugInReachesJavaAsZeroAndInfinitiesPass)
{
    // The VST3 path is cut back to the bundle's folder, while the LV2 path is used as it stands.
    const FaultyFormat formats[] = {
        { "VST3", juce::String (ZEPHRIN_TEST_FAULTS_VST3).upToFirstOccurrenceOf ("/Contents/", false, false) },
        { "LV2",  ZEPHRIN_TEST_FAULTS_LV2 },
    };

    // Set before the load, so the plug-in finds it however early it looks, and removed at the end
    // so that later tests run without the fault.
    setenv ("ZEPHRIN_TEST_PLUGIN_FAULT", "nan", 1);

    for (const auto& f : formats)
    {
        SCOPED_TRACE (f.name);
        auto* twin = makeHost();
        ASSERT_TRUE (load (twin, f.path.toRawUTF8(), 0));

        // Channel 1 carries infinities, which are no NaN and pass at half.
        std::vector<float> infinities (128, std::numeric_limits<float>::infinity());
        JniLocalRef<jfloatArray> left (e, floats (ramp (128)));
        JniLocalRef<jfloatArray> right (e, floats (infinities));
        call<jboolean> (twin, "_ProcessSamples", "([F[F[F[F)Z", left.get(), right.get(), nullptr, nullptr);

        const auto out = read (left.get());
        const auto outRight = read (right.get());

        for (size_t i = 0; i < out.size(); ++i)
        {
            // Even samples come out of the plug-in as NaN and must arrive as 0; odd ones are
            // halved, so sample 33 goes from 1.03125 to 0.515625. A NaN let through would fail, as
            // it equals nothing.
            ASSERT_EQ (out[i], i % 2 == 0 ? 0.0f : ((float) i / 32.0f) * 0.5f) << i;
            ASSERT_EQ (outRight[i], i % 2 == 0 ? 0.0f : std::numeric_limits<float>::infinity()) << i;
        }
    }

    unsetenv ("ZEPHRIN_TEST_PLUGIN_FAULT");
}
}

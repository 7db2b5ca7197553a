/*
 * Drives the native audio device through its Java twin and checks it from three sides: what the
 * JNI calls return, what the twin's callback noted in its fields, and what a recording client sees
 * on a JACK server. The calls follow the device's life, from create through Initialize,
 * OpenDevices and Start to Stop and Close, and some are made out of turn to see them refused.
 * Callbacks arrive while a test waits, so the waits pump messages until a counter or flag has
 * moved. The two tests at the end use the native class alone, without Java.
 */
#include "jvm/support/JackServer.h"
#include "jvm/support/PanelWidgetTest.h"

#include "core/ZephrinConstants.h"
#include "media/ZephrinAudioDevice.h"
#include "support/MessageLoop.h"

namespace
{
// An upper limit, not a delay: a wait ends once its condition holds, so only a failing one takes
// the whole minute.
constexpr int longWaitMs = 60000;

/** An instance with one panel on which DeviceTwin objects make their devices. */
class AudioDeviceNatives : public PanelWidgetTest
{
protected:
    // The twin's create gets the instance's address and the module's ID and returns a handle,
    // which widgetOf turns into the native object. A handle of 0 becomes a null device that a test
    // can assert on.
    std::pair<jobject, ZephrinAudioDevice*> makeDevice()
    {
        jclass type = nullptr;
        auto* twin = make ("widgettest.DeviceTwin", type);
        const auto id = call<jlong> (twin, "create", "(JJ)J", address(), moduleID());
        return { twin, id != 0 ? widgetOf<ZephrinAudioDevice> (id) : nullptr };
    }

    juce::StringArray names (jobject twin, const char* method)
    {
        juce::StringArray result;
        auto* id = e->GetMethodID (e->GetObjectClass (twin), method, "()[Ljava/lang/String;");
        JniLocalRef<jobjectArray> array (e, (jobjectArray) e->CallObjectMethod (twin, id));

        // A null array becomes the single entry "<null>", so it cannot pass for an empty list:
        // isEmpty() holds just for a real array of length 0.
        if (! array)
        {
            result.add ("<null>");
            return result;
        }

        for (jsize i = 0; i < e->GetArrayLength (array.get()); ++i)
        {
            // The reference lives for one round of the loop, so a long list does not pile up local
            // references.
            JniLocalRef<jstring> text (e, (jstring) e->GetObjectArrayElement (array.get(), i));
            result.add (javaStringToText (e, text.get()));
        }

        return result;
    }

    // An empty name asks for no device on that side, as the output-only tests do with the input.
    // False means that opening failed; the reason is then in GetLastError.
    jboolean open (jobject twin, const char* input, const char* output)
    {
        JniLocalRef<jstring> in (e, e->NewStringUTF (input));
        JniLocalRef<jstring> out (e, e->NewStringUTF (output));
        return call<jboolean> (twin, "OpenDevices", "(Ljava/lang/String;Ljava/lang/String;)Z", in.get(), out.get());
    }

    // Looks the field up afresh at each call, so it can serve as a wait's condition while
    // callbacks change the value. The field must be a Java int, or the "I" signature does not find
    // it.
    int intField (jobject twin, const char* name)
    {
        JniLocalRef<jclass> type (e, e->GetObjectClass (twin));
        return e->GetIntField (twin, e->GetFieldID (type.get(), name, "I"));
    }

    // Has to come before open and the name lists: until then the lists are empty and opening
    // fails.
    void initialize (jobject twin)  { call (twin, "Initialize", "(ZZ)V", (jboolean) JNI_TRUE, (jboolean) JNI_TRUE); }

    /** For a failure's message: how far the calls came and what state the device is in. */
    juce::String describe (jobject twin, ZephrinAudioDevice* device)
    {
        juce::String s;
        s << "calls " << intField (twin, "calls") << ", last on thread \""
          << call<juce::String> (twin, "callbackThreadName", "()Ljava/lang/String;") << "\"; the device is ";

        // The native object can be there without an opened device in it, for instance after a
        // failed open, so both pointers are checked before the state is read.
        if (device == nullptr || device->device == nullptr)
            return s + "gone";

        auto& d = *device->device;
        // isOpen is asked first, so a client that the server shut down reads as closed and not as
        // merely stopped. The channel sets print in base 2: channels 0 and 1 active give "11".
        s << (! d.isOpen() ? "closed (the server shut its client down)" : d.isPlaying() ? "playing" : "open, stopped")
          << ", outputs " << d.getActiveOutputChannels().toString (2) << ", inputs " << d.getActiveInputChannels().toString (2)
          << ", " << d.getXRunCount() << " xruns";
        return s;
    }
};

/** The same with a JACK server at 48000 Hz and a recording client on it. */
class AudioDeviceOnJack : public AudioDeviceNatives
{
protected:
    // The server is checked before anything is built on it, and the recorder comes last because it
    // joins that server as a client.
    void SetUp() override
    {
        ASSERT_TRUE (server.isRunning()) << "jackd did not answer";
        ASSERT_NO_FATAL_FAILURE (AudioDeviceNatives::SetUp());
        // Twenty seconds of room: a loaded machine drops many cycles before enough ramp is heard.
        recorder = std::make_unique<JackRecorder> (48000 * 20);
        ASSERT_TRUE (recorder->isActive());
    }

    void TearDown() override
    {
        // The panel side goes while the server and the recorder still run. The recorder leaves
        // next, and the server stops last, with the fixture.
        AudioDeviceNatives::TearDown();
        recorder.reset();
    }

    // Declared ahead of the recorder, so it is also destroyed after it.
    JackServer server;
    std::unique_ptr<JackRecorder> recorder;
};
}

//==============================================================================
TEST_F (AudioDeviceOnJack, NamesComeOnlyAfterInitializeSortedWithoutRegardToCase)
{
    auto [twin, device] = makeDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_NE (device->callbackMethod, nullptr);

    // Empty arrays, not null ones: a null would come back as "<null>" and fail here.
    EXPECT_TRUE (names (twin, "inputNames").isEmpty());
    EXPECT_TRUE (names (twin, "outputNames").isEmpty());
    EXPECT_FALSE (open (twin, "system", "system")) << "no device type yet";

    initialize (twin);
    const auto inputs = names (twin, "inputNames");
    const auto outputs = names (twin, "outputNames");
    EXPECT_TRUE (inputs.contains ("system")) << inputs.joinIntoString (", ");
    EXPECT_TRUE (outputs.contains ("system")) << outputs.joinIntoString (", ");
    EXPECT_TRUE (outputs.contains ("zephrin-recorder")) << "a client with input ports takes output";

    // Sorts a copy ignoring case and compares the order: "system" has to stand before
    // "zephrin-recorder".
    auto sorted = outputs;
    sorted.sort (true);
    EXPECT_EQ (outputs, sorted);
}

TEST_F (AudioDeviceOnJack, AStartedDeviceHandsJavaTwoBuffersAndItsRampReachesTheServer)
{
    auto [twin, device] = makeDevice();
    initialize (twin);
    EXPECT_FALSE (call<jboolean> (twin, "Start", "()Z")) << "not opened";

    // The log may already hold lines from setting up, so the search below starts behind them.
    const int linesBefore = logLines().size();
    ASSERT_TRUE (open (twin, "system", "system"));
    EXPECT_EQ (call<juce::String> (twin, "GetLastError", "()Ljava/lang/String;"), "");
    EXPECT_EQ (call<jint> (twin, "GetBufferSize", "()I"), 256);

    const auto lines = logLines();
    const juce::StringArray expected { "Available buffer sizes:", "256", "Available sample rates:", "48000",
                                       "ZephrinAudioDevice OpenDevices() Succeeded.", "- Input Device: system",
                                       "- Output Device: system", "- Shared Mode",
                                       "Requested buffer size of 256, actual buffer size 256" };
    int at = linesBefore;

    for (const auto& line : expected)
    {
        // Compares whole lines, from the last match onwards, so other lines may stand in between
        // but the order must hold. A missing line gives -1, and jmax then keeps the old position,
        // so the remaining lines are still looked for.
        const auto found = lines.indexOf (line, false, at);
        EXPECT_GE (found, 0) << line << " in order, in:\n" << lines.joinIntoString ("\n");
        at = juce::jmax (at, found);
    }

    EXPECT_FALSE (call<jboolean> (twin, "Stop", "()Z")) << "not playing";
    ASSERT_TRUE (call<jboolean> (twin, "Start", "()Z"));

    const auto outPorts = recorder->ports ("^Zephrin:out");
    ASSERT_FALSE (outPorts.isEmpty());
    ASSERT_TRUE (recorder->connectFrom (outPorts[0]));

    // The recording is the ramp, step by step, apart from the cycles a loaded machine drops (the
    // server then plays silence or the ramp resumes further on): count the exact steps.
    auto rampSteps = [] (const std::vector<float>& samples)
    {
        // From 0.005 to 0.006 counts as a step. From 0.0 to 0.001 does not, because a zero may be
        // the server's silence and not the ramp.
        int steps = 0;

        for (size_t i = 1; i < samples.size(); ++i)
            if (samples[i - 1] != 0.0f && std::abs (samples[i] - samples[i - 1] - 0.001f) < 1.0e-5f)
                ++steps;

        return steps;
    };

    // More than 4096 steps cannot fit into 16 blocks of 256 samples, so the ramp has to go on over
    // many callbacks.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rampSteps (recorder->recorded()) > 4096; }, longWaitMs));
    EXPECT_EQ (intField (twin, "lastInputs"), 2);
    EXPECT_EQ (intField (twin, "lastOutputs"), 2);
    EXPECT_EQ (intField (twin, "lastSampleCount"), 256);

    // Whatever arrives is one of the ramp's values, in the right byte order and scale.
    const auto got = recorder->recorded();

    // Times 1000 a ramp value is a whole number, 0.123 giving 123, while 0.0005 would give 0.5 and
    // fail. Silence passes as 0, which is why the steps were counted first.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR (got[i] * 1000.0f, std::round (got[i] * 1000.0f), 1.0e-2f) << "sample " << i << ": " << got[i];

    // Stop is true this time because the device was playing; before Start the same call returned
    // false.
    EXPECT_TRUE (call<jboolean> (twin, "Stop", "()Z"));
    call (twin, "Close", "()V");
    EXPECT_FALSE (call<jboolean> (twin, "Start", "()Z")) << "closed";
}

TEST_F (AudioDeviceOnJack, AnOutputOnlyDeviceGivesJavaNullInputs)
{
    auto [twin, device] = makeDevice();
    initialize (twin);
    ASSERT_TRUE (open (twin, "", "system"));
    ASSERT_TRUE (call<jboolean> (twin, "Start", "()Z"));
    // The twin's fields say nothing about the buffers until callbacks have run, so the wait comes
    // before the checks.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return intField (twin, "calls") > 4; }, longWaitMs)) << describe (twin, device);
    // The twin notes -1 when the input array it gets is null.
    EXPECT_EQ (intField (twin, "lastInputs"), -1);
    EXPECT_EQ (intField (twin, "lastOutputs"), 2);
}

TEST_F (AudioDeviceOnJack, ASecondOpenReplacesTheFirstDevice)
{
    auto [twin, device] = makeDevice();
    initialize (twin);
    ASSERT_TRUE (open (twin, "system", "system"));
    ASSERT_TRUE (call<jboolean> (twin, "Start", "()Z"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return intField (twin, "calls") > 2; }, longWaitMs));

    // Opened without closing the first device, and without an input, so the ports tell the two
    // devices apart.
    ASSERT_TRUE (open (twin, "", "system"));
    ASSERT_TRUE (call<jboolean> (twin, "Start", "()Z"));
    // The count runs on from the first device, so progress is measured from here and not from
    // zero.
    const int before = intField (twin, "calls");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return intField (twin, "calls") > before + 4; }, longWaitMs))
        << "calls " << intField (twin, "calls") << " from " << before << "; the device is "
        << (device->device == nullptr ? "gone" : device->device->isOpen() ? (device->device->isPlaying() ? "playing" : "open, stopped")
                                                                           : "closed (the server shut its client down)");

    // One client of ours is left, with the second device's ports: outputs, no inputs.
    EXPECT_EQ (recorder->ports ("^Zephrin").size(), 2) << recorder->ports ("^Zephrin").joinIntoString (", ");
    // The ".*" also catches a client that the server renamed because "Zephrin" was still taken.
    EXPECT_EQ (recorder->ports ("^Zephrin.*:in").size(), 0);
}

TEST_F (AudioDeviceOnJack, UnknownNamesFailWithAReasonAndLeaveNoDevice)
{
    auto [twin, device] = makeDevice();
    initialize (twin);
    // A good open comes first, so the failing one has a device to remove.
    ASSERT_TRUE (open (twin, "system", "system"));

    EXPECT_FALSE (open (twin, "no such device", "nor this"));
    const auto error = call<juce::String> (twin, "GetLastError", "()Ljava/lang/String;");
    EXPECT_TRUE (error.contains ("no such device")) << error;
    // Without a device the size is 0, not the 256 of the one opened before.
    EXPECT_EQ (call<jint> (twin, "GetBufferSize", "()I"), 0);
    EXPECT_FALSE (call<jboolean> (twin, "Start", "()Z"));
    EXPECT_EQ (device->device, nullptr);
}

TEST_F (AudioDeviceOnJack, DeletingTheModuleOfAStartedDeviceStopsItsCallbacks)
{
    auto [twin, device] = makeDevice();
    initialize (twin);
    ASSERT_TRUE (open (twin, "system", "system"));
    ASSERT_TRUE (call<jboolean> (twin, "Start", "()Z"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return intField (twin, "calls") > 2; }, longWaitMs));

    // The panels go first, then the module. From here on only the Java twin is used, since the
    // native pointer is no longer valid.
    panels.clear();
    module = nullptr;

    const int after = intField (twin, "calls");
    const int cycles = recorder->cycles();
    // The recorder counts the server's own cycles. Twenty of them, about 107 ms at 256 samples and
    // 48000 Hz, would have brought further callbacks if the device were still connected.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder->cycles() > cycles + 20; }, longWaitMs)) << "the server runs on";
    EXPECT_EQ (intField (twin, "calls"), after);
    EXPECT_TRUE (recorder->ports ("^Zephrin").isEmpty());
    EXPECT_FALSE (call<jboolean> (twin, "Start", "()Z")) << "the Java object finds no device";
}

TEST_F (AudioDeviceOnJack, AStoppedServerLeavesTheDeviceStoppedWithAReasonAndItOpensAgainOnceBack)
{
    auto [twin, device] = makeDevice();
    initialize (twin);
    ASSERT_TRUE (open (twin, "system", "system"));
    ASSERT_TRUE (call<jboolean> (twin, "Start", "()Z"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return intField (twin, "calls") > 2; }, longWaitMs)) << describe (twin, device);

    // The test's own client goes first: it is a client left by its server too.
    recorder.reset();
    server.stop();
    // Only the flag is waited for; the twin's calls that follow must then all report the stopped
    // state.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return device->serverStopped.load(); }, longWaitMs)) << describe (twin, device);
    EXPECT_EQ (call<juce::String> (twin, "GetLastError", "()Ljava/lang/String;"), JACK_SERVER_STOPPED_MESSAGE);
    EXPECT_FALSE (call<jboolean> (twin, "Start", "()Z")) << "a stopped device does not start";
    EXPECT_FALSE (call<jboolean> (twin, "Stop", "()Z")) << "nor does it play";
    EXPECT_EQ (call<jint> (twin, "GetBufferSize", "()I"), 0);
    call (twin, "Close", "()V");

    // Back: the module lists the devices and opens one again, as it did at first.
    ASSERT_TRUE (server.restart());
    // The list is read again without a second Initialize: the device type from before has to find
    // the new server.
    EXPECT_TRUE (names (twin, "outputNames").contains ("system"));
    ASSERT_TRUE (open (twin, "system", "system")) << call<juce::String> (twin, "GetLastError", "()Ljava/lang/String;");
    EXPECT_EQ (call<juce::String> (twin, "GetLastError", "()Ljava/lang/String;"), "");
    ASSERT_TRUE (call<jboolean> (twin, "Start", "()Z"));
    const int before = intField (twin, "calls");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return intField (twin, "calls") > before + 4; }, longWaitMs)) << describe (twin, device);
}

// The server goes up first and is destroyed last, after the device and the JUCE initialiser. The
// device has no module, so no Java is involved.
TEST (AudioDeviceRate, AServerAtAnotherRateIsRefusedWithAReason)
{
    JackServer server (44100, 256);
    ASSERT_TRUE (server.isRunning());

    const juce::ScopedJuceInitialiser_GUI gui;
    ZephrinAudioDevice device (nullptr);
    device.Initialize();
    ASSERT_NE (device.deviceType, nullptr);
    // Shows that the server was found, so the refusal below comes from its rate and not from its
    // absence.
    EXPECT_EQ (device.deviceType->getTypeName(), "JACK");

    EXPECT_FALSE (device.OpenDevices ("system", "system"));
    EXPECT_TRUE (device.lastError.contains ("44100")) << device.lastError;
    EXPECT_EQ (device.device, nullptr);
}

TEST (AudioDeviceRate, WithoutAJackServerTheTypeIsAlsa)
{
    // A server name that nothing serves.
    setenv ("JACK_DEFAULT_SERVER", "zephrin-test-nobody", 1);
    // Keeps the JACK library from starting a server by itself. Both variables have to be set
    // before Initialize looks for one.
    setenv ("JACK_NO_START_SERVER", "1", 1);

    const juce::ScopedJuceInitialiser_GUI gui;
    ZephrinAudioDevice device (nullptr);
    device.Initialize();
    ASSERT_NE (device.deviceType, nullptr);
    EXPECT_EQ (device.deviceType->getTypeName(), "ALSA");
}

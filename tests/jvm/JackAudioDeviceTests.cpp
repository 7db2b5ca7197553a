#include "jvm/support/JackServer.h"

#include "core/ZephrinConstants.h"
#include "media/JackAudioDevice.h"
#include "media/JackAudioDeviceType.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <thread>
#include <vector>

namespace
{
constexpr int longWaitMs = 60000;

/** Writes a constant into its outputs, taking longer than a block when asked, and notes any call
    that comes while it is stopped. */
class ConstantCallback : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        inside.fetch_add (1);

        if (stopped.load())
            callsWhileStopped.fetch_add (1);

        for (int i = 0; i < numOutputs; ++i)
            std::fill_n (outputs[i], numSamples, value);

        // Busy, as a heavy patch is: the process thread comes back at once for the next block.
        for (const auto until = juce::Time::getMillisecondCounterHiRes() + busyMs; juce::Time::getMillisecondCounterHiRes() < until;)
            std::this_thread::yield();

        calls.fetch_add (1);
        inside.fetch_sub (1);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override  { stopped.store (false); }
    void audioDeviceStopped() override                           { stopped.store (true); }

    void audioDeviceError (const juce::String& message) override
    {
        // Told before it is stopped.
        if (message == JACK_SERVER_STOPPED_MESSAGE && ! stopped.load())
            serverStoppedNotices.fetch_add (1);
    }

    float value = 0.25f;
    double busyMs = 0.0;
    std::atomic<int> calls { 0 }, inside { 0 }, callsWhileStopped { 0 }, serverStoppedNotices { 0 };
    std::atomic<bool> stopped { true };
};

/** Pins the calling thread, and the threads it starts from then on, to one core that busy threads
    share: a thread woken there waits for its turn, as on a loaded machine. */
class OneBusyCore
{
public:
    explicit OneBusyCore (int busyThreads)
    {
        sched_getaffinity (0, sizeof (before), &before);
        cpu_set_t one;
        CPU_ZERO (&one);

        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        {
            if (CPU_ISSET (cpu, &before))
            {
                CPU_SET (cpu, &one);
                break;
            }
        }

        sched_setaffinity (0, sizeof (one), &one);

        for (int i = 0; i < busyThreads; ++i)
            hogs.emplace_back ([this] { while (! done.load()) {} });
    }

    ~OneBusyCore()
    {
        done.store (true);

        for (auto& hog : hogs)
            hog.join();

        sched_setaffinity (0, sizeof (before), &before);
    }

private:
    cpu_set_t before {};
    std::atomic<bool> done { false };
    std::vector<std::thread> hogs;
};

class JackAudioDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.isRunning()) << "jackd did not answer";
        type.scanForDevices();
    }

    std::unique_ptr<juce::AudioIODevice> openSystem (const juce::String& input = "system")
    {
        std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", input));

        if (device != nullptr)
        {
            juce::BigInteger two;
            two.setRange (0, 2, true);
            const auto error = device->open (input.isEmpty() ? juce::BigInteger() : two, two, 48000.0, 256);
            EXPECT_EQ (error, "");
        }

        return device;
    }

    bool waitForCalls (ConstantCallback& callback, int more)
    {
        const int target = callback.calls.load() + more;
        return pumpMessagesUntil ([&] { return callback.calls.load() >= target; }, longWaitMs);
    }

    JackServer server;
    const juce::ScopedJuceInitialiser_GUI gui;
    JackAudioDeviceType type;
};
}

//==============================================================================
TEST_F (JackAudioDeviceTest, TheTypeListsTheServersClientsButNotItsOwnDevices)
{
    EXPECT_TRUE (type.getDeviceNames (true).contains ("system"));
    EXPECT_TRUE (type.getDeviceNames (false).contains ("system"));

    auto device = openSystem();
    ASSERT_NE (device, nullptr);
    type.scanForDevices();
    EXPECT_FALSE (type.getDeviceNames (false).contains (JackAudioDevice::clientName));
    EXPECT_FALSE (type.getDeviceNames (true).contains (JackAudioDevice::clientName));
    EXPECT_EQ (type.getIndexOfDevice (device.get(), false), type.getDeviceNames (false).indexOf ("system"));
    EXPECT_EQ (type.createDevice ("no such client", "nor this"), nullptr);
}

TEST_F (JackAudioDeviceTest, ItRunsAtTheServersRateAndBlockWithTheAskedChannels)
{
    // Made first, so that it outlives the device that calls it.
    ConstantCallback callback;
    auto device = openSystem ("");
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (device->getActiveOutputChannels().toInteger(), 3);
    EXPECT_TRUE (device->getActiveInputChannels().isZero());

    device->start (&callback);
    EXPECT_TRUE (device->isPlaying());
    ASSERT_TRUE (waitForCalls (callback, 3));
}

// JACK cancels the process thread of a client it deactivates wherever that thread is. Busy
// callbacks keep the thread coming back for the next block while stopping and closing run, on
// a core that the server and busy threads share: a thread then waiting on a lock ended the
// whole program.
TEST (JackAudioDeviceOnABusyCore, StoppingAndClosingWaitForTheCallbackAndNoneComesAfter)
{
    const OneBusyCore core (4);
    JackServer server;
    ASSERT_TRUE (server.isRunning()) << "jackd did not answer";
    const juce::ScopedJuceInitialiser_GUI gui;
    JackAudioDeviceType type;
    type.scanForDevices();

    ConstantCallback callback;
    callback.busyMs = 8.0;

    for (int round = 0; round < 16; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", "system"));
        ASSERT_NE (device, nullptr);
        ASSERT_EQ (device->open (3, 3, 48000.0, 256), "");
        device->start (&callback);
        const int target = callback.calls.load() + 2;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return callback.calls.load() >= target; }, longWaitMs));

        if (round % 2 == 0)
            device->stop();

        device->close();
        EXPECT_EQ (callback.inside.load(), 0) << "closing returned while a callback ran";
        EXPECT_TRUE (callback.stopped.load());
        EXPECT_FALSE (device->isOpen());
        EXPECT_FALSE (device->isPlaying());
    }

    EXPECT_EQ (callback.callsWhileStopped.load(), 0);
}

TEST_F (JackAudioDeviceTest, AStoppedDeviceWritesSilenceNotItsLastBlock)
{
    JackRecorder recorder (48000 * 20);
    ASSERT_TRUE (recorder.isActive());

    ConstantCallback callback;
    auto device = openSystem ("");
    ASSERT_NE (device, nullptr);
    device->start (&callback);
    ASSERT_TRUE (recorder.connectFrom (juce::String (JackAudioDevice::clientName) + ":out_1"));

    auto countOf = [&] (float value)
    {
        const auto samples = recorder.recorded();
        return (int) std::count (samples.begin(), samples.end(), value);
    };

    ASSERT_TRUE (pumpMessagesUntil ([&] { return countOf (0.25f) >= 1024; }, longWaitMs));
    device->stop();

    // The block written just before the stop may reach the recorder after it, in the same cycle:
    // count what was played once silence has followed it.
    const int silentAtStop = countOf (0.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return countOf (0.0f) >= silentAtStop + 1024; }, longWaitMs))
        << "no silence came after the stop";
    const int heard = countOf (0.25f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return countOf (0.0f) >= silentAtStop + 1024 + 2048; }, longWaitMs));
    EXPECT_EQ (countOf (0.25f), heard) << "the last block went on playing after the stop";
}

TEST_F (JackAudioDeviceTest, ADeviceManagerSwitchesJackDevicesWhileItsCallbackRuns)
{
    JackRecorder recorder (48000);
    ASSERT_TRUE (recorder.isActive());

    ConstantCallback callback;
    callback.busyMs = 4.0;
    juce::AudioDeviceManager manager;
    JackAudioDeviceType::AddTo (manager);
    JackAudioDeviceType::AddTo (manager);

    int jackTypes = 0;

    for (auto* each : manager.getAvailableDeviceTypes())
        jackTypes += each->getTypeName() == "JACK" ? 1 : 0;

    EXPECT_EQ (jackTypes, 1) << "added once";

    manager.addAudioCallback (&callback);
    manager.setCurrentAudioDeviceType ("JACK", false);

    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = round % 2 == 0 ? "system" : "zephrin-recorder";
        setup.inputDeviceName = "system";
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), "");
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), setup.outputDeviceName);
        ASSERT_TRUE (waitForCalls (callback, 2));
    }

    manager.removeAudioCallback (&callback);
    manager.closeAudioDevice();
    EXPECT_EQ (callback.inside.load(), 0);
}

// A JACK server that stops leaves its clients behind. One of ours then calls nothing of JACK's:
// libjack sends what such a client asks to a server started since, under a number that the
// server may have given a new client, and closing it then crashed the program at the new
// client's next call.
TEST (JackAudioDeviceAfterItsServer, StopsTellsItsCallbackAndGoesWithoutHarmWhileTheNextServersDeviceRuns)
{
    JackServer server;
    ASSERT_TRUE (server.isRunning()) << "jackd did not answer";
    const juce::ScopedJuceInitialiser_GUI gui;
    JackAudioDeviceType type;
    type.scanForDevices();

    // Busy callbacks: the server stops while sound is being made.
    ConstantCallback callback, next;
    callback.busyMs = next.busyMs = 2.0;
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", "system"));
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->open (3, 3, 48000.0, 256), "");
    device->start (&callback);
    const int target = callback.calls.load() + 3;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return callback.calls.load() >= target; }, longWaitMs));

    server.stop();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return callback.stopped.load(); }, longWaitMs)) << "the callback was never stopped";
    EXPECT_EQ (callback.serverStoppedNotices.load(), 1) << "told once, before it was stopped";
    EXPECT_EQ (callback.inside.load(), 0);
    EXPECT_FALSE (device->isOpen());
    EXPECT_FALSE (device->isPlaying());
    EXPECT_EQ (device->getLastError(), JACK_SERVER_STOPPED_MESSAGE);

    // What the settings page asks of it, and does to it, answers without the server.
    EXPECT_EQ (device->getCurrentSampleRate(), 0.0);
    EXPECT_TRUE (device->getAvailableSampleRates().isEmpty());
    EXPECT_EQ (device->getOutputLatencyInSamples(), 0);
    EXPECT_EQ (device->open (3, 3, 48000.0, 256), JACK_SERVER_STOPPED_MESSAGE) << "it does not open again";
    device->start (&callback);
    EXPECT_FALSE (device->isPlaying());
    device->stop();
    device->close();

    // The next server, scanned and played as the page does, while the first device goes.
    ASSERT_TRUE (server.restart()) << "jackd did not answer again";
    type.scanForDevices();
    std::unique_ptr<juce::AudioIODevice> second (type.createDevice ("system", "system"));
    ASSERT_NE (second, nullptr);
    ASSERT_EQ (second->open (3, 3, 48000.0, 256), "");
    second->start (&next);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return next.calls.load() >= 3; }, longWaitMs));

    device.reset();
    const int after = next.calls.load() + 20;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return next.calls.load() >= after; }, longWaitMs)) << "the new device stopped with the old";
    EXPECT_TRUE (second->isPlaying());
    EXPECT_EQ (next.serverStoppedNotices.load(), 0);

    second->close();
    EXPECT_EQ (next.inside.load(), 0);
}

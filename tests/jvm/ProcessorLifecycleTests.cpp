/*
 * Builds plug-in processors inside the test process and checks what starting, playing, making an
 * editor and closing them do to the state they share: the engine, the preferences, the log and the
 * virtual machine. The fixture tests lay out a jar, construct a processor and assert that the
 * engine is up before they measure. The block tests feed one reused buffer through
 * processSteadyBlock, with steadyBlock carrying the position from warm-up into the measured run.
 * Counters are created just before the blocks they measure. Closing is observed through static
 * observer pointers and the order of log lines.
 */
#include "jvm/support/JavaInstanceTest.h"

#include "core/JavaEngine.h"
#include "core/PluginProcessor.h"
#include "core/ZephrinObjects.h"
#include "settings/ZephrinPrefs.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "jvm/support/ScreenPointer.h"
#include "support/MessageLoop.h"
#include "support/PrivateScreen.h"
#include "support/TestFolders.h"
#include "support/ToolkitDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <mutex>

#include <thread>

#include <sys/resource.h>

// Plug-in instances built in this process with the real Java runtime: start-up, shutdown and
// the block path with the stand-in I/O panel.

namespace
{
// Buffer, MIDI and block number are members so that the warm-up and the measured run use the same
// storage and one continuous signal. A buffer made for each block would add the test's own
// allocations to the count.
class ProcessorLifecycleTest : public JavaInstanceTest
{
protected:
    /** Prepares the processor at 44.1 kHz and runs 100 blocks, so the path is warm. */
    void warmUpSteadyBlocks (ZephrinPluginAudioProcessor& p, int blockSize)
    {
        // The processor is prepared with the same block size that the buffer gets, so each later
        // block has exactly the prepared length.
        p.prepareToPlay (44100.0, blockSize);
        // Sized here, before a caller creates its counter. processSteadyBlock writes channels 0 to
        // 7 without checking, so eight channels are a precondition of it.
        steadyBuffer.setSize (8, blockSize);

        // The loop runs on the member, which is left at 100 so that runSteadyBlocks goes on from
        // there.
        for (steadyBlock = 0; steadyBlock < 100; ++steadyBlock)
            processSteadyBlock (p);
    }

    /** 10,000 more blocks of the steady run. */
    void runSteadyBlocks (ZephrinPluginAudioProcessor& p)
    {
        // The end is worked out once, from the position at entry: after the warm-up it is 100 +
        // 10000 = 10100, so blocks 100 to 10099 run.
        for (const int end = steadyBlock + 10000; steadyBlock < end; ++steadyBlock)
            processSteadyBlock (p);
    }

    /** A slow sine on the four inputs, silence on the other channels, and one note. */
    void processSteadyBlock (ZephrinPluginAudioProcessor& p)
    {
        // The length comes from the buffer, so the buffer must have been sized first: it is also
        // the divisor for the note's position below.
        const int length = steadyBuffer.getNumSamples();
        const int i = steadyBlock;

        // The buffer is filled again for every block because processBlock writes its output into
        // it. The sine's argument uses the running sample number, so it has no jump between
        // blocks: block 2 of 512 samples at s = 3 is sample 1027.
        for (int channel = 0; channel < 8; ++channel)
            for (int s = 0; s < length; ++s)
                steadyBuffer.setSample (channel, s, channel < 4 ? 0.1f * std::sin (0.01f * (float) (i * length + s)) : 0.0f);

        // Clearing keeps the storage the buffer already has, so adding one event per block needs
        // no new memory once it is warm.
        steadyMidi.clear();
        // Notes cycle through 60 to 71, and the position stays inside the block: block 600 at
        // length 512 gives note 60 at sample 88.
        steadyMidi.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, (juce::uint8) 100), i % length);
        p.processBlock (steadyBuffer, steadyMidi);
    }

    juce::AudioBuffer<float> steadyBuffer;
    juce::MidiBuffer steadyMidi;
    int steadyBlock = 0;

    // The pointer is null while no engine exists, which is the case before the first processor and
    // after the last one. A JNI environment belongs to one thread, so it is fetched for each use
    // and not kept.
    static JNIEnv* env()  { return JavaEngine::mEngine != nullptr ? JavaEngine::mEngine->GetJNIEnv() : nullptr; }

    // Calls a static Java method that takes nothing and returns an int, as the signature "()I"
    // says. An engine must be running, since the environment is used without a null check.
    static int staticInt (const char* className, const char* method)
    {
        auto* e = env();
        auto cls = e->FindClass (className);
        auto id = e->GetStaticMethodID (cls, method, "()I");
        const int value = e->CallStaticIntMethod (cls, id);
        // An exception left pending would disturb the JNI calls that follow, so it is cleared
        // before returning.
        e->ExceptionClear();
        return value;
    }
};
}

// The preference is set before the processor exists and read back from the Java side, which shows
// that the value travels through start-up.
TEST_F (ProcessorLifecycleTest, JavaIsToldHowManyThreadsToMixWith)
{
    layOut (juce::File (ZEPHRIN_JAR));

    // The last field is the count Java should report: 0 when the option is off, whatever the
    // thread number, and 3 when it is on with 4 threads.
    struct Case { bool multiple; int threads; int told; };

    for (auto c : { Case { false, 4, 0 }, Case { true, 4, 3 } })
    {
        // The test takes its own reference so that the settings object exists, already changed,
        // when the constructor reads it. The reference is given back only after the processor is
        // gone.
        auto* prefs = ZephrinPrefs::addInstanceReference();
        prefs->settings.bUseMultipleThreadsForMixingV2 = c.multiple;
        prefs->settings.numThreadsForMixingV2 = c.threads;

        {
            // The inner scope ends the processor before the reference is released and before the
            // next case sets other values, so each case starts a processor of its own.
            ZephrinPluginAudioProcessor p (Bundle::instrument);
            ASSERT_TRUE (JavaEngine::mEngine->IsEngineOK());
            EXPECT_NE (p.getZephrinObjects()->javaZephrinObjects, nullptr);
            EXPECT_EQ (staticInt ("zephrin/core/ZephrinObjects", "GetNumberOfMixThreads"), c.told) << c.multiple;
        }

        ZephrinPrefs::releaseInstanceReference();
    }
}

// Two instances show that the shared objects survive the first closing and go with the second. A
// third instance then shows that the engine is new while the virtual machine is still the old one.
TEST_F (ProcessorLifecycleTest, TheLastInstanceDeletesTheSingletonsAndSavesAndReopeningJoinsTheMachine)
{
    layOut (juce::File (ZEPHRIN_JAR));
    EngineLines log;

    auto a = std::make_unique<ZephrinPluginAudioProcessor> (ZephrinPluginAudioProcessor::Bundle::instrument);
    auto b = std::make_unique<ZephrinPluginAudioProcessor> (ZephrinPluginAudioProcessor::Bundle::instrument);
    ASSERT_TRUE (JavaEngine::mEngine->IsEngineOK());
    // This holds only when nothing earlier in the process has started a virtual machine; a later
    // instance attaches to the running one, as the end of the test expects.
    EXPECT_TRUE (log.get().contains ("Creating new Java Virtual Machine."));

    const auto settingsFile = home().getChildFile (".config/Zephrin/Settings/Zephrin Zaviviv.settings");
    // Removed while both instances are open, so that a file found after the closing must have been
    // written by it.
    settingsFile.deleteFile();

    a.reset();
    EXPECT_NE (JavaEngine::mEngine, nullptr);
    EXPECT_NE (ZephrinPrefs::mInstance.load(), nullptr);
    EXPECT_EQ (ZephrinObjects::instanceCount, 1);

    b.reset();
    EXPECT_EQ (JavaEngine::mEngine, nullptr);
    EXPECT_EQ (ZephrinPrefs::mInstance.load(), nullptr);
    EXPECT_TRUE (settingsFile.existsAsFile()) << "the settings are written when the last instance closes";

    // A copy of the lines up to here, taken before the next instance adds its own start-up lines.
    const auto closing = log.get();
    // An index of -1 means the line is absent: the real timers finish without a single wait.
    EXPECT_EQ (closing.indexOf ("Waiting for timers to complete.."), -1);
    EXPECT_GE (closing.indexOf ("Timer shutdown complete."), closing.indexOf ("Shutting down timers."));

    ZephrinPluginAudioProcessor reopened (ZephrinPluginAudioProcessor::Bundle::effect);
    ASSERT_NE (JavaEngine::mEngine, nullptr);
    EXPECT_TRUE (JavaEngine::mEngine->IsEngineOK());
    EXPECT_TRUE (log.get().contains ("Attaching to existing Java Virtual Machine."));
}

// Runs on the test jar instead of the real one, because its Java class can be told to refuse the
// shutdown. That drives the closing through all its waits to the abort.
TEST_F (ProcessorLifecycleTest, JavaTimersThatNeverFinishAreAbandonedAfterTheirWaits)
{
    layOut (juce::File (ZEPHRIN_ENGINE_JAVA_DIR).getChildFile ("engine-test-api.jar"));
    EngineLines log;

    auto p = std::make_unique<ZephrinPluginAudioProcessor> (ZephrinPluginAudioProcessor::Bundle::instrument);
    ASSERT_TRUE (JavaEngine::mEngine->IsEngineOK());

    // The recording twin answers ShutdownScheduler with false for ever and never completes.
    auto* e = env();
    auto twinClass = e->FindClass ("zephrin/core/ZephrinObjects");
    // Set on the running machine, after start-up and before the closing that asks for the answers.
    // The value -1 makes the refusals endless.
    e->SetStaticIntField (twinClass, e->GetStaticFieldID (twinClass, "shutdownFalseAnswers", "I"), -1);
    ASSERT_FALSE (e->ExceptionCheck());

    // The closing runs inside this call, waits included, so the log read next already holds every
    // line of it.
    p.reset();

    const auto lines = log.get();
    const int start = lines.indexOf ("Shutting down timers.");
    ASSERT_GE (start, 0);

    // Besides the number of waits, the position of the last one is kept, so that the line after it
    // can be checked.
    int waits = 0, lastWait = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i] == "Waiting for timers to complete..")
        {
            ++waits;
            lastWait = i;
        }

    EXPECT_EQ (waits, 100);
    EXPECT_EQ (lines.indexOf ("Timer shutdown complete."), -1);
    // The abort must follow the last wait directly: with the hundredth wait at index 120 it is
    // expected at 121.
    EXPECT_EQ (lines.indexOf ("Aborting timer shutdown."), lastWait + 1);
}

TEST_F (ProcessorLifecycleTest, SteadyBlocksAllocateNothing)
{
    if (AllocationCounter::countsMalloc())
        GTEST_SKIP() << "this build counts the virtual machine's own mallocs too";

    layOut (juce::File (ZEPHRIN_JAR));
    ZephrinPluginAudioProcessor p (ZephrinPluginAudioProcessor::Bundle::effect);
    ASSERT_TRUE (JavaEngine::mEngine->IsEngineOK());

    warmUpSteadyBlocks (p, 512);
    // Created after the warm-up, so what the first 100 blocks allocate is left out and the next
    // 10,000 must allocate nothing.
    AllocationCounter counter;
    runSteadyBlocks (p);

    EXPECT_EQ (counter.count(), 0);
}

// A host plays right after it prepares a fresh instance, on an audio thread of its own: the
// first blocks, while the runtime would still be compiling the block path, are no exception.
TEST_F (ProcessorLifecycleTest, TheFirstBlocksOfAFreshInstanceAllocateNothingAndTakeNoLock)
{
    if (AllocationCounter::countsMalloc())
        GTEST_SKIP() << "this build counts the virtual machine's own mallocs too";

    layOut (juce::File (ZEPHRIN_JAR));
    ZephrinPluginAudioProcessor p (ZephrinPluginAudioProcessor::Bundle::effect);
    ASSERT_TRUE (JavaEngine::mEngine->IsEngineOK());

    p.prepareToPlay (44100.0, 256);
    // Sized by hand because warmUpSteadyBlocks would also run 100 blocks, and here the very first
    // ones are to be measured.
    steadyBuffer.setSize (8, 256);
    // Starting at -1 means that a zero at the end can only have been written by the audio thread.
    int allocations = -1, locks = -1;
    std::string lockers;

    std::thread audio ([&]
    {
        // Both counters are made on the audio thread, right before its first block, and watch the
        // same 5,000 blocks.
        const AllocationCounter allocationCounter;
        const LockCounter lockCounter;

        for (steadyBlock = 0; steadyBlock < 5000; ++steadyBlock)
            processSteadyBlock (p);

        // The numbers are copied before the names are joined, because building that string
        // allocates on the same thread.
        allocations = allocationCounter.count();
        locks = lockCounter.count();

        for (auto& name : lockCounter.lockers())
            lockers += name + "; ";
    });

    // Joining makes the results written by the audio thread visible here, so plain ints and a
    // plain string are enough.
    audio.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0) << "locked from: " << lockers;
}

// The message thread holds the play list and the mapping locks while it edits them; a block with no
// sound playing must not wait on either, nor on any other lock of ours.
TEST_F (ProcessorLifecycleTest, SteadyBlocksWithoutSoundsTakeNoLock)
{
    layOut (juce::File (ZEPHRIN_JAR));
    ZephrinPluginAudioProcessor p (ZephrinPluginAudioProcessor::Bundle::effect);
    ASSERT_TRUE (JavaEngine::mEngine->IsEngineOK());

    // The first 100 blocks run uncounted; the counter below sees only the steady state.
    warmUpSteadyBlocks (p, 256);
    LockCounter counter;
    runSteadyBlocks (p);

    // Count and names are taken before the message is put together, so that later work cannot
    // change what is compared.
    const auto count = counter.count();
    const auto lockers = counter.lockers();
    std::string names;

    for (auto& name : lockers)
        names += name + "; ";

    EXPECT_EQ (count, 0) << "locked from: " << names;
}

namespace
{
/** Child processes this process has started so far: at least one when any has ended and been
    waited for (the system then counts its resources), plus those still running. */
int childProcessesStarted()
{
    // For children that were waited for, the system reports the peak memory of the largest. Any
    // value above zero proves there was at least one, but not how many, hence the 1.
    rusage ended {};
    getrusage (RUSAGE_CHILDREN, &ended);
    int count = ended.ru_maxrss > 0 ? 1 : 0;

    // Linux lists running children per thread, so every thread's file is read. An empty file adds
    // nothing, and the callers only compare the sum with zero.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        count += juce::StringArray::fromTokens (task.getChildFile ("children").loadFileAsString(), true).size();

    return count;
}
}

// The virtual screen has no settings daemon: made carelessly, JUCE's desktop asks `gsettings`
// for the theme and the scale, in processes of their own.
TEST_F (ProcessorLifecycleTest, StartingAnInstanceAndMakingItsEditorStartsNoChildProcess)
{
    layOut (juce::File (ZEPHRIN_JAR));
    // A child that has ended stays in the system's figures for the life of the process, so one
    // started by an earlier test would spoil both checks below.
    ASSERT_EQ (childProcessesStarted(), 0) << "the check needs a process that has started no child yet";

    ZephrinPluginAudioProcessor p (Bundle::instrument);
    ASSERT_TRUE (JavaEngine::mEngine->IsEngineOK());
    EXPECT_EQ (childProcessesStarted(), 0) << "while the instance started";

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // Work that the new editor has posted to the message loop runs now, so processes started from
    // there are counted too.
    pumpMessages (300);

    EXPECT_EQ (childProcessesStarted(), 0) << "while its editor was made";
    // The editor must go before the processor it belongs to.
    editor.reset();
}

// Guards the tests that expect zero locks: a counter that missed everything would let them pass.
// Two entries and two exits must give 2, so only the taking counts, for JUCE's lock and the
// standard one alike.
TEST (LockCounter, CountsTheProgramsOwnLocksWhileArmed)
{
    juce::CriticalSection section;
    std::mutex mutex;

    LockCounter counter;
    section.enter();
    section.exit();
    mutex.lock();
    mutex.unlock();

    EXPECT_EQ (counter.count(), 2);
}

// Closes one instance in each of three thread settings and compares the wait, the thread that
// takes the parts apart and the log phases.
TEST_F (ProcessorLifecycleTest, ClosingTakesThePartsApartAndRunsTheMessageLoopOnlyOnTheMessageThread)
{
    layOut (juce::File (ZEPHRIN_JAR));

    /** Notes each shutdown wait and whether the message loop ran for it. */
    struct Waits : public JavaEngine::ShutdownWaitObserver
    {
        // The object puts itself into the static pointer and clears it when it goes, so only one
        // may live at a time.
        Waits()  { JavaEngine::shutdownWaitObserver = this; }
        ~Waits() override  { JavaEngine::shutdownWaitObserver = nullptr; }

        void shutdownWait (int milliseconds, bool ranMessageLoop) override
        {
            // The call can come from the host's thread or from the message thread, depending on
            // who closes, so the list is locked.
            const juce::ScopedLock sl (lock);
            seen.add (juce::String (milliseconds) + (ranMessageLoop ? " loop" : " sleep"));
        }

        juce::CriticalSection lock;
        juce::StringArray seen;
    };

    /** Notes on which thread the parts went. */
    struct Teardowns : public ZephrinPluginAudioProcessor::TeardownObserver
    {
        Teardowns()  { ZephrinPluginAudioProcessor::teardownObserver = this; }
        ~Teardowns() override  { ZephrinPluginAudioProcessor::teardownObserver = nullptr; }

        void partsTakenApart (bool onMessageThread) override
        {
            const juce::ScopedLock sl (lock);
            seen.add (onMessageThread ? "message thread" : "closing thread");
        }

        juce::CriticalSection lock;
        juce::StringArray seen;
    };

    // In the last setting the message thread sits in join, so nothing posted to it is delivered
    // until the closing is over.
    enum class Closer { messageThread, hostThreadWhileMessagesRun, hostThreadWhileMessagesBlock };
    // The two expected texts are whole joined lists, so "1000 loop" also says there was exactly
    // one wait; a second would give "1000 loop, 1000 loop".
    struct Case { const char* what; Closer closer; const char* waits; const char* partsWentOn; };

    for (const auto c : { Case { "on the message thread", Closer::messageThread, "1000 loop", "message thread" },
                          Case { "on a host thread", Closer::hostThreadWhileMessagesRun, "1000 sleep", "message thread" },
                          Case { "on a host thread while no message is delivered", Closer::hostThreadWhileMessagesBlock,
                                 "1000 sleep", "closing thread" } })
    {
        auto p = std::make_unique<ZephrinPluginAudioProcessor> (Bundle::effect);
        ASSERT_TRUE (JavaEngine::mEngine->IsEngineOK()) << c.what;
        ASSERT_NE (p->getZephrinObjects()->javaZephrinObjects, nullptr) << c.what;

        // The observers and the log start after the instance is up, so they record the closing
        // alone.
        Waits waits;
        Teardowns teardowns;
        EngineLines log;

        if (c.closer == Closer::messageThread)
        {
            p.reset();
        }
        else
        {
            std::atomic<bool> closed { false };
            // The flag is set only after reset has returned, so the pumping below ends when the
            // closing is complete.
            std::thread host ([&] { p.reset(); closed = true; });

            if (c.closer == Closer::hostThreadWhileMessagesRun)
                pumpMessagesUntil ([&] { return closed.load(); }, 20000);

            // For the blocked case this is where the message thread waits, and the closing has to
            // finish without it.
            host.join();
        }

        EXPECT_EQ (waits.seen.joinIntoString (", "), c.waits) << c.what;
        EXPECT_EQ (teardowns.seen.joinIntoString (", "), c.partsWentOn) << c.what;

        // Other log lines are dropped, and the phases that remain must match in text, number and
        // order in all three settings.
        juce::StringArray phases;
        for (const auto& line : log.get())
            if (line.startsWith ("Shutting down") || line.startsWith ("Scheduler") || line.startsWith ("Timer"))
                phases.add (line);

        EXPECT_EQ (phases.joinIntoString ("\n"),
                   "Shutting down timers.\n"
                   "Shutting down scheduler.\n"
                   "Scheduler threads shut down successfully.\n"
                   "Timer shutdown complete.") << c.what;
    }
}

namespace
{
/** An instance's editor beside a bare window of the test's, on a screen of the suite's own. */
class EditorQueueTest : public JavaInstanceTest
{
protected:
    // The screen is started once before the suite's first test and stopped after its last.
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }
};
}

// Both windows share the toolkit's one connection: making the editor watches it for all of them.
TEST_F (EditorQueueTest, AnEventThatAnotherCallReadIntoTheQueueIsHandledOnceAnEditorIsMade)
{
    ScreenPointer pointer;
    ASSERT_TRUE (pointer.usable());
    layOut (juce::File (ZEPHRIN_JAR));

    ZephrinPluginAudioProcessor p (Bundle::instrument);
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    juce::Component window;
    window.setBounds (100, 100, 300, 200);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.isShowing(); }));
    pointer.quietErrors();

    // Away from the window and settled: nothing else arrives on the connection from here on.
    pointer.moveTo ({ 0, 0 });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! window.isMouseOver() && ! ToolkitDisplay::paintsPending (window); }));
    pumpMessages (100);

    // The pointer works in physical pixels while the component's bounds are logical, so the centre
    // (250, 200) of the window goes through the display's scale.
    pointer.moveTo (juce::Desktop::getInstance().getDisplays().logicalToPhysical (window.getScreenBounds().getCentre()));
    // The event is taken off the connection but not handled, so new data on the connection can no
    // longer announce it; it has to be found in the queue.
    ASSERT_TRUE (ToolkitDisplay::readIntoQueue (5000));

    EXPECT_TRUE (pumpMessagesUntil ([&] { return window.isMouseOver(); }, 5000))
        << "the move waits in the queue" << ToolkitDisplay::describe (0);

    window.removeFromDesktop();
    editor.reset();
}

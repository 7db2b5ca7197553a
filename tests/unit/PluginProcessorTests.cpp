/*
 * Exercises the plugin processor as a host would: bus layouts, saved state, the editor, parameters
 * and audio blocks, and then the order in which an instance is built and taken apart. The tests
 * run without a Java runtime, so the engine is down and the fallback behaviour is what they see.
 * State tests replace the main interface with a recording one for the length of a test, while
 * teardown tests listen for components being deleted. Two pure timing functions, for block lengths
 * and for the start delay, are checked against worked tables.
 */
#include "core/ExitThread.h"
#include "core/JavaEngine.h"
#include "core/PluginProcessor.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "performance/AutoParameter.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgr.h"
#include "rack/CabinetMgrViewport.h"
#include "support/CapturingLogger.h"
#include "support/TestFolders.h"
#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/SVNCache.h"
#include "ZephrinVersion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

using Bundle = ZephrinPluginAudioProcessor::Bundle;
using Set = juce::AudioChannelSet;

namespace
{
class ProcessorTest : public TempFoldersTest
{
protected:
    // Starts JUCE's GUI side before the test body runs and shuts it down after the body's
    // processors are gone, but before the temporary folders of the base class go.
    juce::ScopedJuceInitialiser_GUI gui;
};

/** Answers the state calls as a test tells it to and records what it was given. */
class RecordingInterface : public ZephrinInterface
{
public:
    explicit RecordingInterface (ZephrinObjects* context) : ZephrinInterface (context, ZEPHRIN_VERSION_STRING, nullptr, {}) {}

    bool SavePluginState (juce::OutputStream* stream, juce::String name) override
    {
        ++saveCalls;
        savedName = name;
        // The payload is written even when the answer will be a refusal, so a test can tell
        // whether the processor keeps bytes from a refused save.
        stream->write (payload.getData(), payload.getSize());
        return accept;
    }

    bool LoadPluginState (const void* data, int size, bool deferred) override
    {
        // Copies the bytes, so a test can compare them after the caller's buffer is gone.
        loaded.replaceAll (data, (size_t) size);
        loadedDeferred = deferred;
        ++loadCalls;
        return true;
    }

    bool accept = true;
    juce::MemoryBlock payload { "STATE", 5 };
    int saveCalls = 0, loadCalls = 0;
    juce::String savedName;
    juce::MemoryBlock loaded;
    bool loadedDeferred = false;
};

/** Swaps a recording interface into an instance and puts the real one back afterwards. */
struct InterfaceSwap
{
    // Members are initialised in the order they are declared, so the three original pointers are
    // read before the recording interface is built on the same context. Whatever its constructor
    // changes there cannot be mistaken for an original.
    explicit InterfaceSwap (ZephrinPluginAudioProcessor& p)
        : context (*p.getZephrinObjects()),
          original (context.mainInterface),
          originalRack (context.cabinetMgr),
          originalPresets (context.presetManager),
          recording (&context)
    {
        context.mainInterface = &recording;
    }

    // Runs before the recording member is destroyed, so the context no longer names it as main
    // interface by then. Declare the swap after the processor: it is then destroyed first, and the
    // processor closes with its real parts in place.
    ~InterfaceSwap()
    {
        context.mainInterface = original;
        context.cabinetMgr = originalRack;
        context.presetManager = originalPresets;
    }

    // The state call looks only at whether the rack exists.
    void withoutRack()  { context.cabinetMgr = nullptr; }

    ZephrinObjects& context;
    ZephrinInterface* original;
    CabinetMgr* originalRack;
    PresetManager* originalPresets;
    RecordingInterface recording;
};

// Order matters, as the first set on each side describes the main bus.
juce::AudioProcessor::BusesLayout layoutOf (std::vector<Set> inputs, std::vector<Set> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (auto& s : inputs)  layout.inputBuses.add (s);
    for (auto& s : outputs) layout.outputBuses.add (s);
    return layout;
}
}

TEST_F (ProcessorTest, BundlesAnswerTheHostsQuestions)
{
    ZephrinPluginAudioProcessor instrument (Bundle::instrument), effect (Bundle::effect);

    EXPECT_EQ (instrument.getName(), "Zephrin Zaviviv");
    EXPECT_EQ (effect.getName(), "Zephrin Zaviviv FX");

    for (auto* p : { (juce::AudioProcessor*) &instrument, (juce::AudioProcessor*) &effect })
    {
        EXPECT_TRUE (p->acceptsMidi());
        EXPECT_TRUE (p->producesMidi());
        EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
        EXPECT_TRUE (p->hasEditor());
        EXPECT_EQ (p->getLatencySamples(), 0);

        // Two stereo inputs and four stereo outputs make up the default layout of both bundles.
        ASSERT_EQ (p->getBusCount (true), 2);
        ASSERT_EQ (p->getBusCount (false), 4);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (p->getBus (true, i)->getName(), "Input " + juce::String (i + 1));
            EXPECT_EQ (p->getBus (true, i)->getDefaultLayout(), Set::stereo());
        }
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (p->getBus (false, i)->getName(), "Output " + juce::String (i + 1));
            EXPECT_EQ (p->getBus (false, i)->getDefaultLayout(), Set::stereo());
            EXPECT_TRUE (p->getBus (false, i)->isEnabled());
        }

        // The host cannot add or remove buses.
        EXPECT_FALSE (p->canAddBus (true));
        EXPECT_FALSE (p->canAddBus (false));
        EXPECT_FALSE (p->canRemoveBus (false));
    }
}

TEST_F (ProcessorTest, ProgramsAreOneProgramNamedDefaultThatNothingChanges)
{
    for (const auto bundle : { Bundle::instrument, Bundle::effect })
    {
        ZephrinPluginAudioProcessor p (bundle);

        // Neither call may have an effect: index 3 is beyond the single program, and the new name
        // must not stick.
        p.setCurrentProgram (3);
        p.changeProgramName (0, "Renamed");

        EXPECT_EQ (p.getNumPrograms(), 1);
        EXPECT_EQ (p.getCurrentProgram(), 0);
        EXPECT_EQ (p.getProgramName (0), "Default");
    }
}

TEST_F (ProcessorTest, LayoutTable)
{
    struct Case { const char* what; Bundle bundle; std::vector<Set> in, out; bool accepted; };

    // The rules behind the table: the main output has to be mono or stereo, and further outputs
    // may be mono, stereo or disabled but not wider. An instrument's inputs do not matter, so even
    // 5.1 is accepted there. An effect also needs its main input to equal its main output, while
    // its second input may differ or be disabled.
    const Case cases[] =
    {
        { "instrument stereo out, stereo in",   Bundle::instrument, { Set::stereo(), Set::stereo() }, { Set::stereo() }, true },
        { "instrument mono out, stereo in",     Bundle::instrument, { Set::stereo() }, { Set::mono() }, true },
        { "instrument stereo out, no inputs",   Bundle::instrument, {}, { Set::stereo(), Set::stereo() }, true },
        { "instrument mono out, 5.1 in",        Bundle::instrument, { Set::create5point1() }, { Set::mono() }, true },
        { "instrument 5.1 out",                 Bundle::instrument, { Set::stereo() }, { Set::create5point1() }, false },
        { "instrument no output buses",         Bundle::instrument, { Set::stereo() }, {}, false },
        { "instrument disabled main out",       Bundle::instrument, { Set::stereo() }, { Set::disabled() }, false },
        { "effect stereo in, stereo out",       Bundle::effect, { Set::stereo() }, { Set::stereo() }, true },
        { "effect mono in, mono out",           Bundle::effect, { Set::mono() }, { Set::mono() }, true },
        { "effect mono in, stereo out",         Bundle::effect, { Set::mono() }, { Set::stereo() }, false },
        { "effect stereo in, mono out",         Bundle::effect, { Set::stereo() }, { Set::mono() }, false },
        { "effect no inputs, stereo out",       Bundle::effect, {}, { Set::stereo() }, false },
        { "effect 5.1 in and out",              Bundle::effect, { Set::create5point1() }, { Set::create5point1() }, false },
        { "effect second input differs",        Bundle::effect, { Set::stereo(), Set::mono() }, { Set::stereo() }, true },
        { "instrument second output mono",      Bundle::instrument, { Set::stereo(), Set::stereo() }, { Set::stereo(), Set::mono(), Set::stereo(), Set::stereo() }, true },
        { "instrument fourth output disabled",  Bundle::instrument, { Set::stereo(), Set::stereo() }, { Set::stereo(), Set::stereo(), Set::stereo(), Set::disabled() }, true },
        { "instrument third output 5.1",        Bundle::instrument, { Set::stereo(), Set::stereo() }, { Set::stereo(), Set::stereo(), Set::create5point1(), Set::stereo() }, false },
        { "instrument second output LCR",       Bundle::instrument, { Set::stereo() }, { Set::stereo(), Set::createLCR() }, false },
        { "instrument second input 5.1",        Bundle::instrument, { Set::stereo(), Set::create5point1() }, { Set::stereo(), Set::stereo() }, true },
        { "instrument mono main out, stereo aux", Bundle::instrument, { Set::stereo(), Set::stereo() }, { Set::mono(), Set::stereo(), Set::stereo(), Set::stereo() }, true },
        { "effect mono main buses, stereo aux", Bundle::effect, { Set::mono(), Set::stereo() }, { Set::mono(), Set::stereo(), Set::stereo(), Set::stereo() }, true },
        { "effect mono main buses alone",       Bundle::effect, { Set::mono(), Set::disabled() }, { Set::mono(), Set::disabled(), Set::disabled(), Set::disabled() }, true },
        { "effect second input disabled",       Bundle::effect, { Set::stereo(), Set::disabled() }, { Set::stereo(), Set::stereo(), Set::stereo(), Set::stereo() }, true },
        { "effect fourth output quadraphonic",  Bundle::effect, { Set::stereo(), Set::stereo() }, { Set::stereo(), Set::stereo(), Set::stereo(), Set::quadraphonic() }, false },
    };

    // One processor per bundle serves all rows, because asking whether a layout is supported does
    // not apply it.
    ZephrinPluginAudioProcessor instrument (Bundle::instrument), effect (Bundle::effect);

    for (const auto& c : cases)
    {
        auto& p = c.bundle == Bundle::instrument ? instrument : effect;
        EXPECT_EQ (p.isBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted) << c.what;
    }
}

TEST_F (ProcessorTest, StateIsNotAskedForBeforeTheRackExists)
{
    ZephrinPluginAudioProcessor p (Bundle::instrument);
    InterfaceSwap swap (p);
    swap.withoutRack();

    // The block starts with content so that clearing or replacing it would show, which an empty
    // block could not reveal.
    juce::MemoryBlock block ("abc", 3);
    p.getStateInformation (block);

    EXPECT_EQ (block, juce::MemoryBlock ("abc", 3));
    EXPECT_EQ (swap.recording.saveCalls, 0);
}

TEST_F (ProcessorTest, RefusedStateLeavesTheBlockAsItWas)
{
    ZephrinPluginAudioProcessor p (Bundle::instrument);
    InterfaceSwap swap (p);
    swap.recording.accept = false;

    juce::MemoryBlock block ("abc", 3);
    p.getStateInformation (block);

    // The interface was asked once and wrote its five bytes, yet none of them may reach the host's
    // block.
    EXPECT_EQ (block, juce::MemoryBlock ("abc", 3));
    EXPECT_EQ (swap.recording.saveCalls, 1);
}

TEST_F (ProcessorTest, AcceptedStateIsAppendedAfterExistingBytes)
{
    ZephrinPluginAudioProcessor p (Bundle::effect);
    InterfaceSwap swap (p);

    juce::MemoryBlock block ("abc", 3);
    p.getStateInformation (block);

    // The host's three bytes stay in front, followed by the five of the payload.
    EXPECT_EQ (block.toString(), "abcSTATE");
    EXPECT_EQ (swap.recording.savedName, "CurrentState");
}

TEST_F (ProcessorTest, StateFromTheHostIsPassedThroughForADeferredLoad)
{
    ZephrinPluginAudioProcessor p (Bundle::instrument);
    InterfaceSwap swap (p);

    // Zeros inside the data show that the length counts and that nothing treats the block as text.
    const char bytes[] = { 1, 0, 2, 0, 3 };
    p.setStateInformation (bytes, 5);

    EXPECT_EQ (swap.recording.loadCalls, 1);
    EXPECT_EQ (swap.recording.loaded, juce::MemoryBlock (bytes, 5));
    EXPECT_TRUE (swap.recording.loadedDeferred);
}

TEST_F (ProcessorTest, StateFromTheHostWithoutAnInterfaceIsIgnored)
{
    ZephrinPluginAudioProcessor p (Bundle::instrument);
    auto& context = *p.getZephrinObjects();
    auto* original = context.mainInterface;
    context.mainInterface = nullptr;

    p.setStateInformation ("xyz", 3);

    juce::MemoryBlock block;
    p.getStateInformation (block);
    EXPECT_EQ (block.getSize(), 0u);

    // The pointer must be back before p is destroyed, so that the processor closes with the
    // interface it was built with.
    context.mainInterface = original;
}

TEST_F (ProcessorTest, TheRealInterfaceKeepsHostStateBytes)
{
    ZephrinPluginAudioProcessor p (Bundle::instrument);

    const char bytes[] = { 9, 8, 0, 7 };
    p.setStateInformation (bytes, 4);

    // No recording interface is swapped in here. The real one is expected to hold the four bytes
    // as pending state.
    EXPECT_EQ (p.getZephrinObjects()->mainInterface->getPendingState(), juce::MemoryBlock (bytes, 4));
}

TEST_F (ProcessorTest, WithTheEngineDownTheHostGetsBackTheBlockItGave)
{
    ZephrinPluginAudioProcessor p (Bundle::instrument);
    // The rest of the test relies on the engine being down, so it stops here if a runtime was
    // found.
    ASSERT_FALSE (JavaEngine::GetOrCreate().IsEngineOK()) << "no runtime is installed for unit tests";

    juce::MemoryBlock empty;
    p.getStateInformation (empty);
    EXPECT_EQ (empty.getSize(), 0u) << "nothing given, nothing to hand back";

    const char bytes[] = { 9, 8, 0, 7, 6 };
    p.setStateInformation (bytes, 5);

    // A project saved while the engine is down must not lose the patch it held.
    juce::MemoryBlock block;
    p.getStateInformation (block);
    EXPECT_EQ (block, juce::MemoryBlock (bytes, 5));
}

TEST_F (ProcessorTest, TheEditorOpensAtTheSizeAndScrollPositionTheInterfaceKeeps)
{
    ZephrinPluginAudioProcessor p (Bundle::instrument);
    auto* ui = p.getZephrinObjects()->mainInterface;
    ASSERT_NE (ui, nullptr);
    // These values are set before the editor exists, because creating it is what should read them.
    ui->windowWidth = 900;
    ui->windowHeight = 640;
    ui->savedViewPosition = { 0, 40 };

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 640);
    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 900, 640));

    if (auto* view = ui->GetCabinetMgrViewport())
        EXPECT_EQ (view->getViewPositionY(), juce::jmin (40, juce::jmax (0, view->getViewedComponent()->getHeight() - view->getViewHeight())));

    // Resized by the user, the editor's size is the one the host state keeps next.
    editor->setSize (1000, 700);
    EXPECT_EQ (ui->windowWidth, 1000);
    EXPECT_EQ (ui->windowHeight, 700);
    // JUCE requires an editor to be deleted before its processor.
    editor.reset();
}

TEST_F (ProcessorTest, EachInstanceHasItsOwnContext)
{
    // Counts are compared with this starting value, so the test does not depend on the counter
    // being 0.
    const auto before = ZephrinObjects::instanceCount;

    auto a = std::make_unique<ZephrinPluginAudioProcessor> (Bundle::instrument);
    auto b = std::make_unique<ZephrinPluginAudioProcessor> (Bundle::instrument);
    auto* ca = a->getZephrinObjects();
    auto* cb = b->getZephrinObjects();

    EXPECT_EQ (ZephrinObjects::instanceCount, before + 2);
    ASSERT_NE (ca, cb);
    EXPECT_EQ (ca->processor, a.get());
    EXPECT_EQ (cb->processor, b.get());
    EXPECT_NE (ca->exitThread, cb->exitThread);
    EXPECT_NE (ca->commonInterface, cb->commonInterface);
    EXPECT_NE (ca->mainInterface, nullptr);
    // Neither of these exists without a Java side.
    EXPECT_EQ (ca->glImageRegistry, nullptr);
    EXPECT_EQ (ca->javaZephrinObjects, nullptr);
    // The exit thread exists from the start but must be neither running nor told to exit while the
    // instance is in use.
    EXPECT_FALSE (ca->exitThread->isThreadRunning());
    EXPECT_FALSE (ca->exitThread->threadShouldExit());
    EXPECT_EQ (ca->exitThread->getThreadName(), "Exit Thread");

    // Remembered so that closing the first instance can be shown to leave the second one's
    // interface untouched. From the reset on, ca must not be read, since its owner is gone.
    auto* survivor = cb->mainInterface;
    a.reset();

    EXPECT_EQ (ZephrinObjects::instanceCount, before + 1);
    EXPECT_EQ (b->getZephrinObjects(), cb);
    EXPECT_EQ (cb->mainInterface, survivor);

    b.reset();
    EXPECT_EQ (ZephrinObjects::instanceCount, before);
}

TEST_F (ProcessorTest, LaunchLinesDependOnTheBundle)
{
    {
        // The logger has to exist before the processor, because these lines are written during
        // construction. The enclosing block ends the first capture before the effect's begins.
        CapturingLogger log;
        ZephrinPluginAudioProcessor p (Bundle::instrument);
        const auto lines = log.lines();

        // Stops here when lines are lacking, since indices 0 to 4 are read next.
        ASSERT_GE (lines.size(), 5) << lines.joinIntoString ("\n");
        EXPECT_EQ (lines[0], "Zephrin Zaviviv Synthesizer Launching...");
        EXPECT_EQ (lines[1], "Instance type = Undefined");
        EXPECT_EQ (lines[2], "Host = Unknown");
        EXPECT_TRUE (lines[3].startsWith ("Host Path = /"));
        EXPECT_EQ (lines[4], "Executable Path = " + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    }
    {
        CapturingLogger log;
        ZephrinPluginAudioProcessor p (Bundle::effect);
        const auto lines = log.lines();

        ASSERT_GE (lines.size(), 1);
        EXPECT_EQ (lines[0], "Zephrin Zaviviv FX Launching...");
        EXPECT_FALSE (lines.contains ("Zephrin Zaviviv Synthesizer Launching..."));
        EXPECT_EQ (lines.indexOf ("Host = Unknown"), -1) << "the effect writes one launch line";
    }
}

TEST_F (ProcessorTest, AMissingJavaRuntimeIsShownInEveryInstanceAndTheInstanceIsBuilt)
{
    // The temporary common root holds no Java runtime.
    for (int i = 0; i < 2; ++i)
    {
        ZephrinPluginAudioProcessor p (Bundle::instrument);
        ASSERT_NE (JavaEngine::mEngine, nullptr);
        EXPECT_FALSE (JavaEngine::mEngine->IsEngineOK());
        EXPECT_EQ ((int) JavaEngine::mEngine->GetErrorCode(), 1);

        auto* mainInterface = p.getZephrinObjects()->mainInterface;
        ASSERT_NE (mainInterface, nullptr);
        auto& box = *mainInterface->messageDialog;
        ASSERT_TRUE (box.isOpen());
        EXPECT_EQ (box.getFrame()->getDialogId(), "JVMError");
        EXPECT_EQ (box.getIconType(), SafeMsgDialog::InfoIcon);
        EXPECT_NE (box.getButton (SafeMsgDialog::OKButton), nullptr);
        EXPECT_EQ (box.getButton (SafeMsgDialog::YesButton), nullptr) << "no question";
        EXPECT_EQ (box.getFrame()->getTitle(), "Module Host Failed To Open");
        EXPECT_EQ (box.getMessage(),
                   "The Module Host failed to open.  Please restart Zephrin.  If this error persists, please reinstall Zephrin.");
        EXPECT_EQ (p.getZephrinObjects()->javaZephrinObjects, nullptr);
    }

    EXPECT_EQ (JavaEngine::mEngine, nullptr) << "the last instance deletes the engine";
}

TEST_F (ProcessorTest, AnInstanceWithoutAJavaTwinClosesAtOnce)
{
    auto p = std::make_unique<ZephrinPluginAudioProcessor> (Bundle::effect);

    // Created after the processor, so the capture leaves out construction and holds what closing
    // writes.
    CapturingLogger log;
    p.reset();

    const auto lines = log.lines();
    const auto start = lines.indexOf ("Shutting down timers.");
    ASSERT_GE (start, 0) << lines.joinIntoString ("\n");
    ASSERT_GT (lines.size(), start + 1);
    // Being the very next line shows that nothing was logged between start and completion, so
    // there was no wait.
    EXPECT_EQ (lines[start + 1], "Timer shutdown complete.");
    EXPECT_FALSE (lines.contains ("Waiting for timers to complete.."));
}

TEST_F (ProcessorTest, ClosingSetsTheExitFlagBeforeTakingTheInstanceApart)
{
    auto p = std::make_unique<ZephrinPluginAudioProcessor> (Bundle::instrument);

    // JUCE calls this from the component's destructor, which makes it a probe into the middle of
    // the teardown. The flag starts as false, so the test also fails if the callback never comes.
    struct FlagWatcher : public juce::ComponentListener
    {
        ExitThread* thread = nullptr;
        bool sawFlag = false;
        void componentBeingDeleted (juce::Component&) override  { sawFlag = thread->threadShouldExit(); }
    } watcher;

    auto& context = *p->getZephrinObjects();
    watcher.thread = context.exitThread;
    context.mainInterface->addComponentListener (&watcher);

    // Resetting here, while the watcher is still in scope, keeps the listener alive until the
    // component has gone.
    p.reset();
    EXPECT_TRUE (watcher.sawFlag);
}

TEST_F (ProcessorTest, PartsGoInterfaceFirstWhileTheLaterPartsAreStillListed)
{
    auto p = std::make_unique<ZephrinPluginAudioProcessor> (Bundle::instrument);

    /** Notes, as each watched part goes, which parts the context still lists. */
    struct Recorder : public juce::ComponentListener
    {
        void componentBeingDeleted (juce::Component& part) override
        {
            // The context is read during the teardown itself, so it has to outlive both watched
            // parts.
            juce::StringArray listed;
            if (context->mainInterface != nullptr)  listed.add ("interface");
            if (context->cabinetMgr != nullptr)     listed.add ("rack");
            if (context->presetManager != nullptr)  listed.add ("presets");
            if (context->soundManager != nullptr)   listed.add ("sounds");
            if (context->exitThread != nullptr)     listed.add ("exit thread");
            if (context->commonInterface != nullptr) listed.add ("common");

            // Parts are told apart by address, which still works while a component is inside its
            // destructor.
            seen.add ((&part == rack ? "rack: " : "interface: ") + listed.joinIntoString (", "));
        }

        ZephrinObjects* context = nullptr;
        juce::Component* rack = nullptr;
        juce::StringArray seen;
    } recorder;

    auto& context = *p->getZephrinObjects();
    // The recorder needs its pointers before it is attached, since the callback uses the context
    // without a null check.
    recorder.context = &context;
    recorder.rack = context.cabinetMgr;
    context.mainInterface->addComponentListener (&recorder);
    context.cabinetMgr->addComponentListener (&recorder);

    p.reset();

    // The interface's pointer is already cleared when the interface is deleted, whereas the rack
    // is still listed during its own deletion. After that only the recorder's text is used,
    // because the context is gone.
    EXPECT_EQ (recorder.seen.joinIntoString ("\n"),
               "interface: rack, presets, sounds, exit thread, common\n"
               "rack: rack, presets, sounds, exit thread, common");
}

TEST_F (ProcessorTest, TheLastInstanceOfABundleTakesTheCachesWithIt)
{
    auto a = std::make_unique<ZephrinPluginAudioProcessor> (Bundle::instrument);
    auto b = std::make_unique<ZephrinPluginAudioProcessor> (Bundle::instrument);

    // Called so that the resource manager exists; its result does not matter. The drawing below
    // does the same for the SVG cache.
    ResourceManager::FindResource (juce::Uuid(), false);
    const char svg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\"/></svg>";
    // The size leaves out the string's closing zero.
    auto* drawing = SVNCache::getFromMemory (svg, (int) sizeof (svg) - 1);
    ASSERT_NE (drawing, nullptr);
    ASSERT_NE (ResourceManager::rezMgrPtr, nullptr);
    ASSERT_NE (SVNCache::svnc, nullptr);

    a.reset();
    EXPECT_NE (ResourceManager::rezMgrPtr, nullptr) << "another instance still uses them";
    EXPECT_NE (SVNCache::svnc, nullptr);

    b.reset();
    EXPECT_EQ (ResourceManager::rezMgrPtr, nullptr);
    EXPECT_EQ (SVNCache::svnc, nullptr);
}

TEST (AudioPath, InternalBlockLengthsCarryTheirRoundingSurplus)
{
    struct Case { double hostRate; int blockSize; std::vector<int> lengths; };

    // At 44100, 512 host samples are 557.28 internal ones. Rounding up gives 558 with a surplus of
    // 0.72, which comes off the next block: 557.28 - 0.72 = 556.56 becomes 557 with 0.44 left
    // over. The third leaves 0.16, so the fourth needs 557.12 and is 558 again. At 96000 the ratio
    // is exactly one half, so every block is 256 and nothing is carried.
    const Case cases[] =
    {
        { 44100.0, 512, { 558, 557, 557, 558, 557, 557, 557, 558 } },
        { 96000.0, 512, { 256, 256, 256, 256 } },
    };

    for (const auto& c : cases)
    {
        // The carry belongs to one stream of blocks. It starts at zero for each case and is
        // updated by every call.
        double carry = 0.0;
        std::vector<int> lengths;

        for (size_t i = 0; i < c.lengths.size(); ++i)
            lengths.push_back (ZephrinPluginAudioProcessor::internalBlockLength (c.blockSize, 48000.0 / c.hostRate, carry));

        EXPECT_EQ (lengths, c.lengths) << c.hostRate;

        if (c.hostRate == 96000.0)
            EXPECT_EQ (carry, 0.0);
    }

    // Over many blocks the lengths average exactly to the rate ratio.
    double carry = 0.0;
    long total = 0;
    for (int i = 0; i < 44100; ++i)
        total += ZephrinPluginAudioProcessor::internalBlockLength (512, 48000.0 / 44100.0, carry);
    // The rates cancel out to 512 * 48000 = 24576000. Without the carry, rounding up would add
    // about 0.72 per block, or some 31800 over this run; with it, the total stays within one
    // sample.
    EXPECT_NEAR ((double) total, 44100.0 * 512.0 * 48000.0 / 44100.0, 1.0);
}

TEST (AudioPath, PlayStartWaitsForTheNextBarLine)
{
    struct Case { const char* what; double ppq, barStart, tempo; int numerator, denominator, delay; };

    // Delays are in samples at 48000 per second. In the first row the next bar is at 8, three
    // beats away; at 120 beats per minute that is 1.5 s, or 72000. In the 3/4 row the host gives
    // no useful bar start, so bars are counted from 0: 9.5 lies in the bar from 9 to 12, and 2.5
    // beats are 1.25 s, or 60000. An incomplete time signature gives no delay.
    const Case cases[] =
    {
        { "a beat into a 4/4 bar at 120",   5.0,  4.0, 120.0, 4, 4, 72000 },
        { "within a tenth of the bar start", 4.05, 4.0, 120.0, 4, 4, 0 },
        { "bar start computed in 3/4",      9.5,  0.0, 120.0, 3, 4, 60000 },
        { "exactly on a bar line",          8.0,  8.0, 90.0,  4, 4, 0 },
        { "no time signature",              5.0,  4.0, 120.0, 0, 4, 0 },
        { "a denominator of zero",          5.0,  4.0, 120.0, 4, 0, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ZephrinPluginAudioProcessor::startDelay (c.ppq, c.barStart, c.tempo, c.numerator, c.denominator), c.delay) << c.what;
}

TEST_F (ProcessorTest, WithoutAJavaPanelTheHostsAudioPassesAndItsMidiIsNotEchoed)
{
    ZephrinPluginAudioProcessor p (Bundle::instrument);
    ASSERT_NE (p.getZephrinObjects()->cabinetMgr, nullptr);

    // 48000 equals the internal rate and 44100 does not, yet the passed audio must be bit-exact at
    // both.
    for (const double rate : { 48000.0, 44100.0 })
    {
        p.prepareToPlay (rate, 512);

        juce::AudioBuffer<float> buffer (8, 512);
        // The two stereo inputs fill channels 0 to 3 with 0.25, 0.5, 0.75 and 1.0. The other four
        // hold 9.0, standing for whatever a host leaves in output channels that have no input.
        for (int channel = 0; channel < 8; ++channel)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (channel, i, channel < 4 ? 0.25f * (float) (channel + 1) : 9.0f);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);

        p.processBlock (buffer, midi);

        EXPECT_EQ (buffer.getSample (0, 100), 0.25f) << rate;
        EXPECT_EQ (buffer.getSample (3, 100), 1.0f) << rate;
        EXPECT_EQ (buffer.getSample (4, 100), 0.0f) << "outputs without an input are cleared, " << rate;
        EXPECT_EQ (midi.getNumEvents(), 0) << "input MIDI is not output, " << rate;
    }
}

TEST_F (ProcessorTest, EveryInstanceOffersTheHost128Parameters)
{
    ZephrinPluginAudioProcessor p (Bundle::instrument);
    const auto& parameters = p.getParameters();

    ASSERT_EQ (parameters.size(), 128);
    // Names shown to the host count from 1, while the list counts from 0.
    EXPECT_EQ (parameters[0]->getName (100), "1");
    EXPECT_EQ (parameters[127]->getName (100), "128");
    EXPECT_EQ (parameters[6]->getDefaultValue(), 0.5f);
}

TEST_F (ProcessorTest, ParameterIdsAreDistinctAndVst3KeepsTheIndexText)
{
    struct Case { const char* what; juce::AudioProcessor::WrapperType wrapper; const char* first; const char* last; };

    const Case cases[] =
    {
        { "VST3",       juce::AudioProcessor::wrapperType_VST3,       "0",          "127" },
        { "LV2",        juce::AudioProcessor::wrapperType_LV2,        "parameter1", "parameter128" },
        { "Standalone", juce::AudioProcessor::wrapperType_Standalone, "parameter1", "parameter128" },
        { "Undefined",  juce::AudioProcessor::wrapperType_Undefined,  "parameter1", "parameter128" },
    };

    for (const auto& c : cases)
    {
        // A set drops duplicates, so a size of 128 proves that no two ids are equal.
        std::set<juce::String> ids;

        for (int i = 0; i < 128; ++i)
            ids.insert (AutoParameter (i, c.wrapper).getParameterID());

        EXPECT_EQ (ids.size(), 128u) << c.what;
        // VST3 ids are the bare index from 0, whereas the other wrappers use the word parameter
        // with a number from 1. Hosts find saved automation by these ids, so changing either form
        // would disconnect existing projects.
        EXPECT_EQ (AutoParameter (0, c.wrapper).getParameterID(), c.first) << c.what;
        EXPECT_EQ (AutoParameter (127, c.wrapper).getParameterID(), c.last) << c.what;
        EXPECT_EQ (AutoParameter (41, c.wrapper).getName (100), "42") << c.what;
    }

    // A processor created directly, outside a plugin wrapper, has the undefined wrapper type, so
    // its parameter at index 9 takes the worded form.
    ZephrinPluginAudioProcessor p (Bundle::effect);
    auto* adopted = dynamic_cast<juce::AudioProcessorParameterWithID*> (p.getParameters()[9]);
    ASSERT_NE (adopted, nullptr);
    EXPECT_EQ (adopted->getParameterID(), "parameter10");
}

/*
 * Runs one plug-in instance: it builds the instance's parts around a Java engine shared by the
 * process, feeds host audio blocks to the rack's IO module, and takes everything down again. The
 * rack mixes at 48 kHz; at any other host rate a block goes through scratch arrays and resamplers
 * in both directions, with a running carry that settles the internal block length. prepareToPlay
 * has to come before the first block, because it sets the rates and sizes the storage. In each
 * block transport changes reach Java before the mix, and preview sounds are added after it.
 * Teardown stops the Java timers first, then removes the parts under the message thread's
 * protection.
 */
#include "core/PluginProcessor.h"

#include <xmmintrin.h>

#include <atomic>
#include <cmath>
#include <memory>

#include "core/BlockPathWarmUp.h"
#include "core/ChildProcessGuard.h"
#include "core/ExitThread.h"
#include "core/ZephrinConstants.h"
#include "core/InstanceParts.h"
#include "core/StandaloneSeam.h"
#include "media/ZephSoundManager.h"
#include "performance/ControlMappingManager.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgr.h"
#include "routing/IOModule.h"
#include "core/JavaEngine.h"
#include "core/PluginEditor.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/SVNCache.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include "ZephrinVersion.h"

namespace
{
const char* const interfaceVersion = ZEPHRIN_VERSION_STRING;
// The rate at which the IO module mixes. startDelay uses the same rate as 48 samples per
// millisecond.
constexpr double internalRate = 48000.0;
// As much MIDI as hosts commonly make room for in a block.
constexpr size_t midiBytesBeforeGrowing = 2048;

// With no buses the result is a disabled set, which is neither mono nor stereo, so
// isBusesLayoutSupported turns such an output layout down.
juce::AudioChannelSet mainSet (const juce::Array<juce::AudioChannelSet>& buses)
{
    return buses.isEmpty() ? juce::AudioChannelSet() : buses.getReference (0);
}
}

// Two stereo inputs and four stereo outputs make 4 and 8 channels, which is where the 4 + 8
// resamplers and the eight channel pointers of a block come from.
ZephrinPluginAudioProcessor::BusesProperties ZephrinPluginAudioProcessor::getBusesProperties()
{
    return BusesProperties()
        .withInput ("Input 1", juce::AudioChannelSet::stereo(), true)
        .withInput ("Input 2", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output 1", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output 2", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output 3", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output 4", juce::AudioChannelSet::stereo(), true);
}

ZephrinPluginAudioProcessor::ZephrinPluginAudioProcessor (Bundle bundle)
    : juce::AudioProcessor (getBusesProperties()),
      mBundle (bundle)
{
    // The first user of JUCE's desktop in an instance makes it, so its display probes start no
    // child process.
    ChildProcessGuard::makeDesktop();

    // The callback captures this, so the parts must not outlive the processor; takeApart resets
    // them from the destructor.
    mParts = std::make_unique<InstanceParts> ([this] (ZephrinObjects& objects) { destroyJavaTwin (objects); });
    auto* context = &mParts->getObjects();
    mZephrinObjects = context;
    // Paired with the decrement in takeApart, where reaching zero deletes the process-wide
    // services.
    ++ZephrinObjects::instanceCount;

    // Loads the settings file on first use and may start file logging before the launch lines.
    ZephrinPrefs::addInstanceReference();

    logLaunch();

    context->processor = this;

    // The first instance of the bundle starts the Java side on this thread; a failed engine
    // stays in place and the instance is built all the same.
    const bool engineOK = JavaEngine::GetOrCreate().IsEngineOK();
    // Read here but shown only near the end, when the interface that carries the message box
    // exists.
    const int errorCode = (int) JavaEngine::GetOrCreate().GetErrorCode();

    // A standalone program hands its device manager and arguments to the instance it hosts.
    if (wrapperType == wrapperType_Standalone)
        mParts->createParts (interfaceVersion, StandaloneSeam::deviceManager, StandaloneSeam::commandLine);
    else
        mParts->createParts (interfaceVersion);

    if (auto* presets = context->presetManager)
    {
        presets->savePresetType = mBundle == Bundle::effect ? TPresetType::effect : TPresetType::instrument;

        // Only the button's state changes; its listeners are not told.
        if (mBundle == Bundle::effect)
            presets->dropList.header.fxButton.setToggleState (true, juce::dontSendNotification);
    }

    // These are the values passTransport compares with, so a host that starts at 120 BPM in 4/4
    // causes no tempo or time-signature call.
    mWasPlaying = false;
    mLastTempo = 120.0;
    mFractionCarry = 0.0;
    mLastTimeSigNumerator = 4;
    mLastTimeSigDenominator = 4;

    // Host parameter i is pool index i; the processor owns them from here on.
    if (context->mainInterface != nullptr)
    {
        if (auto* rack = context->mainInterface->GetCabinetMgr())
        {
            if (auto* mappings = rack->controlMappingManager.get())
            {
                mappings->processor = this;

                // Host and pool indices agree only as long as no earlier entry is null, since a
                // null entry is skipped and takes no host index.
                for (auto& parameter : mappings->autoParameters)
                    if (auto* p = parameter.get())
                        addParameter (p);
            }
        }
    }

    if (! engineOK && context->mainInterface != nullptr)
    {
        showEngineError (errorCode);
        return;
    }

    auto* prefs = ZephrinPrefs::get();
    const int threads = ZephrinInterface::mixingThreadsFor (prefs->settings.bUseMultipleThreadsForMixingV2,
                                                            prefs->settings.numThreadsForMixingV2);
    JavaEngine::GetOrCreate().SetNumberOfMixingThreads (context, threads);
}

// Needs the main interface, which the constructor checks before calling. Only the listed codes
// open a box; any other, such as 3 or 4, returns silently.
void ZephrinPluginAudioProcessor::showEngineError (int errorCode)
{
    const juce::String tail ("  Please restart Zephrin.  If this error persists, please reinstall Zephrin.");
    juce::String title, message;

    switch (errorCode)
    {
        case 1:  title = "Module Host Failed To Open";         message = "The Module Host failed to open." + tail; break;
        case 2:  title = "Module Host Failed To Initialize";   message = "The Module Host failed to initialize." + tail; break;
        case 5:  title = "Common Interface Failed To Open";    message = "The Common Interface failed to open." + tail; break;
        case 6:  title = "Common Interface Version Incorrect";
                 message = "The Common Interface version does not match the current version (" + juce::String (interfaceVersion)
                           + ").  Please reinstall Zephrin.";
                 break;
        default: return;
    }

    mZephrinObjects->mainInterface->DoMsgBox ("JVMError", title, message, SafeMsgDialog::InfoIcon, false, {});
}

// One pointer for all instances, null unless set; takeApart calls it before anything is removed.
ZephrinPluginAudioProcessor::TeardownObserver* ZephrinPluginAudioProcessor::teardownObserver = nullptr;

// Works in two stages: first the Java side is brought to rest on the calling thread, then
// takeApart runs exactly once, either here or on the message thread.
ZephrinPluginAudioProcessor::~ZephrinPluginAudioProcessor()
{
    if (auto* context = mZephrinObjects)
    {
        if (auto* exitThread = context->exitThread)
            exitThread->signalThreadShouldExit();

        // Nothing on the Java side may still work for the instance once its parts go.
        auto& engine = JavaEngine::GetOrCreate();
        JavaEngine::Log ("Shutting down timers.");
        engine.InitiateTimersShutdown (context);

        // Bounded wait: up to 100 sleeps of 50 ms, about 5 seconds, after which the teardown goes
        // on even if timers are still running.
        for (int waits = 0;; ++waits)
        {
            if (engine.AreTimersCompleted (context))
            {
                JavaEngine::Log ("Timer shutdown complete.");
                break;
            }

            if (waits == 100)
            {
                JavaEngine::Log ("Aborting timer shutdown.");
                break;
            }

            JavaEngine::Log ("Waiting for timers to complete..");
            juce::Thread::sleep (50);
        }

        // File logging ends before the last instance of the bundle is taken apart.
        if (ZephrinObjects::instanceCount == 1)
            ZephrinPrefs::get()->EnableLogging (false, false);
    }

    // Components may only go on the message thread. A host may close an instance on a thread
    // of its own while that thread runs, so the work is handed over, with a bounded wait in
    // case it never answers.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // True on the message thread too.
    if (messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager())
    {
        // This thread holds the message manager's lock, or there is no manager to hand the work
        // to, so it is done in place.
        takeApart();
        return;
    }

    // Held by a shared pointer because the destructor can return while the message is still
    // queued. The claimed flag decides which thread takes the instance apart; a late message finds
    // it set and does not touch the processor, which may be gone by then.
    struct Handover
    {
        std::atomic<bool> claimed { false };
        juce::WaitableEvent done;
    };

    auto handover = std::make_shared<Handover>();

    const bool posted = juce::MessageManager::callAsync ([this, handover]
    {
        if (! handover->claimed.exchange (true))
            takeApart();

        handover->done.signal();
    });

    // A wait that ends with the signal means that the message thread has finished takeApart.
    if (posted && handover->done.wait (messageThreadTeardownWaitMs))
        return;

    // Reached when the post failed or the wait ran out. If the flag was still clear, this thread
    // does the work. If it was set, the message thread is in the middle of takeApart, and
    // returning would destroy members it still uses, so the wait has no limit.
    if (! handover->claimed.exchange (true))
        takeApart();
    else
        handover->done.wait (-1);
}

// The parts go first, then the settings reference, then the shared services, because the parts
// still use the services while they are torn down.
void ZephrinPluginAudioProcessor::takeApart()
{
    // The observer learns whether this is the message thread itself; a thread that merely holds
    // its lock reports false.
    if (auto* observer = teardownObserver)
        observer->partsTakenApart (juce::MessageManager::existsAndIsCurrentThread());

    if (mZephrinObjects != nullptr)
    {
        // mZephrinObjects only points at what mParts provides, so it is not kept past the reset.
        mParts.reset();
        mZephrinObjects = nullptr;
    }

    ZephrinPrefs::releaseInstanceReference();

    // The last instance of the bundle takes the bundle's process-wide services with it.
    if (--ZephrinObjects::instanceCount == 0)
    {
        ResourceManager::deleteInstance();
        ZephrinWeb::deleteInstance();
        // Must come after the parts have gone: destroyJavaTwin, which they were given as a
        // callback, calls into the engine.
        JavaEngine::deleteInstance();
        // Its images hand their drawings back to the SVG cache, so it goes first.
        ZephrinLookAndFeel::deleteInstance();
        SVNCache::deleteInstance();
    }
}

// Detaches the native objects from their Java counterpart: the engine forgets the context, Java's
// destroy runs, and the global reference is released. If there is no virtual machine or no
// environment for this thread, only the pointer is cleared.
void ZephrinPluginAudioProcessor::destroyJavaTwin (ZephrinObjects& context)
{
    // Natives that still name the context get the empty result from here on.
    JavaEngine::ForgetZephrinObjects (&context);

    // Null when no twin was made or when it has been released already, so a second call stops
    // here.
    if (context.javaZephrinObjects == nullptr)
        return;

    auto* engine = &JavaEngine::GetOrCreate();

    if (engine->GetJavaVM() != nullptr)
    {
        if (auto* env = engine->GetJNIEnv())
        {
            JavaCalls::ZephrinObjectsCalls calls;
            JavaCallIds::lookUp (env, JavaCallIds::findClass (env, JavaCalls::ZephrinObjectsCalls::className).get(), calls);
            engine->Call (context.javaZephrinObjects, calls.destroy);

            // Comes after the destroy call, which still needs the reference. Until it is deleted,
            // the Java object cannot be garbage collected.
            env->DeleteGlobalRef (context.javaZephrinObjects);
        }
    }

    context.javaZephrinObjects = nullptr;
}

void ZephrinPluginAudioProcessor::logLaunch()
{
    // The effect bundle logs this one line; wrapper type, host and paths are logged for the
    // instrument only.
    if (mBundle == Bundle::effect)
    {
        juce::Logger::writeToLog ("Zephrin Zaviviv FX Launching...");
        return;
    }

    juce::Logger::writeToLog ("Zephrin Zaviviv Synthesizer Launching...");
    juce::Logger::writeToLog ("Instance type = " + juce::String (getWrapperTypeDescription (wrapperType)));

    const juce::PluginHostType host;
    const juce::String hostName (host.getHostDescription());
    juce::Logger::writeToLog ("Host = " + (host.type == juce::PluginHostType::UnknownHost ? juce::String ("Unknown") : hostName));
    juce::Logger::writeToLog ("Host Path = " + juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName());
    juce::Logger::writeToLog ("Executable Path = " + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
}

const juce::String ZephrinPluginAudioProcessor::getName() const
{
    return mBundle == Bundle::effect ? "Zephrin Zaviviv FX" : "Zephrin Zaviviv";
}

// Resets everything that depends on the rate or block size. The order matters at the end:
// prepareBlockPath reads the channel map, mSampleRate and mRateRatio set here.
void ZephrinPluginAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    mChannelMap.update (getBusesLayout());
    mChannelMap.prepare (maximumExpectedSamplesPerBlock);
    mSampleRate = sampleRate;
    // Internal samples per host sample: 0.5 at 96 kHz, about 1.088 at 44.1 kHz.
    mRateRatio = internalRate / sampleRate;

    // Converters 0 to 3 carry the inputs from host rate to 48 kHz. Their ratio is source rate over
    // target rate, so 44.1 kHz gives 0.91875.
    for (int i = 0; i < 4; ++i)
        mResamplers[(size_t) i].Reset (sampleRate / internalRate);

    // Converters 4 to 11 carry the eight outputs back, with the inverse ratio.
    for (int i = 4; i < 12; ++i)
        mResamplers[(size_t) i].Reset (internalRate / sampleRate);

    // The groups get the same ratios as the single converters, since either set may do the
    // conversion.
    mInputGroup.Reset (sampleRate / internalRate);
    mOutputGroup.Reset (internalRate / sampleRate);

    // The converters' storage is mapped here rather than when the instance is made: hosts make
    // many instances that never play (a plug-in scan), and the audio thread must not fault it in.
    for (auto& converter : mResamplers)
        converter.MapStorage();

    mInputGroup.MapStorage();
    mOutputGroup.MapStorage();

    // Each preparation starts with the groups again; a switch to single converters in
    // mixAtInternalRate lasts until the next one.
    mPerChannel = false;

    // The carry belongs to the old rate and to converters that have just been reset, so it starts
    // again with them.
    mFractionCarry = 0.0;

    if (auto* sounds = mZephrinObjects != nullptr ? mZephrinObjects->soundManager : nullptr)
        sounds->prepareToPlay (maximumExpectedSamplesPerBlock, sampleRate);

    prepareBlockPath (maximumExpectedSamplesPerBlock);
}

void ZephrinPluginAudioProcessor::prepareBlockPath (int maximumBlock)
{
    const bool converting = mSampleRate != internalRate;
    // The longest internal block: 512 samples at 44.1 kHz give 557.28, so 558. internalBlockLength
    // returns this rounded-up length or one less, so blocks within the announced maximum fit.
    const int longest48 = converting ? (int) std::ceil (maximumBlock * mRateRatio) : maximumBlock;

    if (converting)
    {
        growScratch (longest48);
        // The first block with MIDI would otherwise grow it on the audio thread.
        mMidi48.ensureSize (midiBytesBeforeGrowing);
    }

    auto* io = mZephrinObjects != nullptr && mZephrinObjects->cabinetMgr != nullptr
                   ? mZephrinObjects->cabinetMgr->ioModule.get() : nullptr;

    if (io == nullptr)
        return;

    // Channel 2 reaches the panel from the scratch arrays, or from the host when it gives more
    // than two channels.
    const int hostChannels = mChannelMap.isDirect() ? juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels())
                                                    : HostChannelMap::outputRoles;
    io->PrepareExchange (longest48, converting || hostChannels > 2);
    // Runs last, when the scratch arrays and the exchange already have room for the longest block.
    BlockPathWarmUp::run (*io, longest48);
}

// Growing discards the old contents, so it has to happen before convertInputs fills the arrays.
// After a preparation at the same rate it returns at once for blocks within the announced maximum;
// a longer block allocates on the audio thread.
void ZephrinPluginAudioProcessor::growScratch (int count48)
{
    if (count48 <= mScratchSize)
        return;

    // Grows only for a block longer than any before. Zeroed, since outputs 3 and 4 are read
    // back even when no patch wrote them.
    for (auto& scratch : mScratch)
        scratch.calloc ((size_t) count48 + 1);

    // Records the usable length, without the one spare sample allocated above: 558 here means 559
    // floats per array.
    mScratchSize = count48;
}

// Only the sound manager is released; scratch arrays and converters stay as they are until the
// next prepareToPlay.
void ZephrinPluginAudioProcessor::releaseResources()
{
    if (auto* sounds = mZephrinObjects != nullptr ? mZephrinObjects->soundManager : nullptr)
        sounds->releaseResources();
}

// Gives the number of 48 kHz samples for a host block. It rounds up and collects the excess in the
// carry, then drops one sample when the excess reaches a whole one, so the total never drifts a
// full sample from the exact length. Blocks of 512 at 44.1 kHz give 558, 557, 557, 558.
int ZephrinPluginAudioProcessor::internalBlockLength (int numSamples, double rateRatio, double& fractionCarry) noexcept
{
    const double exact = numSamples * rateRatio;
    const double up = std::ceil (exact);

    // A whole product adds nothing to the carry: 480 samples at 96 kHz are exactly 240.
    if (up > exact)
        fractionCarry += up - exact;

    int count = (int) up;

    // Each call adds less than 1 to a carry below 1, so a single step brings it back under 1. The
    // result can be 0: one-sample blocks at 96 kHz alternate between 1 and 0.
    if (fractionCarry >= 1.0)
    {
        --count;
        fractionCarry -= 1.0;
    }

    return count;
}

// Returns how many 48 kHz samples remain until the next bar, or 0 when play starts at a bar or the
// position cannot be used.
int ZephrinPluginAudioProcessor::startDelay (double ppqPosition, double ppqLastBarStart, double tempo,
                                             int numerator, int denominator) noexcept
{
    // The negated comparison also rejects a tempo that is not a number, and the denominator test
    // prevents a division by zero.
    if (numerator <= 0 || denominator <= 0 || ! (tempo > 0.0) || ! std::isfinite (ppqPosition))
        return 0;

    // Measured in quarter notes, as ppq positions are: 4/4 gives 4 and 6/8 gives 3.
    const double barLength = (4.0 / denominator) * numerator;
    double barStart = ppqLastBarStart;

    // Zero means the first bar or a host that reported no bar start, so the start is worked out
    // from the position: 9.5 in 4/4 becomes 9, two whole bars, bar start 8.
    if (barStart == 0.0)
        barStart = std::trunc (std::trunc (ppqPosition) / barLength) * barLength;

    // Within a tenth of a quarter note the start counts as on the bar. Position 9.5 in the bar
    // from 8 to 12 at 120 BPM leaves 2.5 quarters of 500 ms, which is 1250 ms or 60000 samples.
    if (ppqPosition - barStart > 0.1)
        return (int) std::trunc ((60000.0 / tempo) * ((barStart + barLength) - ppqPosition) * 48.0);

    return 0;
}

namespace
{
/** Flush-to-zero and denormals-are-zero for one block, restored on every way out. */
struct ScopedFlushToZero
{
    // In the SSE control register 0x8000 is flush-to-zero and 0x0040 is denormals-are-zero; the
    // other bits keep their saved values.
    ScopedFlushToZero() : saved (_mm_getcsr())  { _mm_setcsr (saved | 0x8040); }
    ~ScopedFlushToZero()                          { _mm_setcsr (saved); }

    const unsigned int saved;
};
}

// Audio-thread entry point. At 48 kHz the rack mixes straight into the channel pointers; at other
// rates mixAtInternalRate stands in between.
void ZephrinPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& hostBuffer, juce::MidiBuffer& midi)
{
    if (getTotalNumOutputChannels() <= 0)
        return;

    // A layout that puts the channels elsewhere in the host's buffer: the block runs on them in
    // their usual places, and they go back on every way out.
    const bool remapped = ! mChannelMap.isDirect();
    auto& buffer = remapped ? mChannelMap.gather (hostBuffer) : hostBuffer;
    // A guard rather than a call at the end, because there is an early return below.
    const juce::ScopeGuard putBack { [&] { if (remapped) mChannelMap.scatter (hostBuffer); } };

    const int numSamples = buffer.getNumSamples();
    const int numInputs = remapped ? HostChannelMap::inputRoles : getTotalNumInputChannels();
    const int numOutputs = remapped ? HostChannelMap::outputRoles : getTotalNumOutputChannels();

    auto* context = mZephrinObjects;

    mMsSinceAutomationUpdate += numSamples / internalRate * 1000.0;

    // Offline rendering updates the parameters with every block. In real time the count must reach
    // 20 ms: blocks of 512 add 10.67 each, so every second block updates.
    if (isNonRealtime() || mMsSinceAutomationUpdate >= 20.0)
    {
        if (context->cabinetMgr != nullptr && context->mainInterface != nullptr)
            if (auto* rack = context->mainInterface->GetCabinetMgr())
                if (auto* mappings = rack->controlMappingManager.get())
                    mappings->UpdateAutoParameters();

        mMsSinceAutomationUpdate = 0.0;
    }

    const ScopedFlushToZero flushToZero;

    // Output channels without a matching input are not guaranteed to arrive silent, and the mix is
    // handed all of them.
    for (int channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    std::array<float*, 8> channels {};
    // Limited by the layout, by the buffer's real channel count and by the eight slots. Slots past
    // the limit stay null, which marks an absent channel further on.
    const int available = juce::jmin (juce::jmax (numInputs, numOutputs), buffer.getNumChannels(), 8);

    for (int channel = 0; channel < available; ++channel)
        channels[(size_t) channel] = buffer.getWritePointer (channel);

    auto* io = context->cabinetMgr != nullptr ? context->cabinetMgr->ioModule.get() : nullptr;

    // Leaving here keeps the input audio and the MIDI in place, apart from the extra outputs
    // cleared above.
    if (channels[0] == nullptr || io == nullptr)
        return;

    // Comes before the mix, so that a start, stop or tempo change is known to the panel for this
    // very block.
    passTransport (*io);

    if (mSampleRate == internalRate)
        io->MixSamples (numSamples, channels[0], channels[1], channels[2], channels[3],
                        channels[4], channels[5], channels[6], channels[7], midi);
    else
        mixAtInternalRate (*io, numSamples, channels, midi);

    addPreviewSounds (buffer, numSamples);
}

// Compares the host's transport with the last known state and calls Java only for what changed,
// except for the play position, which goes out with each block.
void ZephrinPluginAudioProcessor::passTransport (IOModule& io)
{
    juce::AudioPlayHead::CurrentPositionInfo position;
    auto* head = getPlayHead();
    const auto info = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    hostPlayHead.store (info);

    {
        // Without host information the structure's defaults stand, and these say not playing, so a
        // running transport gets a stop.
        if (info.hasValue())
        {
            position.bpm = info->getBpm().orFallback (position.bpm);

            if (const auto signature = info->getTimeSignature())
            {
                position.timeSigNumerator = signature->numerator;
                position.timeSigDenominator = signature->denominator;
            }

            position.timeInSeconds = info->getTimeInSeconds().orFallback (0.0);
            position.ppqPosition = info->getPpqPosition().orFallback (0.0);
            // The fallback of 0 is what startDelay takes as a missing bar start.
            position.ppqPositionOfLastBarStart = info->getPpqPositionOfLastBarStart().orFallback (0.0);
            position.isPlaying = info->getIsPlaying();
        }
    }

    auto* engine = &JavaEngine::GetOrCreate();
    auto* panel = io.javaObject;

    // A host may report a tempo that is no number: it changes nothing.
    const bool tempoIsFinite = std::isfinite (position.bpm);
    // A tempo of 600 becomes 450. mLastTempo holds the host's raw value, so the limit applies to
    // the fallback as well.
    const double clampedTempo = juce::jlimit (1.0, 450.0, tempoIsFinite ? position.bpm : mLastTempo);

    // Only the change from stopped to playing gets here. The delay stays 0 unless the setting for
    // waiting until the next bar is on.
    if (position.isPlaying && ! mWasPlaying)
    {
        int delay = 0;

        if (ZephrinPrefs::get()->settings.bDelayPlayUntilMeasure)
            delay = startDelay (position.ppqPosition, position.ppqPositionOfLastBarStart, clampedTempo,
                                position.timeSigNumerator, position.timeSigDenominator);

        mWasPlaying = true;

        if (io.setPlayingMethod != nullptr)
            engine->Call (panel, io.setPlayingMethod, (jboolean) JNI_TRUE, (jint) delay);
    }
    else if (! position.isPlaying && mWasPlaying)
    {
        mWasPlaying = false;

        if (io.setPlayingMethod != nullptr)
            engine->Call (panel, io.setPlayingMethod, (jboolean) JNI_FALSE, (jint) 0);
    }

    if (tempoIsFinite && position.bpm != mLastTempo)
    {
        mLastTempo = position.bpm;

        // Two comparisons are needed because the raw and the limited tempo differ: a move from 500
        // to 600 BPM changes mLastTempo, but both limit to 450 and Java is not called again.
        if (clampedTempo != io.lastTempo)
        {
            if (io.setTempoMethod != nullptr)
                engine->Call (panel, io.setTempoMethod, (jdouble) clampedTempo);

            io.lastTempo = clampedTempo;
        }
    }

    // A zero or negative signature is ignored and the last valid one stays in force.
    const bool signatureIsValid = position.timeSigNumerator > 0 && position.timeSigDenominator > 0;

    if (signatureIsValid
        && (position.timeSigNumerator != mLastTimeSigNumerator || position.timeSigDenominator != mLastTimeSigDenominator))
    {
        mLastTimeSigNumerator = position.timeSigNumerator;
        mLastTimeSigDenominator = position.timeSigDenominator;

        if (io.setTimeSignatureMethod != nullptr)
            engine->Call (panel, io.setTimeSignatureMethod, (jint) mLastTimeSigNumerator, (jint) mLastTimeSigDenominator);
    }

    if (io.setPlayPositionMethod != nullptr)
        engine->Call (panel, io.setPlayPositionMethod, (jdouble) position.timeInSeconds, (jdouble) position.ppqPosition);
}

// Converts the inputs to 48 kHz, mixes in the scratch arrays, and converts audio and MIDI back.
// The MIDI positions are scaled by the same ratio as the audio.
void ZephrinPluginAudioProcessor::mixAtInternalRate (IOModule& io, int numSamples, std::array<float*, 8>& channels, juce::MidiBuffer& midi)
{
    const int count48 = internalBlockLength (numSamples, mRateRatio, mFractionCarry);

    growScratch (count48);

    // The host gives its channels from the first on.
    int liveChannels = 0;

    // Counting up to the first null is enough because the non-null channels form an unbroken run
    // from the start.
    while (liveChannels < 8 && channels[(size_t) liveChannels] != nullptr)
        ++liveChannels;

    // When a group cannot take this number of channels, both directions change to the single
    // converters together and stay there until the next prepareToPlay.
    if (! mPerChannel && ! (mInputGroup.accepts (juce::jmin (liveChannels, 4)) && mOutputGroup.accepts (liveChannels)))
    {
        std::array<MirlResamplerHQ*, 12> converters;

        for (size_t k = 0; k < 12; ++k)
            converters[k] = &mResamplers[k];

        // The input group gets converters 0 to 3 and the output group the eight from 4 on,
        // matching the indices used in convertInputs and convertOutputs.
        mInputGroup.handOver (converters.data());
        mOutputGroup.handOver (converters.data() + 4);
        mPerChannel = true;
    }

    convertInputs (channels, liveChannels, numSamples, count48);

    mMidi48.clear();

    for (const auto event : midi)
    {
        // The limit matters when the carry has shortened the block: with 511 samples at 96 kHz and
        // a count of 255, an event at 510 scales to 255 and is moved to 254, the last valid
        // position.
        const int position = juce::jmin ((int) std::trunc (event.samplePosition * mRateRatio), count48 - 1);
        mMidi48.addEvent (event.data, event.numBytes, position);
    }

    io.MixSamples (count48, mScratch[0].get(), mScratch[1].get(), mScratch[2].get(), mScratch[3].get(),
                   mScratch[4].get(), mScratch[5].get(), mScratch[6].get(), mScratch[7].get(), mMidi48);

    convertOutputs (channels, liveChannels, numSamples, count48);

    // The host's events have been copied already, so the buffer is now free for the rack's output.
    midi.clear();

    // Both bundles return the rack's MIDI output at the host rate.
    for (const auto event : mMidi48)
    {
        // The inverse scaling: an event at 300 lands on 275 at 44.1 kHz, and never past the end of
        // the host block.
        const int position = juce::jmin ((int) std::trunc (event.samplePosition / mRateRatio), numSamples - 1);
        midi.addEvent (event.data, event.numBytes, position);
    }
}

void ZephrinPluginAudioProcessor::convertInputs (const std::array<float*, 8>& channels, int liveChannels,
                                                 int numSamples, int count48)
{
    std::array<float*, 4> scratch {};

    for (size_t k = 0; k < 4; ++k)
    {
        // An absent input has to be silenced, since the same arrays carry the mix out and would
        // still hold the previous block's output.
        if (channels[k] == nullptr)
            juce::FloatVectorOperations::clear (mScratch[k].get(), count48);
        else if (mPerChannel)
            mResamplers[k].Resample (channels[k], numSamples, mScratch[k].get(), count48);
        else
            scratch[k] = mScratch[k].get();
    }

    // Null entries in the scratch list lie beyond the count passed here, because absent channels
    // come after the present ones.
    if (! mPerChannel)
        mInputGroup.Resample (channels.data(), juce::jmin (liveChannels, 4), numSamples, scratch.data(), count48);
}

// The mirror of convertInputs, with 48 kHz as the source. Outputs the host did not provide are
// mixed but not converted.
void ZephrinPluginAudioProcessor::convertOutputs (const std::array<float*, 8>& channels, int liveChannels,
                                                  int numSamples, int count48)
{
    if (mPerChannel)
    {
        for (size_t k = 0; k < 8; ++k)
            if (channels[k] != nullptr)
                mResamplers[4 + k].Resample (mScratch[k].get(), count48, channels[k], numSamples);

        return;
    }

    std::array<const float*, 8> scratch {};

    for (size_t k = 0; k < 8; ++k)
        scratch[k] = mScratch[k].get();

    mOutputGroup.Resample (scratch.data(), liveChannels, count48, channels.data(), numSamples);
}

// Adds the sound manager's audio on top of the finished mix. It works at the host rate, which
// prepareToPlay passed to the manager, so no conversion is needed.
void ZephrinPluginAudioProcessor::addPreviewSounds (juce::AudioBuffer<float>& buffer, int numSamples)
{
    auto* sounds = mZephrinObjects->soundManager;

    if (sounds == nullptr || sounds->mixInfo == nullptr || sounds->mixBuffer == nullptr
        || ! sounds->HasAdditionalSoundsToMix())
        return;

    // A block shorter than the prepared length takes only its own length, so no sound is lost.
    const int count = juce::jmin (numSamples, sounds->mixInfo->numSamples);
    sounds->getNextAudioBlock (juce::AudioSourceChannelInfo (sounds->mixBuffer.get(), 0, count));

    if (sounds->mixBuffer->getNumChannels() < 2)
        return;

    // Adds to the mix instead of replacing it, and only in the first pair; a mono buffer receives
    // just the first channel.
    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        buffer.addFrom (channel, 0, *sounds->mixBuffer, channel, 0, count);
}

double ZephrinPluginAudioProcessor::getTailLengthSeconds() const  { return 0.0; }
bool ZephrinPluginAudioProcessor::acceptsMidi() const              { return true; }
bool ZephrinPluginAudioProcessor::producesMidi() const             { return true; }

// The caller owns the editor. Each new one takes up the same interface, which stays with the
// instance.
juce::AudioProcessorEditor* ZephrinPluginAudioProcessor::createEditor()
{
    return new ZephrinPluginAudioProcessorEditor (*this);
}

bool ZephrinPluginAudioProcessor::hasEditor() const  { return true; }

// Patches are the system's own presets, not host programs. Hosts require the one program to
// have a name.
int ZephrinPluginAudioProcessor::getNumPrograms()                                   { return 1; }
int ZephrinPluginAudioProcessor::getCurrentProgram()                                { return 0; }
void ZephrinPluginAudioProcessor::setCurrentProgram (int)                           {}
const juce::String ZephrinPluginAudioProcessor::getProgramName (int)                { return HOST_PROGRAM_NAME; }
void ZephrinPluginAudioProcessor::changeProgramName (int, const juce::String&)      {}

// Appends to the host's block only after a successful save, so a failure leaves the block as it
// was.
void ZephrinPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto* context = mZephrinObjects;

    if (context == nullptr || context->cabinetMgr == nullptr || context->mainInterface == nullptr)
        return;

    juce::MemoryOutputStream stream (256);

    if (context->mainInterface->SavePluginState (&stream, "CurrentState"))
        destData.append (stream.getData(), stream.getDataSize());
}

void ZephrinPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (mZephrinObjects != nullptr && mZephrinObjects->mainInterface != nullptr)
        mZephrinObjects->mainInterface->LoadPluginState (data, sizeInBytes, true);
}

bool ZephrinPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOut = mainSet (layouts.outputBuses);

    if (mainOut != juce::AudioChannelSet::mono() && mainOut != juce::AudioChannelSet::stereo())
        return false;

    // The effect needs equal main buses: mono in with stereo out is refused, while the instrument
    // may still pass to the check below.
    if (mBundle == Bundle::effect && mainSet (layouts.inputBuses) != mainOut)
        return false;

    // Only layouts whose channels the block code can place.
    return HostChannelMap::handles (layouts);
}

// Keeps the map in step when the layout changes outside prepareToPlay, since each block asks it
// whether the channels are in their usual places.
void ZephrinPluginAudioProcessor::processorLayoutsChanged()
{
    mChannelMap.update (getBusesLayout());
}

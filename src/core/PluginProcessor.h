#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/HostChannelMap.h"
#include "core/MirlResamplerHQ.h"
#include "core/MirlResamplerHQGroup.h"
#include "media/PlayHeadCopy.h"

#include <array>

struct ZephrinObjects;
class InstanceParts;
class IOModule;

/** One plug-in instance. Both bundles run this class; the bundle is given at construction. */
class ZephrinPluginAudioProcessor : public juce::AudioProcessor
{
public:
    enum class Bundle
    {
        instrument,
        effect
    };

    explicit ZephrinPluginAudioProcessor (Bundle bundle);
    ~ZephrinPluginAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    // Audio thread.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    /** Places the block code's channels for the new layout. */
    void processorLayoutsChanged() override;

    Bundle getBundle() const noexcept                  { return mBundle; }
    ZephrinObjects* getZephrinObjects() const noexcept { return mZephrinObjects; }

    /** The length at 48000 Hz of a host block of numSamples: rounded up, with the surplus carried
        in fractionCarry and taken back once it reaches a whole sample. */
    static int internalBlockLength (int numSamples, double rateRatio, double& fractionCarry) noexcept;

    /** Samples at 48000 Hz from the play start to the next bar line; 0 within 0.1 quarter notes
        of a bar start. */
    static int startDelay (double ppqPosition, double ppqLastBarStart, double tempo,
                           int numerator, int denominator) noexcept;

    /** The bus configuration that both bundles give the host. */
    static BusesProperties getBusesProperties();

    /** Told on which thread an instance's parts and windows were taken apart. */
    struct TeardownObserver
    {
        virtual ~TeardownObserver() = default;
        virtual void partsTakenApart (bool onMessageThread) = 0;
    };

    static TeardownObserver* teardownObserver;

    /** How long a host thread closing an instance waits for the message thread to take its
        parts apart before doing it itself. */
    static constexpr int messageThreadTeardownWaitMs = 5000;

    /** The host's transport of the block being processed, for plug-ins hosted in the rack. */
    PlayHeadCopy hostPlayHead;

private:
    void logLaunch();
    void showEngineError (int errorCode);
    void destroyJavaTwin (ZephrinObjects& context);
    void takeApart();
    /** What the first blocks would otherwise pay for: the scratch arrays and the panel's exchange
        with Java, sized for the longest block. */
    void prepareBlockPath (int maximumBlock);
    void growScratch (int count48);

    // Audio thread.
    void passTransport (IOModule& io);
    // Audio thread.
    void mixAtInternalRate (IOModule& io, int numSamples, std::array<float*, 8>& channels, juce::MidiBuffer& midi);
    // Audio thread.
    void convertInputs (const std::array<float*, 8>& channels, int liveChannels, int numSamples, int count48);
    // Audio thread.
    void convertOutputs (const std::array<float*, 8>& channels, int liveChannels, int numSamples, int count48);
    // Audio thread.
    void addPreviewSounds (juce::AudioBuffer<float>& buffer, int numSamples);

    const Bundle mBundle;
    std::unique_ptr<InstanceParts> mParts;
    ZephrinObjects* mZephrinObjects = nullptr;
    double mSampleRate = 48000.0;
    int mScratchSize = 0;
    std::array<MirlResamplerHQ, 12> mResamplers;
    // The converters run as these two groups; the twelve take over only when the live channels
    // change between preparations.
    MirlResamplerHQGroup mInputGroup { 4 };
    MirlResamplerHQGroup mOutputGroup { 8 };
    bool mPerChannel = false;
    std::array<juce::HeapBlock<float>, 8> mScratch;
    double mFractionCarry = 0.0;
    double mRateRatio = 1.0;
    juce::MidiBuffer mMidi48;
    bool mWasPlaying = false;
    double mLastTempo = 120.0;
    int mLastTimeSigNumerator = 4;
    int mLastTimeSigDenominator = 4;
    double mMsSinceAutomationUpdate = 0.0;
    HostChannelMap mChannelMap;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinPluginAudioProcessor)
};

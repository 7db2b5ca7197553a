#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

struct ZephrinObjects;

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

    Bundle getBundle() const noexcept                  { return mBundle; }
    ZephrinObjects* getZephrinObjects() const noexcept { return mZephrinObjects; }

    /** The bus configuration that both bundles give the host. */
    static BusesProperties getBusesProperties();

private:
    void logLaunch();
    void showEngineError (int errorCode);
    void destroyJavaTwin (ZephrinObjects& context);

    const Bundle mBundle;
    ZephrinObjects* mZephrinObjects = nullptr;
    double mSampleRate = 48000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinPluginAudioProcessor)
};

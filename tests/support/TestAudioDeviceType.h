/*
 * Fake audio devices for a JUCE device manager: a type creates devices by name, and a device
 * stores the channels, rate and buffer size it is opened with and reports them back. No audio
 * blocks are ever delivered; a callback hears just that the device is about to start and that it
 * has stopped. The base type picks one name for both directions, while its subclass checks the
 * output and input names apart. The helper at the end registers the base type with a manager and
 * opens its default device.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** A device that moves no sound: it remembers how it was opened and started, so a device
    manager can be set up on a machine without a sound card. */
class TestAudioDevice : public juce::AudioIODevice
{
public:
    explicit TestAudioDevice (const juce::String& deviceName) : juce::AudioIODevice (deviceName, typeName()) {}

    static juce::String typeName()  { return "Zephrin Test"; }

    juce::StringArray getOutputChannelNames() override        { return { "Out 1", "Out 2", "Out 3", "Out 4" }; }
    juce::StringArray getInputChannelNames() override         { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override    { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override       { return { 256, 512 }; }
    int getDefaultBufferSize() override                       { return 512; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int bufferSize) override
    {
        inputs = ins;
        outputs = outs;
        /* A rate or buffer size of zero or less falls back to a default: opening with 0 and 0
           reports 48000 Hz and 512 samples. Positive values are taken as given, even when the
           lists above do not offer them. The empty string returned below is JUCE's sign for
           success. */
        sampleRate = rate > 0.0 ? rate : 48000.0;
        buffer = bufferSize > 0 ? bufferSize : 512;
        opened = true;
        return {};
    }

    /* Stopping first means the callback hears of the stop while isOpen() still returns true. */
    void close() override                                     { stop(); opened = false; }
    bool isOpen() override                                    { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        /* Stored before the callback is told, so isPlaying() is already true inside
           audioDeviceAboutToStart. Starting with null leaves the device not playing. */
        callback = newCallback;

        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
    }

    void stop() override
    {
        /* The pointer is cleared before the callback is told, so isPlaying() is already false by
           then and a second stop() finds null and tells no one. */
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override                                 { return callback != nullptr; }
    juce::String getLastError() override                      { return {}; }
    int getCurrentBufferSizeSamples() override                { return buffer; }
    double getCurrentSampleRate() override                    { return sampleRate; }
    int getCurrentBitDepth() override                         { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override  { return inputs; }
    int getOutputLatencyInSamples() override                  { return 0; }
    int getInputLatencyInSamples() override                   { return 0; }

private:
    juce::BigInteger inputs, outputs;
    double sampleRate = 48000.0;
    int buffer = 512;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

/** Offers two test devices, "Test Device A" and "Test Device B". */
class TestAudioDeviceType : public juce::AudioIODeviceType
{
public:
    TestAudioDeviceType() : juce::AudioIODeviceType (TestAudioDevice::typeName()) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override          { return { "Test Device A", "Test Device B" }; }
    int getDefaultDeviceIndex (bool) const override                 { return 0; }
    bool hasSeparateInputsAndOutputs() const override               { return false; }

    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        /* Matches by name, so "Test Device B" gives 1; null and a name outside the list both give
           -1. */
        return device != nullptr ? getDeviceNames (false).indexOf (device->getName()) : -1;
    }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        /* The input name counts only when the output name is empty. An unknown name gives null,
           and the caller owns the device that is made. */
        const auto name = outputName.isNotEmpty() ? outputName : inputName;
        return getDeviceNames (false).contains (name) ? new TestAudioDevice (name) : nullptr;
    }
};

/** The same devices chosen apart as inputs and outputs, as a sound server offers its clients. */
class SeparateTestAudioDeviceType : public TestAudioDeviceType
{
public:
    bool hasSeparateInputsAndOutputs() const override  { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        /* Either name may be empty, but a given one must be known: output "Test Device A" with
           input "Other" gives null here, where the base class would ignore the input. */
        for (const auto& name : { outputName, inputName })
            if (name.isNotEmpty() && ! getDeviceNames (false).contains (name))
                return nullptr;

        return new TestAudioDevice (outputName.isNotEmpty() ? outputName : inputName);
    }
};

/** A device manager that knows only the test devices and has "Test Device A" open. */
inline void setUpTestDevices (juce::AudioDeviceManager& manager)
{
    /* Added before the manager needs its list of types, because JUCE creates the platform's own
       types only when that list is empty. */
    manager.addAudioDeviceType (std::make_unique<TestAudioDeviceType>());
    manager.setCurrentAudioDeviceType (TestAudioDevice::typeName(), true);
    /* Asks for no inputs and two outputs with no saved state; the final true lets the manager take
       the default device, index 0. */
    manager.initialise (0, 2, nullptr, true);
}

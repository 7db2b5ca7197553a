#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** What each JACK device has beyond the other clients' ports. */
struct JackDevicePorts
{
    /** Channels each device has at least, whatever the other client has. */
    int minInputs = 0, minOutputs = 0;
    /** A MIDI input and output port, for a callback that is a JackMidiReceiver. */
    bool midi = false;
};

/** JACK as an audio device type, named "JACK": each client with output ports is an input
    device, each client with input ports an output device. It takes the place of JUCE's JACK type,
    whose process thread can wait on a lock when JACK cancels it, which ends the program. */
class JackAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit JackAudioDeviceType (JackDevicePorts ports = {});

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    /** Adds this type to a device manager after the types it makes itself. */
    static void AddTo (juce::AudioDeviceManager& manager, JackDevicePorts ports = {});

private:
    const JackDevicePorts ports;
    juce::StringArray inputNames, outputNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackAudioDeviceType)
};

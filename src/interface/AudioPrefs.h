#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

struct ZephrinObjects;

/** The standalone program's "Audio/MIDI" settings page: JUCE's device selector for the program's
    device manager; every change of the device set-up is remembered by the interface.

    An output device chosen while the inputs are off, unless the user turned them off, opens the
    inputs of the device of the same name too. JACK chosen again as the device type opens the
    JACK devices last open, though the type read its list while no server ran; and once a JACK
    server has stopped under the program, the page looks for one every second while the JACK type
    lists no device, so that its devices can be chosen as soon as it is back. */
class AudioPrefs : public juce::Component,
                   public juce::ChangeListener,
                   private juce::Timer
{
public:
    AudioPrefs (juce::AudioDeviceManager* deviceManager, ZephrinObjects* objects);
    ~AudioPrefs() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector;
    juce::Viewport viewport;

private:
    /** The device type and the devices the page shows: none while no device is open. */
    struct Shown
    {
        juce::String type, output, input;
    };

    Shown shown() const;
    /** Whether the kept set-up says that the user turned the inputs off. */
    bool keptInputsTurnedOff() const;
    void followOutputWithInputs (const Shown& now);
    void rememberOpenJackDevices();
    void reopenJackDevices();
    /** Opens the devices with their default channels; a failure is logged. */
    void openDevices (const juce::String& output, const juce::String& input);
    void timerCallback() override;

    juce::AudioDeviceManager* deviceManager = nullptr;
    ZephrinObjects* objects = nullptr;
    Shown last, lastOpenJack;
    bool inputsTurnedOff = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPrefs)
};

#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

struct ZephrinObjects;

/** The standalone program's "Audio/MIDI" settings page: JUCE's device selector for the program's
    device manager; every change of the device set-up is remembered by the interface. */
class AudioPrefs : public juce::Component,
                   public juce::ChangeListener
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
    juce::AudioDeviceManager* deviceManager = nullptr;
    ZephrinObjects* objects = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPrefs)
};

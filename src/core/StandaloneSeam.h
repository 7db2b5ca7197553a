#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** What the standalone program hands the instance it hosts: its audio device manager and its
    arguments. JUCE's holder makes the processor before the program can pass it anything, so the
    program fills this first and the processor reads it when its wrapper is the standalone one.
    Message thread. */
class StandaloneSeam
{
public:
    static juce::AudioDeviceManager* deviceManager;
    static juce::StringArray commandLine;
};

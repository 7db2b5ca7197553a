#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Takes live MIDI from the musical keyboard window into the patch. */
class ZM_MidiMessageListener
{
public:
    virtual ~ZM_MidiMessageListener() = default;
    virtual void OnMidiMessage (juce::MidiMessage& message) = 0;
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Receives the notes that the on-screen keyboard passes on: played by the user, by computer
    keys, by Java, or released by sustain. */
class ZephrinKeyboardListener
{
public:
    virtual ~ZephrinKeyboardListener() = default;
    virtual void handleNoteOn (juce::MidiKeyboardState* state, int midiChannel, int midiNoteNumber, float velocity) = 0;
    virtual void handleNoteOff (juce::MidiKeyboardState* state, int midiChannel, int midiNoteNumber, float velocity) = 0;
};

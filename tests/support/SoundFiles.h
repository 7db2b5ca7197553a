#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

/** Sound files written with JUCE's own writers, for tests that load them. */
namespace SoundFiles
{
/** The sample value at (channel, index). */
using Value = std::function<float (int, int)>;

/** A ramp that a reader gives back exactly in 32-bit float WAV: index / 100000, negated on the
    right channel. */
float ramp (int channel, int index);

/** Writes a file of that format ("wav", "aiff", "flac", "ogg") whose sample i of channel c is
    value (c, i); WAV is 32-bit float, AIFF and FLAC 16-bit, Ogg at its default quality. The
    metadata pairs go to the writer (WAV writers keep "bwav description" and the like). */
juce::File write (const juce::File& file, const juce::String& format, int numChannels, double rate, int numSamples,
                  Value value, const juce::StringPairArray& metadata = {});

/** The same, into memory. */
juce::MemoryBlock bytes (const juce::String& format, int numChannels, double rate, int numSamples,
                         Value value, const juce::StringPairArray& metadata = {});

/** The small MP3 committed beside the tests: 0.5 s of a 440 Hz tone, mono, 44100 Hz. */
juce::File mp3Fixture();
}

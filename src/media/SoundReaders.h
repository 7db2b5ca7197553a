#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Readers of sound data from outside: a module's files, bytes and resources. However the data
    comes in, every format is tried on its content in the manager's order, so a file's name plays
    no part and a file reads as its bytes do from memory. A reader made claims only the frames its
    bytes hold; headers that no recording has, and MP3 frames that the decoder gets wrong, are
    refused. */
class SoundReaders
{
public:
    /** A reader over the file's content; none when no format takes it. */
    static std::unique_ptr<juce::AudioFormatReader> forFile (juce::AudioFormatManager& formats, const juce::File& file);

    /** A reader that owns the stream; the stream is deleted when no format takes it. */
    static std::unique_ptr<juce::AudioFormatReader> forStream (juce::AudioFormatManager& formats,
                                                               std::unique_ptr<juce::InputStream> stream);

    /** The frames that the reader's bytes hold, never more than it claims. Reads its stream and
        puts it back where it was. */
    static juce::int64 heldLength (juce::AudioFormatReader& reader);
};

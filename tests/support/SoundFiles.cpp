/*
 * Fills a buffer from a value function and encodes it with the JUCE writer for the named format,
 * into a file or a memory block. Both public writers hand a new stream to one shared helper, which
 * has finished and deleted it by the time it returns.
 */
#include "support/SoundFiles.h"

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::AudioFormat> formatNamed (const juce::String& format)
{
    if (format == "aiff")  return std::make_unique<juce::AiffAudioFormat>();
    if (format == "flac")  return std::make_unique<juce::FlacAudioFormat>();
    if (format == "ogg")   return std::make_unique<juce::OggVorbisAudioFormat>();
    // Every other name ends up here, not just "wav".
    return std::make_unique<juce::WavAudioFormat>();
}

void writeInto (juce::OutputStream* stream, const juce::String& format, int numChannels, double rate, int numSamples,
                const SoundFiles::Value& value, const juce::StringPairArray& metadata)
{
    juce::AudioBuffer<float> data (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            data.setSample (c, i, value (c, i));

    auto type = formatNamed (format);
    // Only the exact name "wav" gets 32 bits; an unknown name gives a WAV writer at 16.
    const int bits = format == "wav" ? 32 : (format == "ogg" ? 0 : 16);
    // Ogg takes the last entry of its quality list; the lower bound keeps the index at 0 if the
    // list is empty.
    const int quality = format == "ogg" ? juce::jmax (0, type->getQualityOptions().size() - 1) : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (type->createWriterFor (stream, rate, (unsigned int) numChannels,
                                                                            bits, metadata, quality));
    EXPECT_NE (writer, nullptr) << format;

    // A writer owns its stream from creation on, but a failed creation leaves the stream with the
    // caller, so it is deleted here.
    if (writer == nullptr)
    {
        delete stream;
        return;
    }

    writer->writeFromAudioSampleBuffer (data, 0, numSamples);
}
}

float SoundFiles::ramp (int channel, int index)
{
    // Index 25000 gives 0.25; the ramp starts again from 0 at index 100000.
    const float v = (float) (index % 100000) / 100000.0f;
    return channel == 0 ? v : -v;
}

juce::File SoundFiles::write (const juce::File& file, const juce::String& format, int numChannels, double rate,
                              int numSamples, Value value, const juce::StringPairArray& metadata)
{
    file.getParentDirectory().createDirectory();
    // The output stream would append to a file already there, leaving the old sound in front.
    file.deleteFile();
    writeInto (new juce::FileOutputStream (file), format, numChannels, rate, numSamples, value, metadata);
    return file;
}

juce::MemoryBlock SoundFiles::bytes (const juce::String& format, int numChannels, double rate, int numSamples,
                                     Value value, const juce::StringPairArray& metadata)
{
    juce::MemoryBlock block;
    writeInto (new juce::MemoryOutputStream (block, false), format, numChannels, rate, numSamples, value, metadata);
    return block;
}

juce::File SoundFiles::mp3Fixture()
{
    return juce::File (ZEPHRIN_SOURCE_ROOT).getChildFile ("tests/data/tone-440-mono-44100.mp3");
}

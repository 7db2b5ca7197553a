/*
 * Fills each requested block from the held buffer in contiguous parts. getNextAudioBlock sizes
 * each part, copyPart writes it at the read position, and only then does the position advance.
 * When looping, the position wraps to zero until the block is full.
 */
#include "media/MemoryPositionableSource.h"

MemoryPositionableSource::MemoryPositionableSource (std::unique_ptr<juce::AudioBuffer<float>> samples)
    : buffer (std::move (samples)),
      length (buffer != nullptr ? buffer->getNumSamples() : 0)
{
}

void MemoryPositionableSource::setNextReadPosition (juce::int64 newPosition)
{
    // Kept inside the buffer: the position indexes it directly.
    readPosition = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length, newPosition);
}

void MemoryPositionableSource::copyPart (const juce::AudioSourceChannelInfo& info, int offset, int count)
{
    auto& out = *info.buffer;
    const int sourceChannels = buffer->getNumChannels();

    for (int channel = 0; channel < out.getNumChannels(); ++channel)
    {
        // Outputs beyond the source's channels repeat its last one: with two source channels,
        // output 2 reads min(2, 1) = 1.
        const int from = juce::jmin (channel, sourceChannels - 1);

        if (buffer->hasBeenCleared())
        {
            if (! out.hasBeenCleared())
                out.clear (channel, info.startSample + offset, count);
        }
        else
        {
            out.copyFrom (channel, info.startSample + offset, *buffer, from, readPosition, count);
        }
    }
}

void MemoryPositionableSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (buffer == nullptr || buffer->getNumChannels() < 1 || length < 1)
        return;

    int written = 0;
    int count = juce::jmin (length - readPosition, info.numSamples);

    while (count > 0)
    {
        copyPart (info, written, count);
        readPosition += count;
        written += count;

        if (written >= info.numSamples || ! looping)
            break;

        readPosition = 0;
        // With length 100, position 90 and 25 samples wanted, the parts are 10 and 15, leaving the
        // position at 15.
        count = juce::jmin (length, info.numSamples - written);
    }
}

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** Plays a copy of sample arrays that a module handed over, from a read position, optionally
    looping. A one-channel buffer feeds every output channel. */
class MemoryPositionableSource : public juce::PositionableAudioSource
{
public:
    /** Takes the buffer over; its sample count is the length. */
    explicit MemoryPositionableSource (std::unique_ptr<juce::AudioBuffer<float>> samples);

    void prepareToPlay (int, double) override  {}
    void releaseResources() override           {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override  { return readPosition; }
    juce::int64 getTotalLength() const override       { return length; }
    bool isLooping() const override                   { return looping; }
    void setLooping (bool shouldLoop) override        { looping = shouldLoop; }

private:
    void copyPart (const juce::AudioSourceChannelInfo& info, int offset, int count);

    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    int readPosition = 0;
    int length = 0;
    bool looping = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryPositionableSource)
};

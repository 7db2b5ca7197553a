#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A FIFO of float samples for one channel.

    The samples held are the count samples of the storage from the start index on. The storage
    grows to exactly the size a call needs and never shrinks, so a caller that sizes it up front
    never allocates again.
*/
class FlexibleAudioBuffer
{
public:
    /** Creates a FIFO with storage for initialCapacity samples, holding none. */
    explicit FlexibleAudioBuffer (int initialCapacity = 0);
    virtual ~FlexibleAudioBuffer();

    /** Appends count zero samples. */
    void AddSilence (int count);

    /** Appends count samples. */
    void AddSamples (const float* samples, int count);

    /** Drops count samples from the front; the rest move to the start of the storage. */
    void DiscardFront (int count);

    /** The first sample held. */
    const float* getData() const noexcept    { return mData.get() + mStart; }
    int getCount() const noexcept            { return mCount; }
    int getCapacity() const noexcept         { return mCapacity; }
    int getStart() const noexcept            { return mStart; }

    /** Writes zeros to the storage that holds no samples. The first storage is left unwritten,
        so the system maps its pages only when first written; a caller calls this off the audio
        thread so that the audio thread never waits for that. */
    void MapStorage();

private:
    float* makeRoomFor (int count);

    std::unique_ptr<float[]> mData;
    int mCapacity = 0;
    int mCount = 0;
    int mStart = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlexibleAudioBuffer)
};

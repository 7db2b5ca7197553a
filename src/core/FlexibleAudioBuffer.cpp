/*
 * Keeps the held samples in one contiguous run, so that getData() can be read as a plain array.
 * Both append calls reserve space through makeRoomFor() and then fill it, while DiscardFront()
 * closes the gap at the front. Nothing here locks, so calls on one object must not overlap.
 */
#include "core/FlexibleAudioBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

FlexibleAudioBuffer::FlexibleAudioBuffer (int initialCapacity)
{
    if (initialCapacity > 0)
    {
        // Not written here: only held samples are ever read.
        mData.reset (new float[(size_t) initialCapacity]);
        mCapacity = initialCapacity;
    }
}

FlexibleAudioBuffer::~FlexibleAudioBuffer() = default;

// Counts the new samples as held before they are written, so the caller must fill all of them at
// the returned address. With 1000 held in a capacity of 1024, a request for 100 allocates exactly
// 1100, and earlier getData() pointers go stale.
float* FlexibleAudioBuffer::makeRoomFor (int count)
{
    jassert (count >= 0 && mCount <= std::numeric_limits<int>::max() - count);
    const int needed = mCount + count;

    if (needed > mCapacity)
    {
        // Exactly what is needed: the storage is sized once up front and should rarely grow.
        auto grown = std::make_unique<float[]> ((size_t) needed);

        if (mData != nullptr && mCount > 0)
            std::memcpy (grown.get(), mData.get() + mStart, (size_t) mCount * sizeof (float));
        else
            mCount = 0;

        mData = std::move (grown);
        mCapacity = needed;
        mStart = 0;
    }
    else if (mStart != 0 && needed > mCapacity - mStart)
    {
        std::memmove (mData.get(), mData.get() + mStart, (size_t) mCount * sizeof (float));
        mStart = 0;
    }

    auto* end = mData.get() + mStart + mCount;
    mCount += count;
    return end;
}

void FlexibleAudioBuffer::AddSilence (int count)
{
    if (count <= 0)
        return;

    std::fill_n (makeRoomFor (count), count, 0.0f);
}

void FlexibleAudioBuffer::AddSamples (const float* samples, int count)
{
    if (count <= 0)
        return;

    jassert (samples != nullptr);
    std::memcpy (makeRoomFor (count), samples, (size_t) count * sizeof (float));
}

void FlexibleAudioBuffer::DiscardFront (int count)
{
    count = std::max (0, count);

    if (count < mCount)
    {
        mCount -= count;
        // The ranges may overlap, hence memmove: dropping 128 of 512 moves 384 samples down.
        std::memmove (mData.get(), mData.get() + mStart + count, (size_t) mCount * sizeof (float));
    }
    else
    {
        mCount = 0;
    }

    mStart = 0;
}

void FlexibleAudioBuffer::MapStorage()
{
    if (mData == nullptr)
        return;

    std::fill_n (mData.get(), mStart, 0.0f);
    std::fill (mData.get() + mStart + mCount, mData.get() + mCapacity, 0.0f);
}

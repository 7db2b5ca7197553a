#pragma once

#include "core/MirlResamplerHQ.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The vector twin of a set of MirlResamplerHQ converters that share ratio and call lengths.

    Each lane is one channel; all lanes share one read position, so each lane gives bit for bit
    what its own MirlResamplerHQ would give for the same calls. Lanes run four at a time in
    vector registers (SSE2, or AVX2 where the processor has it), in exactly the per-channel
    arithmetic order.

    The lanes that are live (given input) are fixed by the first call after a reset. A later call
    with other live lanes cannot run on the shared position: the group refuses it, and the caller
    hands the state over to per-channel converters (handOver) for the rest of the run.
*/
class MirlResamplerHQGroup
{
public:
    /** How the lanes are computed; every kind gives the same samples. */
    enum class Kernel
    {
        best,
        sse2,
        avx2
    };

    /** A group of lanes channels (a multiple of 4), with storage for 65536 samples per lane. */
    explicit MirlResamplerHQGroup (int lanes, Kernel kernel = Kernel::best);
    ~MirlResamplerHQGroup();

    /** Sets the ratio (input rate divided by output rate) and clears all history; keeps the storage. */
    void Reset (double ratio);

    /** Writes zeros to the storage past the frames held. The first storage is left unwritten,
        so the system maps its pages only when first written; this is called off the audio
        thread so that the audio thread never waits for that. */
    void MapStorage();

    /** Appends inCount samples per live lane and writes outCount samples per lane whose output is
        given. The live lanes are the first liveLanes; the others count as silent and are not
        written. Returns false, doing nothing, when liveLanes differs from the first call's since
        the reset. */
    // Audio thread.
    bool Resample (const float* const* in, int liveLanes, int inCount, float* const* out, int outCount);

    /** Whether a call with liveLanes live lanes can run on the shared position. */
    bool accepts (int liveLanes) const noexcept    { return mLiveLanes < 0 || mLiveLanes == liveLanes; }

    /** Gives each converter the state its lane would have had as a converter of its own: the
        live lanes take the shared history, the others are reset to the group's ratio. */
    void handOver (MirlResamplerHQ* const* converters) const;

    int getNumLanes() const noexcept         { return mLanes; }
    double getPosition() const noexcept      { return mPosition; }
    Kernel getKernel() const noexcept        { return mKernel; }

    /** Whether this processor runs the AVX2 kernel. */
    static bool hasAvx2() noexcept;

private:
    void prime();
    void append (const float* const* in, int liveLanes, int count);
    void discardFront (int count);

    const int mLanes;
    const Kernel mKernel;
    // Frames of mLanes samples: sample n of lane l at mData[n * mLanes + l].
    std::unique_ptr<float[]> mData;
    int mCapacity = 0;
    int mCount = 0;
    int mLiveLanes = -1;
    double mPosition = 1.0;
    double mRatio = 1.0;
    double mStep = 1.0;
    // Per lane: x1, x2, y1, y2 of the filter, in blocks of four lanes.
    std::unique_ptr<double[]> mFilterState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MirlResamplerHQGroup)
};

/*
 * Keeps the input of several channels as interleaved frames in one growing buffer and produces
 * their outputs by running a lane kernel over it. A call to Resample stores the new input,
 * occasionally drops frames already read, then runs the kernel block by block from one common read
 * position and saves the position it returns. Filter state lives apart from the samples and
 * carries over between calls. When a call is refused, that history can still be copied out by
 * handOver.
 */
#include "core/MirlResamplerHQGroup.h"

#include "core/MirlResamplerHQLanes.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    constexpr double discardPosition = 32768.0;
    constexpr int primingSamples = 6;
    constexpr int initialFrames = 65536;
    constexpr int lanesPerQuad = MirlResamplerHQLanes::lanesPerQuad;
    constexpr int statePerQuad = MirlResamplerHQLanes::statePerQuad;
}

bool MirlResamplerHQGroup::hasAvx2() noexcept
{
    static const bool supported = __builtin_cpu_supports ("avx2");
    return supported;
}

MirlResamplerHQGroup::MirlResamplerHQGroup (int lanes, Kernel kernel)
    : mLanes (lanes),
      mKernel (kernel == Kernel::best ? (hasAvx2() ? Kernel::avx2 : Kernel::sse2) : kernel),
      mData (new float[(size_t) initialFrames * (size_t) lanes]),
      mCapacity (initialFrames),
      mFilterState (std::make_unique<double[]> ((size_t) lanes * 4))
{
    jassert (lanes > 0 && lanes % lanesPerQuad == 0);
    jassert (mKernel != Kernel::avx2 || hasAvx2());
    prime();
}

MirlResamplerHQGroup::~MirlResamplerHQGroup() = default;

void MirlResamplerHQGroup::prime()
{
    mCount = 0;
    // No input pointer is read, because zero live lanes makes every sample silence. The six frames
    // put a frame before position 1.0 and let positions below 4 be read with all four curve points
    // present.
    append (nullptr, 0, primingSamples);
    mPosition = 1.0;
    mLiveLanes = -1;
}

void MirlResamplerHQGroup::Reset (double ratio)
{
    jassert (ratio > 0.0);
    mRatio = ratio;
    // The kernel steps through the doubled stream, so a ratio of 2.0 advances 1.0 input frame per
    // step and 2.0 per output.
    mStep = ratio * 0.5;
    std::fill_n (mFilterState.get(), (size_t) mLanes * 4, 0.0);
    prime();
}

void MirlResamplerHQGroup::MapStorage()
{
    std::fill (mData.get() + (size_t) mCount * (size_t) mLanes, mData.get() + (size_t) mCapacity * (size_t) mLanes, 0.0f);
}

void MirlResamplerHQGroup::append (const float* const* in, int liveLanes, int count)
{
    if (count <= 0)
        return;

    jassert (mCount <= std::numeric_limits<int>::max() - count);
    const int needed = mCount + count;

    if (needed > mCapacity)
    {
        // Exactly what is needed, as each converter's own FIFO grows.
        auto grown = std::make_unique<float[]> ((size_t) needed * (size_t) mLanes);
        std::memcpy (grown.get(), mData.get(), (size_t) mCount * (size_t) mLanes * sizeof (float));
        mData = std::move (grown);
        mCapacity = needed;
    }

    float* const firstFrame = mData.get() + (size_t) mCount * (size_t) mLanes;

    // Lanes are filled a block at a time. With 6 live lanes of 8, the first block takes the vector
    // path; the second goes sample by sample, copying lanes 4 and 5 and zeroing 6 and 7.
    for (int quad = 0; quad < mLanes; quad += lanesPerQuad)
    {
        float* frame = firstFrame + quad;
        int n = 0;

        // Four live lanes: four samples of each at a time, turned into four frames.
        if (quad + lanesPerQuad <= liveLanes)
        {
            const float* const* lanes = in + quad;

            for (; n + 4 <= count; n += 4, frame += 4 * mLanes)
            {
                __m128 a = _mm_loadu_ps (lanes[0] + n), b = _mm_loadu_ps (lanes[1] + n);
                __m128 c = _mm_loadu_ps (lanes[2] + n), d = _mm_loadu_ps (lanes[3] + n);
                _MM_TRANSPOSE4_PS (a, b, c, d);
                _mm_storeu_ps (frame, a);
                _mm_storeu_ps (frame + mLanes, b);
                _mm_storeu_ps (frame + 2 * mLanes, c);
                _mm_storeu_ps (frame + 3 * mLanes, d);
            }
        }

        for (; n < count; ++n, frame += mLanes)
            for (int lane = 0; lane < lanesPerQuad; ++lane)
                frame[lane] = quad + lane < liveLanes ? in[quad + lane][n] : 0.0f;
    }

    mCount = needed;
}

void MirlResamplerHQGroup::discardFront (int count)
{
    count = std::max (0, count);

    if (count < mCount)
    {
        mCount -= count;
        // Source and destination may overlap, hence memmove.
        std::memmove (mData.get(), mData.get() + (size_t) count * (size_t) mLanes,
                      (size_t) mCount * (size_t) mLanes * sizeof (float));
    }
    else
    {
        mCount = 0;
    }
}

bool MirlResamplerHQGroup::Resample (const float* const* in, int liveLanes, int inCount, float* const* out, int outCount)
{
    jassert (liveLanes >= 0 && liveLanes <= mLanes);

    // Checked before anything is stored, so a refused call leaves the history intact for handOver.
    if (! accepts (liveLanes))
        return false;

    mLiveLanes = liveLanes;

    append (in, liveLanes, inCount);

    if (mPosition >= discardPosition)
    {
        // Keeps the frame before the read position, which the interpolation needs. At 40000.25
        // with enough frames held, 39999 are dropped and the position becomes 1.25.
        const double drop = std::trunc (mPosition - 1.0);
        discardFront ((int) std::min (drop, (double) mCount));
        mPosition -= drop;
    }

    // Input is already stored by now, so a call without output still feeds later ones.
    if (outCount <= 0)
        return true;

    jassert (outCount <= std::numeric_limits<int>::max() / 2);
    const auto run = mKernel == Kernel::avx2 ? MirlResamplerHQLanes::runAvx2 : MirlResamplerHQLanes::runSse2;
    MirlResamplerHQLanes call { mData.get(), mLanes, mCount, mPosition, mStep, 2 * outCount, mFilterState.get(), out,
                                MirlResamplerHQ::filterB0, MirlResamplerHQ::filterB1, MirlResamplerHQ::filterB2,
                                MirlResamplerHQ::filterA1, MirlResamplerHQ::filterA2, MirlResamplerHQ::flushLimit,
                                MirlResamplerHQ::valueAtChecked };
    // Each kernel run starts from call.position, which the loop leaves alone, so all blocks return
    // the same end position.
    double position = mPosition;

    // Two blocks of four lanes at a time where there are two.
    for (int first = 0; first < mLanes;)
    {
        const int quads = first + 2 * lanesPerQuad <= mLanes ? 2 : 1;
        call.x = mData.get() + first;
        call.state = mFilterState.get() + (size_t) first / lanesPerQuad * statePerQuad;
        // The out array needs an entry for every lane, live or not; a null entry skips the write.
        call.outs = out + first;
        position = run (call, quads);
        first += quads * lanesPerQuad;
    }

    mPosition = position;
    return true;
}

void MirlResamplerHQGroup::handOver (MirlResamplerHQ* const* converters) const
{
    for (int lane = 0; lane < mLanes; ++lane)
    {
        auto& converter = *converters[lane];
        converter.Reset (mRatio);

        // Before the first Resample since a reset mLiveLanes is -1, so every converter is only
        // reset.
        if (lane >= mLiveLanes)
            continue;

        // State is grouped by value within a block: lane 6 starts at 16 + 2 = 18, with its x1, x2,
        // y1 and y2 at 18, 22, 26 and 30.
        const double* state = mFilterState.get() + (size_t) lane / lanesPerQuad * statePerQuad + lane % lanesPerQuad;
        converter.restore (mData.get() + lane, mCount, mLanes, mPosition,
                           state[0], state[4], state[8], state[12]);
    }
}

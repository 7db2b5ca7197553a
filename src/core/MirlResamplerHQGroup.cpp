#include "core/MirlResamplerHQGroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The vector helpers are always inlined, so no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
    using Floats4 = float __attribute__ ((vector_size (16)));
    using Doubles4 = double __attribute__ ((vector_size (32)));
    using Mask4 = long long __attribute__ ((vector_size (32)));

    constexpr double discardPosition = 32768.0;
    constexpr int primingSamples = 6;
    constexpr int initialFrames = 65536;
    constexpr int lanesPerQuad = 4;
    constexpr int statePerQuad = 4 * lanesPerQuad;

    __attribute__ ((always_inline)) inline Floats4 load4 (const float* p) noexcept
    {
        Floats4 v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    __attribute__ ((always_inline)) inline Doubles4 widen (Floats4 v) noexcept
    {
        return __builtin_convertvector (v, Doubles4);
    }

    __attribute__ ((always_inline)) inline Floats4 narrow (const Doubles4& v) noexcept
    {
        return __builtin_convertvector (v, Floats4);
    }

    /** Quads blocks of four lanes over one call: the interpolation and the filter of
        MirlResamplerHQ::Resample, operation for operation, one lane per vector element; returns
        the position after it. The blocks share each step so their filter recursions overlap.
        Inlined into each kernel so each is compiled for its own instruction set. */
    template <int Quads>
    __attribute__ ((always_inline)) inline
    double runQuads (const float* x, int stride, int held, double position, double step, int doubledCount,
                     double* state, float* const* outs)
    {
        Doubles4 x1[Quads], x2[Quads], y1[Quads], y2[Quads];

        for (int q = 0; q < Quads; ++q)
        {
            std::memcpy (&x1[q], state + q * statePerQuad, sizeof (Doubles4));
            std::memcpy (&x2[q], state + q * statePerQuad + 4, sizeof (Doubles4));
            std::memcpy (&y1[q], state + q * statePerQuad + 8, sizeof (Doubles4));
            std::memcpy (&y2[q], state + q * statePerQuad + 12, sizeof (Doubles4));
        }

        constexpr double b0 = MirlResamplerHQ::filterB0, b1 = MirlResamplerHQ::filterB1, b2 = MirlResamplerHQ::filterB2;
        constexpr double a1 = MirlResamplerHQ::filterA1, a2 = MirlResamplerHQ::filterA2;
        constexpr double limit = MirlResamplerHQ::flushLimit;

        // Below this position all four points of a read lie among the samples held.
        const double lastInside = (double) held - 2.0;

        for (int k = 0; k < doubledCount; ++k)
        {
            Floats4 value[Quads];

            if (position >= 1.0 && position < lastInside)
            {
                const auto i = (int) position;
                const double t = position - (double) i;
                const float* at = x + (size_t) i * (size_t) stride;

                for (int q = 0; q < Quads; ++q)
                {
                    const float* lanes = at + q * lanesPerQuad;

                    if (t == 0.0)
                    {
                        value[q] = load4 (lanes);
                    }
                    else
                    {
                        const Floats4 f0 = load4 (lanes - stride), f1 = load4 (lanes), f2 = load4 (lanes + stride), f3 = load4 (lanes + 2 * stride);
                        const Doubles4 d20 = widen (f2 - f0);
                        const Doubles4 d12 = widen (f1 - f2);
                        const Doubles4 p0 = widen (f0), p1 = widen (f1), p2 = widen (f2), p3 = widen (f3);
                        const Doubles4 a = 3.0 * d12 + p3 - p0;
                        const Doubles4 b = 2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3;
                        value[q] = narrow (p1 + (t * 0.5) * (d20 + t * (b + t * a)));
                    }
                }
            }
            else
            {
                for (int q = 0; q < Quads; ++q)
                    for (int lane = 0; lane < lanesPerQuad; ++lane)
                        value[q][lane] = MirlResamplerHQ::valueAtChecked (x + q * lanesPerQuad + lane, stride, held, position);
            }

            for (int q = 0; q < Quads; ++q)
            {
                const Doubles4 s = widen (value[q]);
                Doubles4 y = b0 * s + b1 * x1[q] + b2 * x2[q] - a1 * y1[q] - a2 * y2[q];
                y = (Doubles4) ((Mask4) y & ~((y >= -limit) & (y <= limit)));

                if ((k & 1) == 0)
                {
                    const Floats4 out = narrow (y);

                    for (int lane = 0; lane < lanesPerQuad; ++lane)
                        if (auto* o = outs[q * lanesPerQuad + lane])
                            o[k >> 1] = out[lane];
                }

                x2[q] = x1[q];
                x1[q] = s;
                y2[q] = y1[q];
                y1[q] = y;
            }

            position += step;
        }

        for (int q = 0; q < Quads; ++q)
        {
            std::memcpy (state + q * statePerQuad, &x1[q], sizeof (Doubles4));
            std::memcpy (state + q * statePerQuad + 4, &x2[q], sizeof (Doubles4));
            std::memcpy (state + q * statePerQuad + 8, &y1[q], sizeof (Doubles4));
            std::memcpy (state + q * statePerQuad + 12, &y2[q], sizeof (Doubles4));
        }

        return position;
    }

    template <int Quads>
    double runSse2 (const float* x, int stride, int held, double position, double step, int doubledCount,
                    double* state, float* const* outs)
    {
        return runQuads<Quads> (x, stride, held, position, step, doubledCount, state, outs);
    }

    // No fused multiply-add: the target leaves out FMA, so every product is rounded as in the scalar code.
    template <int Quads>
    __attribute__ ((target ("avx2")))
    double runAvx2 (const float* x, int stride, int held, double position, double step, int doubledCount,
                    double* state, float* const* outs)
    {
        return runQuads<Quads> (x, stride, held, position, step, doubledCount, state, outs);
    }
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
    append (nullptr, 0, primingSamples);
    mPosition = 1.0;
    mLiveLanes = -1;
}

void MirlResamplerHQGroup::Reset (double ratio)
{
    jassert (ratio > 0.0);
    mRatio = ratio;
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

    float* frame = mData.get() + (size_t) mCount * (size_t) mLanes;

    for (int n = 0; n < count; ++n, frame += mLanes)
    {
        for (int lane = 0; lane < liveLanes; ++lane)
            frame[lane] = in[lane][n];

        for (int lane = liveLanes; lane < mLanes; ++lane)
            frame[lane] = 0.0f;
    }

    mCount = needed;
}

void MirlResamplerHQGroup::discardFront (int count)
{
    count = std::max (0, count);

    if (count < mCount)
    {
        mCount -= count;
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

    if (! accepts (liveLanes))
        return false;

    mLiveLanes = liveLanes;

    append (in, liveLanes, inCount);

    if (mPosition >= discardPosition)
    {
        const double drop = std::trunc (mPosition - 1.0);
        discardFront ((int) std::min (drop, (double) mCount));
        mPosition -= drop;
    }

    if (outCount <= 0)
        return true;

    jassert (outCount <= std::numeric_limits<int>::max() / 2);
    const bool avx2 = mKernel == Kernel::avx2;
    double position = mPosition;
    int first = 0;

    // Two blocks of four lanes at a time where there are two.
    for (; first + 2 * lanesPerQuad <= mLanes; first += 2 * lanesPerQuad)
        position = (avx2 ? runAvx2<2> : runSse2<2>) (mData.get() + first, mLanes, mCount, mPosition, mStep, 2 * outCount,
                                                     mFilterState.get() + (size_t) first / lanesPerQuad * statePerQuad, out + first);

    for (; first < mLanes; first += lanesPerQuad)
        position = (avx2 ? runAvx2<1> : runSse2<1>) (mData.get() + first, mLanes, mCount, mPosition, mStep, 2 * outCount,
                                                     mFilterState.get() + (size_t) first / lanesPerQuad * statePerQuad, out + first);

    mPosition = position;
    return true;
}

void MirlResamplerHQGroup::handOver (MirlResamplerHQ* const* converters) const
{
    for (int lane = 0; lane < mLanes; ++lane)
    {
        auto& converter = *converters[lane];
        converter.Reset (mRatio);

        if (lane >= mLiveLanes)
            continue;

        const double* state = mFilterState.get() + (size_t) lane / lanesPerQuad * statePerQuad + lane % lanesPerQuad;
        converter.restore (mData.get() + lane, mCount, mLanes, mPosition,
                           state[0], state[4], state[8], state[12]);
    }
}

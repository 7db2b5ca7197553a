#pragma once

// Included by translation units built for different instruction sets (one of them with AVX2):
// it must stay free of library headers, whose inline functions the linker could then take from
// the AVX2 unit for everyone.
#include <immintrin.h>

/** One call of MirlResamplerHQGroup's work over blocks of four lanes: the interpolation and the
    filter of MirlResamplerHQ::Resample, operation for operation, one lane per vector element. */
struct MirlResamplerHQLanes
{
    const float* x;             // frames of stride floats; a block's lanes start at x
    int stride;
    int held;                   // frames held
    double position;
    double step;
    int doubledCount;           // steps of the doubled stream; even
    double* state;              // per block of four lanes: x1, x2, y1, y2 of each lane (statePerQuad)
    float* const* outs;         // one per lane, or null for a lane whose output is not wanted
    double b0, b1, b2, a1, a2, flushLimit;
    float (*valueAtChecked) (const float* x, int stride, int count, double position) noexcept;

    static constexpr int lanesPerQuad = 4;
    static constexpr int statePerQuad = 4 * lanesPerQuad;

    /** Runs quads (1 or 2) blocks of four lanes and returns the position after the call. */
    static double runSse2 (const MirlResamplerHQLanes& call, int quads);

    /** The same on AVX2, without fused multiply-add; only where the processor has AVX2. */
    static double runAvx2 (const MirlResamplerHQLanes& call, int quads);
};

namespace
{
#if defined (__AVX2__)
/** Four doubles in one AVX register. */
struct LanesIsa
{
    using Doubles = __m256d;

    static inline Doubles widen (__m128 v) noexcept                  { return _mm256_cvtps_pd (v); }
    static inline __m128 narrow (Doubles v) noexcept                 { return _mm256_cvtpd_ps (v); }
    static inline Doubles broadcast (double v) noexcept              { return _mm256_set1_pd (v); }
    static inline Doubles add (Doubles a, Doubles b) noexcept        { return _mm256_add_pd (a, b); }
    static inline Doubles sub (Doubles a, Doubles b) noexcept        { return _mm256_sub_pd (a, b); }
    static inline Doubles mul (Doubles a, Doubles b) noexcept        { return _mm256_mul_pd (a, b); }
    static inline Doubles load (const double* p) noexcept            { return _mm256_loadu_pd (p); }
    static inline void store (double* p, Doubles v) noexcept         { _mm256_storeu_pd (p, v); }

    static inline Doubles small (Doubles v, Doubles limit, Doubles minusLimit) noexcept
    {
        return _mm256_and_pd (_mm256_cmp_pd (v, minusLimit, _CMP_GE_OQ), _mm256_cmp_pd (v, limit, _CMP_LE_OQ));
    }

    /** Zero where -limit <= v <= limit, v elsewhere (NaN stays). */
    static inline Doubles flush (Doubles v, Doubles limit, Doubles minusLimit) noexcept
    {
        return _mm256_andnot_pd (small (v, limit, minusLimit), v);
    }

    /** Whether flush would change v: some element is within the limit but not +0. */
    static inline bool needsFlush (Doubles v, Doubles limit, Doubles minusLimit) noexcept
    {
        const auto plusZero = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_castpd_si256 (v), _mm256_setzero_si256()));
        return _mm256_movemask_pd (_mm256_andnot_pd (plusZero, small (v, limit, minusLimit))) != 0;
    }
};
#else
/** Four doubles in two SSE2 registers. */
struct LanesIsa
{
    struct Doubles
    {
        __m128d low, high;
    };

    static inline Doubles widen (__m128 v) noexcept                  { return { _mm_cvtps_pd (v), _mm_cvtps_pd (_mm_movehl_ps (v, v)) }; }
    static inline __m128 narrow (Doubles v) noexcept                 { return _mm_movelh_ps (_mm_cvtpd_ps (v.low), _mm_cvtpd_ps (v.high)); }
    static inline Doubles broadcast (double v) noexcept              { return { _mm_set1_pd (v), _mm_set1_pd (v) }; }
    static inline Doubles add (Doubles a, Doubles b) noexcept        { return { _mm_add_pd (a.low, b.low), _mm_add_pd (a.high, b.high) }; }
    static inline Doubles sub (Doubles a, Doubles b) noexcept        { return { _mm_sub_pd (a.low, b.low), _mm_sub_pd (a.high, b.high) }; }
    static inline Doubles mul (Doubles a, Doubles b) noexcept        { return { _mm_mul_pd (a.low, b.low), _mm_mul_pd (a.high, b.high) }; }
    static inline Doubles load (const double* p) noexcept            { return { _mm_loadu_pd (p), _mm_loadu_pd (p + 2) }; }
    static inline void store (double* p, Doubles v) noexcept         { _mm_storeu_pd (p, v.low); _mm_storeu_pd (p + 2, v.high); }

    static inline __m128d smallHalf (__m128d v, __m128d limit, __m128d minusLimit) noexcept
    {
        return _mm_and_pd (_mm_cmpge_pd (v, minusLimit), _mm_cmple_pd (v, limit));
    }

    /** Zero where -limit <= v <= limit, v elsewhere (NaN stays). */
    static inline Doubles flush (Doubles v, Doubles limit, Doubles minusLimit) noexcept
    {
        return { _mm_andnot_pd (smallHalf (v.low, limit.low, minusLimit.low), v.low),
                 _mm_andnot_pd (smallHalf (v.high, limit.high, minusLimit.high), v.high) };
    }

    static inline int changedByFlushHalf (__m128d v, __m128d limit, __m128d minusLimit) noexcept
    {
        // +0 has all 64 bits clear: both 32-bit halves compare equal to zero.
        const auto halves = _mm_cmpeq_epi32 (_mm_castpd_si128 (v), _mm_setzero_si128());
        const auto plusZero = _mm_castsi128_pd (_mm_and_si128 (halves, _mm_shuffle_epi32 (halves, _MM_SHUFFLE (2, 3, 0, 1))));
        return _mm_movemask_pd (_mm_andnot_pd (plusZero, smallHalf (v, limit, minusLimit)));
    }

    /** Whether flush would change v: some element is within the limit but not +0. */
    static inline bool needsFlush (Doubles v, Doubles limit, Doubles minusLimit) noexcept
    {
        return (changedByFlushHalf (v.low, limit.low, minusLimit.low) | changedByFlushHalf (v.high, limit.high, minusLimit.high)) != 0;
    }
};
#endif

/** The filter state of one block of four lanes, kept in registers over a call. */
struct LanesQuad
{
    using D = LanesIsa::Doubles;
    D x1, x2, y1, y2;
};

/** What the interpolation of four lanes needs of the four points around one frame; every
    position between this frame and the next shares it. */
struct LanesCurve
{
    using D = LanesIsa::Doubles;
    D p1, d20, a, b;
};

/** The curve through the points before, at and after the frame at `at`, in exactly
    MirlResamplerHQ's arithmetic. */
__attribute__ ((always_inline)) inline LanesCurve lanesCurveAt (const float* at, int stride) noexcept
{
    using I = LanesIsa;
    const __m128 f0 = _mm_loadu_ps (at - stride), f1 = _mm_loadu_ps (at);
    const __m128 f2 = _mm_loadu_ps (at + stride), f3 = _mm_loadu_ps (at + 2 * stride);
    const auto p0 = I::widen (f0), p1 = I::widen (f1), p2 = I::widen (f2), p3 = I::widen (f3);
    const auto d12 = I::widen (_mm_sub_ps (f1, f2));
    return { p1,
             I::widen (_mm_sub_ps (f2, f0)),
             I::sub (I::add (I::mul (I::broadcast (3.0), d12), p3), p0),
             I::sub (I::add (I::sub (I::mul (I::broadcast (2.0), p0), I::mul (I::broadcast (5.0), p1)),
                             I::mul (I::broadcast (4.0), p2)),
                     p3) };
}

/** The value of the curve at t past its frame (t > 0). */
__attribute__ ((always_inline)) inline __m128 lanesCurveValue (const LanesCurve& c, double t) noexcept
{
    using I = LanesIsa;
    const auto tv = I::broadcast (t);
    const auto inner = I::add (c.d20, I::mul (tv, I::add (c.b, I::mul (tv, c.a))));
    return I::narrow (I::add (c.p1, I::mul (I::broadcast (t * 0.5), inner)));
}

template <int Quads>
__attribute__ ((always_inline)) inline double runLanes (const MirlResamplerHQLanes& call) noexcept
{
    using I = LanesIsa;
    constexpr int lanesPerQuad = MirlResamplerHQLanes::lanesPerQuad;
    constexpr int lanes = Quads * lanesPerQuad;
    constexpr int statePerQuad = MirlResamplerHQLanes::statePerQuad;

    LanesQuad quad[Quads];

    for (int q = 0; q < Quads; ++q)
    {
        const double* s = call.state + q * statePerQuad;
        quad[q] = { I::load (s), I::load (s + 4), I::load (s + 8), I::load (s + 12) };
    }

    const auto b0 = I::broadcast (call.b0), b1 = I::broadcast (call.b1), b2 = I::broadcast (call.b2);
    const auto a1 = I::broadcast (call.a1), a2 = I::broadcast (call.a2);
    const auto limit = I::broadcast (call.flushLimit), minusLimit = I::broadcast (-call.flushLimit);

    const float* const x = call.x;
    const int stride = call.stride;
    const int held = call.held;
    // Below this position all four points of a read lie among the frames held.
    const double lastInside = (double) held - 2.0;
    double position = call.position;

    // The filter over one step of every block; keeps the outputs.
    const auto filter = [&] (const __m128 (&value)[Quads], __m128 (&kept)[Quads]) __attribute__ ((always_inline))
    {
       #pragma GCC unroll 2
        for (int q = 0; q < Quads; ++q)
        {
            auto& f = quad[q];
            const auto s = I::widen (value[q]);
            auto y = I::sub (I::sub (I::add (I::add (I::mul (b0, s), I::mul (b1, f.x1)), I::mul (b2, f.x2)),
                                     I::mul (a1, f.y1)),
                             I::mul (a2, f.y2));

            // The flush leaves y as it is unless some lane is tiny but not +0, which is rare: the
            // test stays off the recursion's critical path.
            if (I::needsFlush (y, limit, minusLimit))
                y = I::flush (y, limit, minusLimit);

            f.x2 = f.x1;
            f.x1 = s;
            f.y2 = f.y1;
            f.y1 = y;
            kept[q] = I::narrow (y);
        }
    };

    // The value of every block at a position, reading the edges as silence.
    const auto valueAnywhere = [&] (double at, __m128 (&value)[Quads]) __attribute__ ((always_inline))
    {
        if (at >= 1.0 && at < lastInside)
        {
            const auto i = (int) at;
            const double t = at - (double) i;
            const float* frame = x + (long) i * (long) stride;

           #pragma GCC unroll 2
            for (int q = 0; q < Quads; ++q)
                value[q] = t == 0.0 ? _mm_loadu_ps (frame + q * lanesPerQuad)
                                    : lanesCurveValue (lanesCurveAt (frame + q * lanesPerQuad, stride), t);
        }
        else
        {
            alignas (16) float checked[lanes];

            for (int lane = 0; lane < lanes; ++lane)
                checked[lane] = call.valueAtChecked (x + lane, stride, held, at);

           #pragma GCC unroll 2
            for (int q = 0; q < Quads; ++q)
                value[q] = _mm_load_ps (checked + q * lanesPerQuad);
        }
    };

    // Outputs gather here, a frame of lanes each, and go to the lanes' buffers once per chunk.
    constexpr int chunk = 16;
    constexpr int chunkSteps = 2 * chunk;
    // Frames whose curves a chunk can hold; a chunk that needs more (steps over two frames) reads
    // each position on its own.
    constexpr int curveFrames = 2 * chunkSteps;
    alignas (32) float gathered[chunk * lanes];
    double positions[chunkSteps], fractionOf[chunkSteps];
    int frameOf[chunkSteps];
    LanesCurve curves[curveFrames * Quads];
    const int outCount = call.doubledCount / 2;

    for (int first = 0; first < outCount; first += chunk)
    {
        const int count = outCount - first < chunk ? outCount - first : chunk;
        const int steps = 2 * count;

        for (int k = 0; k < steps; ++k)
        {
            positions[k] = position;
            position += call.step;
        }

        // Positions only grow, so the first and the last tell whether all are inside.
        const int firstFrame = (int) positions[0];
        const bool curvesFit = positions[0] >= 1.0 && positions[steps - 1] < lastInside
                                && (int) positions[steps - 1] - firstFrame < curveFrames;

        if (curvesFit)
        {
            // Whole frames and fractions of all the chunk's positions at once, as each step
            // would take them.
            for (int k = 0; k < steps; ++k)
            {
                frameOf[k] = (int) positions[k];
                fractionOf[k] = positions[k] - (double) frameOf[k];
            }

            const int frames = (int) positions[steps - 1] - firstFrame + 1;

            for (int n = 0; n < frames; ++n)
            {
                const float* frame = x + (long) (firstFrame + n) * (long) stride;

               #pragma GCC unroll 2
                for (int q = 0; q < Quads; ++q)
                    curves[n * Quads + q] = lanesCurveAt (frame + q * lanesPerQuad, stride);
            }
        }

        const auto stepAt = [&] (int k, __m128 (&kept)[Quads]) __attribute__ ((always_inline))
        {
            __m128 value[Quads];

            if (curvesFit)
            {
                const int i = frameOf[k];
                const double t = fractionOf[k];
                const LanesCurve* curve = curves + (i - firstFrame) * Quads;

               #pragma GCC unroll 2
                for (int q = 0; q < Quads; ++q)
                    value[q] = t == 0.0 ? _mm_loadu_ps (x + (long) i * (long) stride + q * lanesPerQuad)
                                        : lanesCurveValue (curve[q], t);
            }
            else
            {
                valueAnywhere (positions[k], value);
            }

            filter (value, kept);
        };

        for (int j = 0; j < count; ++j)
        {
            __m128 kept[Quads];

            // Only the even samples of the doubled stream are kept.
            stepAt (2 * j, kept);

           #pragma GCC unroll 2
            for (int q = 0; q < Quads; ++q)
                _mm_store_ps (gathered + j * lanes + q * lanesPerQuad, kept[q]);

            stepAt (2 * j + 1, kept);
        }

        for (int q = 0; q < Quads; ++q)
        {
            float* const* outs = call.outs + q * lanesPerQuad;
            const float* quadFrames = gathered + q * lanesPerQuad;
            int j = 0;

            // Four frames of a block at a time, turned into four samples of each lane.
            for (; j + 4 <= count; j += 4)
            {
                __m128 l0 = _mm_load_ps (quadFrames + j * lanes), l1 = _mm_load_ps (quadFrames + (j + 1) * lanes);
                __m128 l2 = _mm_load_ps (quadFrames + (j + 2) * lanes), l3 = _mm_load_ps (quadFrames + (j + 3) * lanes);
                _MM_TRANSPOSE4_PS (l0, l1, l2, l3);
                const __m128 samples[4] = { l0, l1, l2, l3 };

                for (int lane = 0; lane < lanesPerQuad; ++lane)
                    if (float* out = outs[lane])
                        _mm_storeu_ps (out + first + j, samples[lane]);
            }

            for (; j < count; ++j)
                for (int lane = 0; lane < lanesPerQuad; ++lane)
                    if (float* out = outs[lane])
                        out[first + j] = quadFrames[j * lanes + lane];
        }
    }

    for (int q = 0; q < Quads; ++q)
    {
        double* s = call.state + q * statePerQuad;
        I::store (s, quad[q].x1);
        I::store (s + 4, quad[q].x2);
        I::store (s + 8, quad[q].y1);
        I::store (s + 12, quad[q].y2);
    }

    return position;
}
} // namespace

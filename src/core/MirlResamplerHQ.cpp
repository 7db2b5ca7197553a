#include "core/MirlResamplerHQ.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
    // Discarding moves the FIFO's contents, so it waits until this much has been consumed.
    constexpr double discardPosition = 32768.0;

    // One sample of history before the position, and room for the two read beyond it.
    constexpr int primingSamples = 6;

    // Catmull-Rom between p1 and p2; the two differences are taken in float like the samples.
    inline float catmullRom (float p0, float p1, float p2, float p3, double t) noexcept
    {
        const float d20 = p2 - p0;
        const float d12 = p1 - p2;
        const double a = 3.0 * (double) d12 + (double) p3 - (double) p0;
        const double b = 2.0 * (double) p0 - 5.0 * (double) p1 + 4.0 * (double) p2 - (double) p3;
        return (float) ((double) p1 + (t * 0.5) * ((double) d20 + t * (b + t * a)));
    }

    // The value at a position whose four points all lie among the samples held.
    inline float valueAt (const float* x, double position) noexcept
    {
        const auto i = (int) position;
        const double t = position - (double) i;
        return t == 0.0 ? x[i] : catmullRom (x[i - 1], x[i], x[i + 1], x[i + 2], t);
    }

    // Two positions at once, both inside the samples held; each lane does exactly valueAt's arithmetic.
    inline void valuesAt (const float* x, double position0, double position1, float* values) noexcept
    {
       #if defined (__SSE2__)
        const auto i0 = (int) position0;
        const auto i1 = (int) position1;
        const __m128d t = _mm_set_pd (position1 - (double) i1, position0 - (double) i0);

        const __m128 points0 = _mm_loadu_ps (x + i0 - 1);
        const __m128 points1 = _mm_loadu_ps (x + i1 - 1);
        const __m128 lo = _mm_unpacklo_ps (points0, points1);     // p0 of both, p1 of both
        const __m128 hi = _mm_unpackhi_ps (points0, points1);     // p2 of both, p3 of both
        const __m128 loHigh = _mm_movehl_ps (lo, lo);
        const __m128 hiHigh = _mm_movehl_ps (hi, hi);

        const __m128d p0 = _mm_cvtps_pd (lo);
        const __m128d p1 = _mm_cvtps_pd (loHigh);
        const __m128d p2 = _mm_cvtps_pd (hi);
        const __m128d p3 = _mm_cvtps_pd (hiHigh);
        const __m128d d20 = _mm_cvtps_pd (_mm_sub_ps (hi, lo));
        const __m128d d12 = _mm_cvtps_pd (_mm_sub_ps (loHigh, hi));

        const __m128d a = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (_mm_set1_pd (3.0), d12), p3), p0);
        const __m128d b = _mm_sub_pd (_mm_add_pd (_mm_sub_pd (_mm_mul_pd (_mm_set1_pd (2.0), p0),
                                                              _mm_mul_pd (_mm_set1_pd (5.0), p1)),
                                                  _mm_mul_pd (_mm_set1_pd (4.0), p2)),
                                      p3);
        const __m128d inner = _mm_add_pd (d20, _mm_mul_pd (t, _mm_add_pd (b, _mm_mul_pd (t, a))));
        const __m128d curve = _mm_add_pd (p1, _mm_mul_pd (_mm_mul_pd (t, _mm_set1_pd (0.5)), inner));

        // A whole position reads the sample itself.
        const __m128d whole = _mm_cmpeq_pd (t, _mm_setzero_pd());
        const __m128d value = _mm_or_pd (_mm_and_pd (whole, p1), _mm_andnot_pd (whole, curve));
        _mm_storel_pi (reinterpret_cast<__m64*> (values), _mm_cvtpd_ps (value));
       #else
        values[0] = valueAt (x, position0);
        values[1] = valueAt (x, position1);
       #endif
    }
}

MirlResamplerHQ::MirlResamplerHQ()
{
    prime();
}

MirlResamplerHQ::~MirlResamplerHQ() = default;

void MirlResamplerHQ::prime()
{
    mInput.DiscardFront (mInput.getCount());
    mInput.AddSilence (primingSamples);
    mPosition = 1.0;
}

void MirlResamplerHQ::Reset (double ratio)
{
    jassert (ratio > 0.0);
    mRatio = ratio;
    mStep = ratio * 0.5;
    mX1 = mX2 = mY1 = mY2 = 0.0;
    prime();
}

float MirlResamplerHQ::valueAtChecked (const float* x, int stride, int count, double position) noexcept
{
    // Also catches positions too large for an int, and NaN.
    if (! (position > -3.0 && position < (double) count + 1.0))
        return 0.0f;

    const auto i = (int) position;
    const double t = position - (double) i;
    const auto at = [x, stride, count] (int n) { return n >= 0 && n < count ? x[(size_t) n * (size_t) stride] : 0.0f; };

    if (t == 0.0)
        return at (i);

    return catmullRom (at (i - 1), at (i), at (i + 1), at (i + 2), t);
}

void MirlResamplerHQ::restore (const float* held, int count, int stride, double position,
                               double x1, double x2, double y1, double y2)
{
    mInput.DiscardFront (mInput.getCount());

    for (int n = 0; n < count; ++n)
        mInput.AddSamples (held + (size_t) n * (size_t) stride, 1);

    mPosition = position;
    mX1 = x1;
    mX2 = x2;
    mY1 = y1;
    mY2 = y2;
}

void MirlResamplerHQ::Resample (const float* in, int inCount, float* out, int outCount)
{
    mInput.AddSamples (in, inCount);

    if (mPosition >= discardPosition)
    {
        const double drop = std::trunc (mPosition - 1.0);
        mInput.DiscardFront ((int) std::min (drop, (double) mInput.getCount()));
        mPosition -= drop;
    }

    if (outCount <= 0)
        return;

    jassert (outCount <= std::numeric_limits<int>::max() / 2);
    const int doubledCount = 2 * outCount;

    if (mOversampledSize < doubledCount)
    {
        mOversampled.reset();
        mOversampled = std::make_unique<float[]> ((size_t) doubledCount);
        mOversampledSize = doubledCount;
    }

    float* doubled = mOversampled.get();
    const float* x = mInput.getData();
    const int held = mInput.getCount();

    // Below this position all four points of a read lie among the samples held.
    const double lastInside = (double) held - 2.0;
    const auto inside = [lastInside] (double position) { return position >= 1.0 && position < lastInside; };
    const double step = mStep;
    double position = mPosition;

    // The doubled stream holds an even count, so it is read in pairs.
    for (int k = 0; k < doubledCount; k += 2)
    {
        const double nextPosition = position + step;

        if (inside (position) && inside (nextPosition))
        {
            valuesAt (x, position, nextPosition, doubled + k);
        }
        else
        {
            doubled[k] = valueAtChecked (x, 1, held, position);
            doubled[k + 1] = valueAtChecked (x, 1, held, nextPosition);
        }

        position = nextPosition + step;
    }

    mPosition = position;

    const double b0 = mB0, b1 = mB1, b2 = mB2, a1 = mA1, a2 = mA2;
    double x1 = mX1, x2 = mX2, y1 = mY1, y2 = mY2;

    for (int k = 0; k < doubledCount; ++k)
    {
        const double s = doubled[k];
        double y = b0 * s + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;

        // Keeps the recursion free of denormals as a signal dies away.
        if (std::abs (y) <= flushLimit)
            y = 0.0;

        doubled[k] = (float) y;
        x2 = x1;
        x1 = s;
        y2 = y1;
        y1 = y;
    }

    mX1 = x1;
    mX2 = x2;
    mY1 = y1;
    mY2 = y2;

    for (int j = 0; j < outCount; ++j)
        out[j] = doubled[2 * j];
}

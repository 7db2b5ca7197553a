/*
 * Checks a sample-rate converter, its multi-lane group and the sample FIFO beneath them, first
 * against hand-checked values and then against PlainResampler, a second implementation with every
 * read bounds-checked. In the long runs BlockLength48 chooses the block lengths and both sides get
 * the same seeded noise. Their outputs must then be equal, not merely close, so the order and
 * width of each arithmetic step matter. Position, filter history and held samples carry over from
 * call to call, which makes the sequence of calls part of each test. The group is in turn compared
 * with single converters, and AllocationCounter is armed around calls that must run in storage
 * already held.
 */
#include "support/AllocationCounter.h"
#include "support/CaseName.h"
#include "core/FlexibleAudioBuffer.h"
#include "core/MirlResamplerHQ.h"
#include "core/MirlResamplerHQGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>


namespace
{
constexpr double internalRate = 48000.0;

/** The block lengths at 48 kHz that the processor derives from the host's block lengths:
    rounded up, with the surplus carried until it makes a whole sample. */
class BlockLength48
{
public:
    // Holds 48 kHz samples per host sample, the inverse of the input converter's ratio: 44100 Hz
    // gives about 1.0884.
    explicit BlockLength48 (double hostRate) : rateRatio (internalRate / hostRate) {}

    // Keeps the running total of returned lengths equal to the exact total plus carry, so it is
    // never short and less than one sample over. At 44100 Hz, blocks of 512 are worth 557.28
    // samples: the first returns 558 with carry 0.72, the second reaches 1.44 and returns 557 with
    // carry 0.44, the third returns 557 with carry 0.16. A short block at a high host rate can
    // return 0.
    int next (int numSamples)
    {
        const double exact = numSamples * rateRatio;
        const double up = std::ceil (exact);

        if (up > exact)
            carry += up - exact;

        auto count48 = (int) up;

        // One step back is enough: carry was below 1 and the rounding adds less than 1, so the sum
        // stays below 2.
        if (carry >= 1.0)
        {
            --count48;
            carry -= 1.0;
        }

        return count48;
    }

private:
    double rateRatio;
    double carry = 0.0;
};

/** The converter's method written out plainly, every read checked: a read past the samples
    held gives silence and is counted. Its outputs are what the converter must give bit for bit. */
class PlainResampler
{
public:
    // The interpolated stream runs at twice the output rate, so each read advances half of the
    // input consumed per output.
    explicit PlainResampler (double ratio) : step (ratio * 0.5) {}

    // Appends the input, trims what was consumed, interpolates two samples per output, low-passes
    // that doubled stream and keeps the first of each pair. Position, filter history and FIFO
    // survive the call, so splitting a signal into blocks does not restart anything.
    void resample (const float* in, int inCount, float* out, int outCount)
    {
        fifo.insert (fifo.end(), in, in + inCount);

        // Trimming happens only at the start of a call, after the append and before any read. The
        // sample just before the position must stay, since interpolation reads it: position
        // 32768.5 drops 32767 samples and becomes 1.5. The position therefore never falls below 1.
        if (position >= 32768.0)
        {
            const double drop = std::trunc (position - 1.0);
            // The position can lie beyond the samples held, so the erase is capped at the FIFO's
            // size; going past end() would be undefined.
            fifo.erase (fifo.begin(), fifo.begin() + (std::ptrdiff_t) std::min (drop, (double) fifo.size()));
            position -= drop;
        }

        std::vector<float> doubled;

        for (int k = 0; k < 2 * outCount; ++k)
        {
            // Truncation is a floor here because the position is at least 1, which also keeps
            // index i - 1 from going negative.
            const auto i = (int) position;
            const double t = position - i;

            // A whole position takes the sample itself and touches no neighbours. This matters for
            // the count of reads past the end, as interpolating here would also ask for i + 2.
            if (t == 0.0)
            {
                doubled.push_back (at (i));
            }
            else
            {
                // Cubic interpolation through four neighbours, giving p1 at t = 0 and approaching
                // p2 as t nears 1. With samples 0, 0, 0, 1 and t = 0.5, a is 1 and b is -1, so the
                // result is 0.25 * 0.5 * -0.5 = -0.0625. The differences d20 and d12 are rounded
                // to float while a and b are double; changing either type or the grouping can
                // change the last bits that the tests compare.
                const float p0 = at (i - 1), p1 = at (i), p2 = at (i + 1), p3 = at (i + 2);
                const float d20 = p2 - p0;
                const float d12 = p1 - p2;
                const double a = 3.0 * d12 + (double) p3 - p0;
                const double b = 2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3;
                doubled.push_back ((float) (p1 + (t * 0.5) * (d20 + t * (b + t * a))));
            }

            position += step;
        }

        // A second-order low-pass run over the whole doubled stream, including the samples thrown
        // away afterwards, because each result depends on the two before it. The feed-forward
        // coefficients sum to 2.27614, as do 1 and the two feedback coefficients, so a constant
        // passes at its own level.
        for (auto& sample : doubled)
        {
            const double s = sample;
            double y = 0.5690355937288492 * s + 1.1380711874576983 * x1 + 0.5690355937288492 * x2
                       - 0.9428090415820632 * y1 - 0.33333333333333326 * y2;

            // The flush comes before y is stored as output and as history, so a dying tail becomes
            // exact zero instead of shrinking into denormals. It turns -0 into +0 as well.
            if (y >= -1.0e-8 && y <= 1.0e-8)
                y = 0.0;

            // Only the output is rounded to float; the history keeps the double. Feeding the
            // rounded value back would make later outputs drift from the converter's.
            sample = (float) y;
            x2 = x1;
            x1 = s;
            y2 = y1;
            y1 = y;
        }

        // Keeps doubled samples 0, 2, 4 and so on; the low-pass has to run first, or frequencies
        // above half the output rate would fold back.
        for (int j = 0; j < outCount; ++j)
            out[j] = doubled[(size_t) (2 * j)];
    }

    // Adds up over all calls and is never cleared, so one check after a run covers every block in
    // it.
    int readsPastHeld = 0;

private:
    // Gives silence outside the held range instead of touching memory, and counts each such read
    // separately: one interpolation near the end can count more than once.
    float at (int index)
    {
        if (index >= 0 && index < (int) fifo.size())
            return fifo[(size_t) index];

        ++readsPastHeld;
        return 0.0f;
    }

    double step;
    // Starts at 1 so that the first interpolation has a sample before it.
    double position = 1.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    // Six zeros of priming put the first real sample at index 6, five samples ahead of the
    // starting position. That lead covers the two samples of lookahead and the extra output that
    // rounding up may ask for.
    std::vector<float> fifo = std::vector<float> (6, 0.0f);
};

/** Fills the converter's storage with NaN and resets it: any later read of storage that is not
    held poisons the filter for good. */
void poisonStorage (MirlResamplerHQ& converter, double ratio)
{
    // Filling exactly the free room avoids a growth that would move the samples: a new converter
    // holds 6 of 65536, so 65530 NaNs go in. Asking for no outputs leaves them unread until the
    // reset puts them outside the held range.
    const int room = converter.getInput().getCapacity() - converter.getInput().getCount();
    std::vector<float> nan ((size_t) room, std::numeric_limits<float>::quiet_NaN());
    converter.Resample (nan.data(), room, nullptr, 0);
    converter.Reset (ratio);
}

// Draws from the caller's engine and advances it, so the order of calls decides which samples a
// block gets. Both sides of a comparison must share one returned vector rather than draw their
// own.
std::vector<float> noise (std::mt19937& random, int count)
{
    std::uniform_real_distribution<float> range (-1.0f, 1.0f);
    std::vector<float> samples ((size_t) count);

    for (auto& s : samples)
        s = range (random);

    return samples;
}

// Returns the outputs by value for a direct comparison. An outCount of 0 only appends, and an
// empty input asks for outputs from what is already held.
std::vector<float> resample (MirlResamplerHQ& converter, const std::vector<float>& in, int outCount)
{
    std::vector<float> out ((size_t) outCount);
    converter.Resample (in.data(), (int) in.size(), out.data(), outCount);
    return out;
}
} // namespace

//==============================================================================
struct AppendCase
{
    int initialCapacity, firstCount, secondCount, expectedCapacity;

    friend std::ostream& operator<< (std::ostream& s, const AppendCase& c)
    {
        return s << "storage " << c.initialCapacity << ", appends " << c.firstCount << " and " << c.secondCount;
    }
};

class FlexibleAudioBufferAppend : public testing::TestWithParam<AppendCase> {};

// Two appends must leave storage of exactly their sum when it exceeds the initial size: with 8 to
// start, 5 and 4 samples give 9, without spare room. The capacity is checked as well as the
// content, because rounding the growth up would pass on content alone.
TEST_P (FlexibleAudioBufferAppend, GrowsStorageToExactlyWhatIsHeldAndKeepsOrder)
{
    const auto c = GetParam();
    FlexibleAudioBuffer fifo (c.initialCapacity);

    std::vector<float> samples;
    // Values start at 1 so that zeroed storage cannot pass for a sample that was written.
    for (int i = 0; i < c.firstCount + c.secondCount; ++i)
        samples.push_back ((float) i + 1.0f);

    fifo.AddSamples (samples.data(), c.firstCount);
    fifo.AddSamples (samples.data() + c.firstCount, c.secondCount);

    EXPECT_EQ (fifo.getCapacity(), c.expectedCapacity);
    ASSERT_EQ (fifo.getCount(), (int) samples.size());
    EXPECT_EQ (fifo.getStart(), 0);
    EXPECT_EQ (std::vector<float> (fifo.getData(), fifo.getData() + fifo.getCount()), samples);
}

INSTANTIATE_TEST_SUITE_P (Cases, FlexibleAudioBufferAppend, testing::Values (
    AppendCase { 8, 5, 3, 8 },      // fills the storage exactly: no growth
    AppendCase { 8, 5, 4, 9 },      // one sample too many: grows to what is held
    AppendCase { 0, 3, 2, 5 },      // no storage at first
    AppendCase { 4, 10, 0, 10 }),   // one append larger than the storage
    CaseName());

struct DiscardCase
{
    int held, discard, expectedCount;

    friend std::ostream& operator<< (std::ostream& s, const DiscardCase& c)
    {
        return s << c.held << " held, " << c.discard << " discarded";
    }
};

class FlexibleAudioBufferDiscard : public testing::TestWithParam<DiscardCase> {};

// Dropping 3 of the values 0 to 9 must leave 3 to 9, moved to the start of the storage, with the
// capacity unchanged. Dropping 15 of 10 empties the FIFO instead of making the count negative.
TEST_P (FlexibleAudioBufferDiscard, KeepsTheNewestSamplesAtTheStart)
{
    const auto c = GetParam();
    FlexibleAudioBuffer fifo (16);

    std::vector<float> samples;
    for (int i = 0; i < c.held; ++i)
        samples.push_back ((float) i);

    fifo.AddSamples (samples.data(), c.held);
    fifo.DiscardFront (c.discard);

    ASSERT_EQ (fifo.getCount(), c.expectedCount);
    EXPECT_EQ (fifo.getStart(), 0);
    EXPECT_EQ (fifo.getCapacity(), 16);
    EXPECT_EQ (std::vector<float> (fifo.getData(), fifo.getData() + fifo.getCount()),
               std::vector<float> (samples.end() - c.expectedCount, samples.end()));
}

INSTANTIATE_TEST_SUITE_P (Cases, FlexibleAudioBufferDiscard, testing::Values (
    DiscardCase { 10, 3, 7 },
    DiscardCase { 10, 0, 10 },
    DiscardCase { 10, 10, 0 },
    DiscardCase { 10, 15, 0 }),
    CaseName());

TEST (FlexibleAudioBuffer, SilenceOverwritesStaleSamples)
{
    FlexibleAudioBuffer fifo (8);
    const std::vector<float> ones (8, 1.0f);
    fifo.AddSamples (ones.data(), 8);
    // Leaves an empty FIFO whose storage was last written with ones, so silence that only raised
    // the count would show them again.
    fifo.DiscardFront (8);

    fifo.AddSilence (6);

    EXPECT_EQ (std::vector<float> (fifo.getData(), fifo.getData() + fifo.getCount()), std::vector<float> (6, 0.0f));
}

//==============================================================================
TEST (MirlResamplerHQOutput, StepAtRatioOneGivesKnownValuesAndSettles)
{
    // At ratio 1 the reads fall at 1, 1.5, 2 and so on, which keeps the step response short enough
    // to work out by hand.
    MirlResamplerHQ converter;
    converter.Reset (1.0);

    const auto out = resample (converter, std::vector<float> (8, 1.0f), 8);

    // The first read that touches the step, at index 6, is the one at position 4.5, which
    // interpolates to -0.0625. The filter makes that -0.0356, and at position 5, where the sample
    // itself is still 0, gives 1.1381 * -0.0625 + 0.9428 * 0.0356 = -0.0376. That read is the
    // fifth output.
    const float expected[] = { 0.0f, 0.0f, 0.0f, 0.0f, -0.0376f, 0.8713f, 1.0132f, 1.0074f };
    for (size_t j = 0; j < 8; ++j)
        EXPECT_NEAR (out[j], expected[j], 5.0e-5) << "output " << j;

    // The tolerance above would let tiny values through; silence from the priming has to be
    // exactly zero.
    for (size_t j = 0; j < 4; ++j)
        EXPECT_EQ (out[j], 0.0f) << "primed silence, output " << j;

    // Eight outputs consume eight samples from position 1. The half steps are exact in binary, so
    // equality is fair here.
    EXPECT_EQ (converter.getPosition(), 9.0);

    const auto later = resample (converter, std::vector<float> (64, 1.0f), 64);
    EXPECT_NEAR (later.back(), 1.0f, 1.0e-6);
}

TEST (MirlResamplerHQOutput, ConvertsOneHostBlockOf441SamplesTo480)
{
    MirlResamplerHQ converter;
    converter.Reset (44100.0 / 48000.0);

    resample (converter, std::vector<float> (441, 0.5f), 480);

    // 480 outputs at 0.91875 samples each consume 441, so the position goes from 1 to 442. The
    // step has no exact binary form and its rounding error adds up, hence the tolerance.
    EXPECT_NEAR (converter.getPosition(), 442.0, 1.0e-9);
    // The 6 primed samples plus 441. The lead over the position is 447 - 442 = 5, the same as
    // after a reset, so a block of matching lengths neither gains nor loses ground.
    EXPECT_EQ (converter.getInput().getCount(), 447);
}

struct DcCase
{
    double ratio;
    float level;

    friend std::ostream& operator<< (std::ostream& s, const DcCase& c)
    {
        return s << "ratio " << c.ratio << ", level " << c.level;
    }
};

class MirlResamplerHQDc : public testing::TestWithParam<DcCase> {};

// Interpolation and filter must both pass a constant unchanged at every ratio, up or down, and for
// either sign. The tolerance scales with the level, so quiet cases are held as tightly as loud
// ones.
TEST_P (MirlResamplerHQDc, ConstantInputSettlesToTheSameConstant)
{
    const auto c = GetParam();
    MirlResamplerHQ converter;
    converter.Reset (c.ratio);

    // 4096 outputs' worth of input, with the lookahead that the priming covers.
    const auto inCount = (int) std::floor (4096 * c.ratio);
    // At 44.1 kHz the input is 3763 samples, rounded down from 3763.2, and the last read still
    // lies inside what is held.
    const auto out = resample (converter, std::vector<float> ((size_t) inCount, c.level), 4096);

    // The first half is left out because it contains the primed silence and the filter's settling.
    for (size_t j = 2048; j < out.size(); ++j)
        ASSERT_NEAR (out[j], c.level, 1.0e-6 * std::abs (c.level)) << "output " << j;
}

INSTANTIATE_TEST_SUITE_P (Ratios, MirlResamplerHQDc, testing::Values (
    DcCase { 1.0, 1.0f },
    DcCase { 22050.0 / 48000.0, 0.25f },
    DcCase { 44100.0 / 48000.0, -0.7f },
    DcCase { 48000.0 / 44100.0, 0.3f },
    DcCase { 192000.0 / 48000.0, -0.125f },
    DcCase { 48000.0 / 384000.0, 0.9f }),
    CaseName());

class MirlResamplerHQFlush : public testing::TestWithParam<float> {};

// Runs noise at levels below, at and just above the flush limit, where results fall on both sides
// of it. An output must be exactly zero or at least the limit, with nothing in between.
TEST_P (MirlResamplerHQFlush, OutputsOf1e8OrLessAreExactlyZero)
{
    const float level = GetParam();
    MirlResamplerHQ converter;
    converter.Reset (44100.0 / 48000.0);
    std::mt19937 random (3);
    auto in = noise (random, 4096);
    for (auto& s : in)
        s *= level;

    const auto out = resample (converter, in, 4096);

    int zeros = 0;
    for (size_t j = 0; j < out.size(); ++j)
    {
        // Comparing with the float limit is sound: a double above 1.0e-8 cannot round to a float
        // below the float nearest to 1.0e-8.
        ASSERT_TRUE (out[j] == 0.0f || std::abs (out[j]) >= 1.0e-8f) << "output " << j << " is " << out[j];
        zeros += out[j] == 0.0f ? 1 : 0;
    }

    // Without this the assertion in the loop could pass with the flush hardly reached.
    EXPECT_GT (zeros, 100) << "noise this quiet must often fall below the limit";
}

INSTANTIATE_TEST_SUITE_P (Levels, MirlResamplerHQFlush, testing::Values (5.0e-9f, 1.0e-8f, 3.0e-8f),
    [] (const testing::TestParamInfo<float>& info) -> std::string
    {
        // GoogleTest accepts only letters, digits and underscores in these names, so the levels
        // cannot be printed as they are. The equality is exact because both sides come from the
        // same float literal.
        return info.param < 1.0e-8f ? "BelowTheLimit" : (info.param == 1.0e-8f ? "AtTheLimit" : "AboveTheLimit");
    });

TEST (MirlResamplerHQOutput, ImpulseTailEndsInExactZerosWithoutDenormals)
{
    MirlResamplerHQ converter;
    converter.Reset (44100.0 / 48000.0);

    std::vector<float> in (2048, 0.0f);
    in[10] = 1.0f;
    const auto out = resample (converter, in, 2048);

    for (size_t j = 0; j < out.size(); ++j)
    {
        ASSERT_NE (std::fpclassify (out[j]), FP_SUBNORMAL) << "output " << j;
        ASSERT_TRUE (out[j] == 0.0f || std::abs (out[j]) >= 1.0e-8f) << "output " << j;
    }

    // The filter's tail shrinks by about 0.577 per doubled sample, the square root of 0.3333, so
    // it falls from 1 to 1.0e-8 in some 34 of them, or 17 outputs. The impulse is read near output
    // 16, long before the last 512.
    EXPECT_TRUE (std::all_of (out.end() - 512, out.end(), [] (float s) { return s == 0.0f; }));
}

TEST (MirlResamplerHQOutput, ResetClearsHistoryAndKeepsStorage)
{
    std::mt19937 random (7);
    const auto signal = noise (random, 4000);
    const double ratio = 96000.0 / 48000.0;

    MirlResamplerHQ used;
    used.Reset (48000.0 / 44100.0);
    // Grows both buffers past their starting sizes, to 70006 held samples and 2000 doubled ones,
    // so the checks after the reset can tell kept storage from storage allocated anew.
    resample (used, noise (random, 70000), 1000);
    const int capacity = used.getInput().getCapacity();
    const int oversampled = used.getOversampledSize();

    used.Reset (ratio);

    EXPECT_EQ (used.getPosition(), 1.0);
    EXPECT_EQ (used.getInput().getCount(), 6);
    EXPECT_EQ (used.getInput().getCapacity(), capacity);
    EXPECT_EQ (used.getOversampledSize(), oversampled);

    MirlResamplerHQ fresh;
    fresh.Reset (ratio);
    // Equal outputs show that neither the filter's history nor the position of the earlier signal
    // survives, even though its samples remain in the storage.
    EXPECT_EQ (resample (used, signal, 1000), resample (fresh, signal, 1000));
}

//==============================================================================
TEST (MirlResamplerHQFifo, StartsPrimedWithStorageFor65536Samples)
{
    MirlResamplerHQ converter;

    EXPECT_EQ (converter.getPosition(), 1.0);
    EXPECT_EQ (converter.getRatio(), 1.0);
    EXPECT_EQ (converter.getInput().getCount(), 6);
    EXPECT_EQ (converter.getInput().getCapacity(), 65536);
    EXPECT_EQ (converter.getOversampledSize(), 0);
}

class MirlResamplerHQNoOutput : public testing::TestWithParam<int> {};

// Zero and negative output counts must behave alike: the input is appended, while the position,
// the doubled stream and the caller's output stay untouched. The sevens would reveal a write.
TEST_P (MirlResamplerHQNoOutput, CallOnlyAppends)
{
    MirlResamplerHQ converter;
    converter.Reset (44100.0 / 48000.0);

    float out[4] = { 7.0f, 7.0f, 7.0f, 7.0f };
    const std::vector<float> in (100, 0.5f);
    converter.Resample (in.data(), 100, out, GetParam());

    EXPECT_EQ (converter.getInput().getCount(), 106);
    EXPECT_EQ (converter.getPosition(), 1.0);
    EXPECT_EQ (converter.getOversampledSize(), 0);
    EXPECT_TRUE (std::all_of (std::begin (out), std::end (out), [] (float s) { return s == 7.0f; }));
}

INSTANTIATE_TEST_SUITE_P (OutCounts, MirlResamplerHQNoOutput, testing::Values (0, -1, -4096),
    [] (const testing::TestParamInfo<int>& info) { return CaseName::from ("outputs " + std::to_string (info.param)); });

struct DiscardPositionCase
{
    // The threshold is reached exactly at 65534: 1 + 65534 * 0.5 = 32768. One output fewer ends at
    // 32767.5 and drops nothing.
    int outputsBefore;     // at half a sample of input each, from 1.0
    double expectedPosition;
    int expectedDropped;

    friend std::ostream& operator<< (std::ostream& s, const DiscardPositionCase& c)
    {
        return s << c.outputsBefore << " outputs before";
    }
};

class MirlResamplerHQDiscard : public testing::TestWithParam<DiscardPositionCase> {};

TEST_P (MirlResamplerHQDiscard, DropsConsumedSamplesOnceThePositionPasses32768)
{
    const auto c = GetParam();
    MirlResamplerHQ converter;
    converter.Reset (0.5);

    std::vector<float> ramp (32768);
    for (size_t n = 0; n < ramp.size(); ++n)
        ramp[n] = (float) n + 1.0f;

    std::vector<float> out ((size_t) c.outputsBefore);
    // No trim happens in this call, since the position is still 1 when it begins. The converter
    // then holds 32774 samples.
    converter.Resample (ramp.data(), (int) ramp.size(), out.data(), c.outputsBefore);
    const int heldBefore = converter.getInput().getCount();

    const float more[16] = {};
    // Trimming is done on entry, so a second call is needed to see it; asking for no outputs keeps
    // the position from moving on afterwards.
    converter.Resample (more, 16, nullptr, 0);

    // Ratio 0.5 moves the position by 0.25 per doubled sample, which binary holds exactly, so no
    // tolerance is needed.
    EXPECT_EQ (converter.getPosition(), c.expectedPosition);
    EXPECT_EQ (converter.getInput().getCount(), heldBefore + 16 - c.expectedDropped);

    // The first sample kept is the one just before the position, held at index dropped.
    const float firstKept = c.expectedDropped < 6 ? 0.0f : (float) (c.expectedDropped - 6 + 1);
    // Index i holds i - 5 once past the priming, so after dropping 32767 samples the first one
    // kept is 32762. A trim that went one sample too far would lose the left neighbour of the next
    // interpolation.
    EXPECT_EQ (converter.getInput().getData()[0], firstKept);
}

INSTANTIATE_TEST_SUITE_P (Positions, MirlResamplerHQDiscard, testing::Values (
    DiscardPositionCase { 65533, 32767.5, 0 },
    DiscardPositionCase { 65534, 1.0, 32767 },
    DiscardPositionCase { 65535, 1.5, 32767 }),
    CaseName());

// One append larger than the whole storage must keep the primed zeros in front: index 5 is the
// last of them and index 70005 holds the last input, 69999. These whole numbers are exact in
// float.
TEST (MirlResamplerHQFifo, CallBeyondTheStorageGrowsItToExactlyWhatIsHeld)
{
    MirlResamplerHQ converter;
    converter.Reset (1.0);

    std::vector<float> in (70000);
    for (size_t n = 0; n < in.size(); ++n)
        in[n] = (float) n;

    std::vector<float> out (16);
    converter.Resample (in.data(), (int) in.size(), out.data(), 16);

    EXPECT_EQ (converter.getInput().getCapacity(), 70006);
    ASSERT_EQ (converter.getInput().getCount(), 70006);
    EXPECT_EQ (converter.getInput().getData()[5], 0.0f);
    EXPECT_EQ (converter.getInput().getData()[70005], 69999.0f);
}

//==============================================================================
TEST (MirlResamplerHQPastHeld, OutputsWithoutInputReadSilenceNotStaleStorage)
{
    MirlResamplerHQ converter;
    const std::vector<float> loud (1000, 1000.0f);
    // Leaves values of 1000 in the storage behind the six samples that the reset will hold, where
    // a read past the end would find them.
    resample (converter, loud, 0);
    converter.Reset (1.0);

    const auto out = resample (converter, {}, 64);

    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float s) { return s == 0.0f; }));
    // The position moves on by the outputs asked for, 64 here, even when there is no input to
    // cover them.
    EXPECT_EQ (converter.getPosition(), 65.0);
}

struct RunCase
{
    double hostRate;
    // True only lifts the check that the input converter stays within its samples; the run does
    // not demand that it goes past them, and the outputs must still match.
    bool inputMayRunPastHeld;

    friend std::ostream& operator<< (std::ostream& s, const RunCase& c)    { return s << c.hostRate << " Hz"; }
};

class MirlResamplerHQLongRun : public testing::TestWithParam<RunCase> {};

namespace
{
// The host rates of the long runs; 384 kHz is a whole ratio, where the position only lands on whole samples.
const RunCase hostRunCases[] = {
    RunCase { 22050.0, false },
    RunCase { 32000.0, false },
    RunCase { 44100.0, false },
    RunCase { 48000.5, false },
    RunCase { 88200.0, false },
    RunCase { 96000.0, false },
    RunCase { 176400.0, false },
    RunCase { 192000.0, false },
    RunCase { 288000.0, false },
    RunCase { 352800.0, true },
    RunCase { 384000.0, false }
};

// Three seconds of host audio show that the position never drifts. The sanitizers look for memory
// faults, which the first blocks of every length already meet: half a second there, at a sixth of
// the time.
constexpr double longRunSeconds = ZEPHRIN_SANITIZED ? 0.5 : 3.0;

// Fixed host block lengths of the long runs, and random ones from 1 to 2048.
constexpr int variableBlocks = 0;
const int longRunBlockLengths[] = { 32, 64, 441, 512, 1024, 4096, variableBlocks };

std::string blockTrace (int blockLength)
{
    return blockLength == variableBlocks ? std::string ("variable blocks") : "blocks of " + std::to_string (blockLength);
}
} // namespace

// The processor's pair of converters for one channel, on the block lengths it gives them, against
// the plain method: at every rate both must agree bit for bit, and the position must never run past
// the samples held, except the input converter's above 288 kHz (where those reads are silence).
TEST_P (MirlResamplerHQLongRun, HostBlocksNeverReadPastTheSamplesHeld)
{
    const auto c = GetParam();
    const double inputRatio = c.hostRate / internalRate;
    const double outputRatio = internalRate / c.hostRate;

    for (int blockLength : longRunBlockLengths)
    {
        SCOPED_TRACE (blockTrace (blockLength));
        // Seeding again for each block length lets a failing length be rerun on its own with the
        // same samples.
        std::mt19937 random (1234);
        std::uniform_int_distribution<int> variableLength (1, 2048);
        BlockLength48 lengths48 (c.hostRate);

        MirlResamplerHQ input, output;
        // Poisoning goes through Resample and then Reset, so it has to come before the first
        // block.
        poisonStorage (input, inputRatio);
        poisonStorage (output, outputRatio);
        PlainResampler plainInput (inputRatio), plainOutput (outputRatio);

        std::vector<float> got, expected;
        const auto hostSamplesToRun = (int) (longRunSeconds * c.hostRate);

        for (int done = 0; done < hostSamplesToRun;)
        {
            const int numSamples = blockLength == variableBlocks ? variableLength (random) : blockLength;
            const int count48 = lengths48.next (numSamples);
            done += numSamples;

            const auto hostIn = noise (random, numSamples);
            got.resize ((size_t) count48);
            expected.resize ((size_t) count48);
            input.Resample (hostIn.data(), numSamples, got.data(), count48);
            plainInput.resample (hostIn.data(), numSamples, expected.data(), count48);
            // Vectors of floats compare with ==, so a NaN picked up from poisoned storage fails
            // here, while -0 and +0 count as equal.
            ASSERT_EQ (got, expected) << "input converter after " << done << " host samples";

            const auto rackOut = noise (random, count48);
            got.resize ((size_t) numSamples);
            expected.resize ((size_t) numSamples);
            output.Resample (rackOut.data(), count48, got.data(), numSamples);
            plainOutput.resample (rackOut.data(), count48, expected.data(), numSamples);
            ASSERT_EQ (got, expected) << "output converter after " << done << " host samples";
        }

        // Holds at every rate because the 48 kHz lengths are rounded up: this converter has
        // received at least as much as its outputs consume.
        EXPECT_EQ (plainOutput.readsPastHeld, 0);

        // With N host samples received, indices up to N + 5 are held. The surplus output is less
        // than one, so the last read lies below N + 1 + ratio / 2. At 288 kHz, ratio 6, that is N
        // + 4, needing at most N + 5. At 352.8 kHz, ratio 7.35, it is N + 4.675 and may need N +
        // 6. At 384 kHz the step is a whole 4 samples, so no neighbours are read.
        if (! c.inputMayRunPastHeld)
        {
            EXPECT_EQ (plainInput.readsPastHeld, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, MirlResamplerHQLongRun, testing::ValuesIn (hostRunCases), CaseName());

// Above 288 kHz the input converter's position runs up to its ratio ahead of the input; those
// reads must give silence, not whatever the storage last held.
TEST (MirlResamplerHQPastHeld, InputConverterAt352800HzReadsSilenceBeyondItsInput)
{
    const double ratio = 352800.0 / internalRate;
    MirlResamplerHQ converter;
    poisonStorage (converter, ratio);
    PlainResampler plain (ratio);
    BlockLength48 lengths48 (352800.0);
    std::mt19937 random (99);

    for (int block = 0; block < 200; ++block)
    {
        const auto hostIn = noise (random, 512);
        // A block is worth 69.66 samples, so the lengths go 70, 70, 69 and the carry wanders
        // between 0 and 1. Reads go beyond the input once it passes about 0.91.
        const int count48 = lengths48.next (512);
        std::vector<float> got ((size_t) count48), expected ((size_t) count48);
        converter.Resample (hostIn.data(), 512, got.data(), count48);
        plain.resample (hostIn.data(), 512, expected.data(), count48);
        ASSERT_EQ (got, expected) << "block " << block;
    }

    // Proves that the run reached the reads it is about; otherwise the equality above would say
    // nothing of them.
    EXPECT_GT (plain.readsPastHeld, 0) << "the block lengths never ran the position past the input";
}

//==============================================================================
struct HostSetup
{
    double hostRate;
    int maxBlockLength;

    friend std::ostream& operator<< (std::ostream& s, const HostSetup& c)
    {
        return s << c.hostRate << " Hz, blocks up to " << c.maxBlockLength;
    }
};

class MirlResamplerHQAllocation : public testing::TestWithParam<HostSetup> {};

// Checks the counter itself with one allocation from make_unique and one from the vector. If it
// counted nothing, each test that expects 0 would pass for the wrong reason.
TEST (MirlResamplerHQAllocationCounter, CountsAllocationsWhileArmed)
{
    AllocationCounter counter;
    auto p = std::make_unique<int> (1);
    std::vector<float> v (10);

    EXPECT_EQ (counter.count(), 2);
}

// The processor's twelve converters, warmed by one block of the longest length, then several
// seconds of blocks no longer than that: nothing may allocate.
TEST_P (MirlResamplerHQAllocation, SteadyStateAllocatesNothing)
{
    const auto c = GetParam();
    const double inputRatio = c.hostRate / internalRate;
    const double outputRatio = internalRate / c.hostRate;

    MirlResamplerHQ converters[12];
    // Converters 0 to 3 go from the host rate to 48 kHz and 4 to 11 come back, the same split as
    // in runBlock.
    for (int k = 0; k < 12; ++k)
        converters[k].Reset (k < 4 ? inputRatio : outputRatio);

    BlockLength48 lengths48 (c.hostRate);
    std::mt19937 random (5);
    std::uniform_int_distribution<int> blockLength (1, c.maxBlockLength);
    const auto hostSignal = noise (random, c.maxBlockLength);
    std::vector<float> hostOut ((size_t) c.maxBlockLength);
    // The product is cut to a whole number, so adding 2 covers the rounding up: 4096 samples at
    // 44.1 kHz are worth 4458.2, which makes room for 4460 where 4459 are needed.
    std::vector<float> rack ((size_t) (c.maxBlockLength * outputRatio) + 2);
    const auto rackSignal = noise (random, (int) rack.size());

    // The converters of one direction overwrite the same buffer, which is fine because only
    // allocations are checked here, not samples. All twelve share one count48, so the length
    // helper must advance once per block.
    const auto runBlock = [&] (int numSamples)
    {
        const int count48 = lengths48.next (numSamples);

        for (int k = 0; k < 4; ++k)
            converters[k].Resample (hostSignal.data(), numSamples, rack.data(), count48);

        for (int k = 4; k < 12; ++k)
            converters[k].Resample (rackSignal.data(), count48, hostOut.data(), numSamples);
    };

    // The longest block comes first, while the carry is still 0, so it gets the full rounded-up
    // length. No later block can ask for more doubled samples than this one did.
    runBlock (c.maxBlockLength);

    // Armed only after the warm-up and after the test's own vectors exist, as their allocations
    // would be counted too.
    AllocationCounter counter;
    for (int done = 0; done < (int) (5.0 * c.hostRate);)
    {
        const int numSamples = blockLength (random);
        runBlock (numSamples);
        done += numSamples;
    }

    EXPECT_EQ (counter.count(), 0);
}

INSTANTIATE_TEST_SUITE_P (HostRates, MirlResamplerHQAllocation, testing::Values (
    HostSetup { 22050.0, 512 },
    HostSetup { 44100.0, 4096 },
    HostSetup { 96000.0, 1024 },
    HostSetup { 384000.0, 4096 }),
    CaseName());

struct GrowthCase
{
    // The counts of two calls on one converter at ratio 1, and how many allocations the second may
    // make.
    int firstIn, firstOut, secondIn, secondOut, expectedAllocations;

    friend std::ostream& operator<< (std::ostream& s, const GrowthCase& c)
    {
        return s << c.firstIn << "->" << c.firstOut << " then " << c.secondIn << "->" << c.secondOut;
    }
};

class MirlResamplerHQGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P (MirlResamplerHQGrowth, AllocatesOnlyWhenACallNeedsMoreThanHeld)
{
    const auto c = GetParam();
    MirlResamplerHQ converter;
    converter.Reset (1.0);
    // Sized for the larger of the two calls beforehand, so that growing the test's own buffers
    // cannot be counted.
    std::vector<float> in ((size_t) std::max (c.firstIn, c.secondIn), 0.25f);
    std::vector<float> out ((size_t) std::max (c.firstOut, c.secondOut));
    converter.Resample (in.data(), c.firstIn, out.data(), c.firstOut);

    {
        // Counts the second call alone; the first may allocate as it likes.
        AllocationCounter counter;
        converter.Resample (in.data(), c.secondIn, out.data(), c.secondOut);
        EXPECT_EQ (counter.count(), c.expectedAllocations);
    }

    // The doubled stream holds two samples per output and does not shrink: 512 outputs followed by
    // 256 leave 1024, and 512 followed by 513 leave 1026.
    EXPECT_EQ (converter.getOversampledSize(), 2 * std::max (c.firstOut, c.secondOut));
}

// In the last case 6 + 16 + 70000 = 70022 samples exceed the storage of 65536, while the 16
// outputs fit the doubled stream already there. That isolates the one allocation of the FIFO.
INSTANTIATE_TEST_SUITE_P (Calls, MirlResamplerHQGrowth, testing::Values (
    GrowthCase { 512, 512, 512, 512, 0 },
    GrowthCase { 512, 512, 256, 256, 0 },
    GrowthCase { 512, 512, 513, 513, 1 },        // the doubled stream grows
    GrowthCase { 16, 16, 70000, 16, 1 }),       // the FIFO grows
    [] (const testing::TestParamInfo<GrowthCase>& info)
    {
        const auto& c = info.param;
        return CaseName::from ("in " + std::to_string (c.firstIn) + " out " + std::to_string (c.firstOut)
                               + " then in " + std::to_string (c.secondIn) + " out " + std::to_string (c.secondOut));
    });

//==============================================================================
namespace
{
std::vector<MirlResamplerHQGroup::Kernel> availableKernels()
{
    std::vector<MirlResamplerHQGroup::Kernel> kernels { MirlResamplerHQGroup::Kernel::sse2 };

    // The AVX2 kernel is offered only where the processor has it, since running its instructions
    // elsewhere would crash the test. On such machines the tests cover SSE2 alone.
    if (MirlResamplerHQGroup::hasAvx2())
        kernels.push_back (MirlResamplerHQGroup::Kernel::avx2);

    return kernels;
}

const char* kernelName (MirlResamplerHQGroup::Kernel kernel)
{
    return kernel == MirlResamplerHQGroup::Kernel::avx2 ? "AVX2" : "SSE2";
}

/** Channels of one block, with the pointer arrays a group takes. */
struct Channels
{
    // All lanes start as zeros, so lanes that a test leaves unfilled are silent and outputs never
    // written compare equal on both sides.
    Channels (int numChannels, int length)
        : samples ((size_t) numChannels, std::vector<float> ((size_t) length)) {}

    // The pointers lead into samples and hold only until a lane's vector is replaced. Assigning
    // the result of noise() to a lane does replace its buffer, so lanes must be filled before this
    // is called. It also allocates, so it has to stay outside spans where allocations are counted.
    std::vector<float*> pointers()
    {
        std::vector<float*> p;

        for (auto& channel : samples)
            p.push_back (channel.data());

        return p;
    }

    std::vector<std::vector<float>> samples;
};
} // namespace

class MirlResamplerHQGroupLongRun : public testing::TestWithParam<RunCase> {};

// The processor's two groups against its twelve per-channel converters, on the block lengths it
// gives them: every output sample of every lane must be the same bit for bit, with each kernel.
TEST_P (MirlResamplerHQGroupLongRun, GivesTheSamplesOfTwelvePerChannelConverters)
{
    const auto c = GetParam();
    const double inputRatio = c.hostRate / internalRate;
    const double outputRatio = internalRate / c.hostRate;

    for (auto kernel : availableKernels())
    {
        for (int blockLength : longRunBlockLengths)
        {
            SCOPED_TRACE (std::string (kernelName (kernel)) + ", " + blockTrace (blockLength));
            std::mt19937 random (1234);
            std::uniform_int_distribution<int> variableLength (1, 2048);
            BlockLength48 lengths48 (c.hostRate);

            // The groups mirror the converters below: the 4 input lanes match converters 0 to 3
            // and the 8 output lanes match 4 to 11.
            MirlResamplerHQGroup inputGroup (4, kernel), outputGroup (8, kernel);
            inputGroup.Reset (inputRatio);
            outputGroup.Reset (outputRatio);
            MirlResamplerHQ converters[12];

            for (int k = 0; k < 12; ++k)
                converters[k].Reset (k < 4 ? inputRatio : outputRatio);

            const auto hostSamplesToRun = (int) (longRunSeconds * c.hostRate);

            for (int done = 0; done < hostSamplesToRun;)
            {
                const int numSamples = blockLength == variableBlocks ? variableLength (random) : blockLength;
                const int count48 = lengths48.next (numSamples);
                done += numSamples;

                Channels hostIn (4, numSamples), got48 (4, count48), expected48 (4, count48);

                for (auto& channel : hostIn.samples)
                    channel = noise (random, numSamples);

                // Taken after the lanes are filled, and shared by the group and the single
                // converters so that both read the very same samples.
                const auto inPointers = hostIn.pointers();
                // The result tells whether the group accepted the call. The temporary array of
                // output pointers lives until the end of this statement, which is long enough for
                // the call.
                ASSERT_TRUE (inputGroup.Resample (inPointers.data(), 4, numSamples, got48.pointers().data(), count48));

                for (int k = 0; k < 4; ++k)
                    converters[k].Resample (inPointers[(size_t) k], numSamples, expected48.samples[(size_t) k].data(), count48);

                ASSERT_EQ (got48.samples, expected48.samples) << "inputs after " << done << " host samples";

                Channels rack (8, count48), got (8, numSamples), expected (8, numSamples);

                for (auto& channel : rack.samples)
                    channel = noise (random, count48);

                const auto rackPointers = rack.pointers();
                ASSERT_TRUE (outputGroup.Resample (rackPointers.data(), 8, count48, got.pointers().data(), numSamples));

                for (int k = 0; k < 8; ++k)
                    converters[4 + k].Resample (rackPointers[(size_t) k], count48, expected.samples[(size_t) k].data(), numSamples);

                ASSERT_EQ (got.samples, expected.samples) << "outputs after " << done << " host samples";
            }

            // A group has a single position for all its lanes, so one converter of each direction
            // is enough to compare with. Equality is exact, as both must add up the same steps
            // with the same rounding.
            EXPECT_EQ (inputGroup.getPosition(), converters[0].getPosition());
            EXPECT_EQ (outputGroup.getPosition(), converters[4].getPosition());
        }
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, MirlResamplerHQGroupLongRun, testing::ValuesIn (hostRunCases), CaseName());

struct LaneCase
{
    // How many lanes, counted from lane 0, get input before and after the change.
    int firstLiveLanes, laterLiveLanes;

    friend std::ostream& operator<< (std::ostream& s, const LaneCase& c)
    {
        return s << c.firstLiveLanes << " live lanes then " << c.laterLiveLanes;
    }
};

class MirlResamplerHQGroupHandOver : public testing::TestWithParam<LaneCase> {};

// Lanes that go silent or come alive between resets cannot share the position: the group refuses
// the call, and per-channel converters that take its state over go on exactly as converters that
// had been called only for their live lanes from the start.
TEST_P (MirlResamplerHQGroupHandOver, PerChannelConvertersGoOnFromTheGroupsState)
{
    const auto c = GetParam();
    const double ratio = 48000.0 / 44100.0;
    MirlResamplerHQGroup group (8);
    group.Reset (ratio);
    MirlResamplerHQ expected[8], takenOver[8];

    for (auto& converter : expected)
        converter.Reset (ratio);

    std::mt19937 random (7);
    // Passing 48000 * ratio makes the helper divide by the ratio, so it gives the outputs for 256
    // inputs: 235.2, returned as 236, 235, 235 and so on. The same helper serves both halves, so
    // the carry runs on across the hand-over.
    BlockLength48 lengths (48000.0 * ratio);
    // Calls only the live lanes. The others keep the state they had, which is what the hand-over
    // must reproduce for them.
    const auto runExpected = [&] (Channels& in, int live, int inCount, Channels& out, int outCount)
    {
        for (int k = 0; k < live; ++k)
            expected[k].Resample (in.samples[(size_t) k].data(), inCount, out.samples[(size_t) k].data(), outCount);
    };

    for (int block = 0; block < 100; ++block)
    {
        const int count = lengths.next (256);
        Channels in (8, 256), got (8, count), want (8, count);

        for (int k = 0; k < c.firstLiveLanes; ++k)
            in.samples[(size_t) k] = noise (random, 256);

        ASSERT_TRUE (group.Resample (in.pointers().data(), c.firstLiveLanes, 256, got.pointers().data(), count));
        runExpected (in, c.firstLiveLanes, 256, want, count);

        for (int k = 0; k < c.firstLiveLanes; ++k)
            ASSERT_EQ (got.samples[(size_t) k], want.samples[(size_t) k]) << "lane " << k << ", block " << block;
    }

    Channels in (8, 256), out (8, 300);
    // The refused call must leave the group unchanged: the expected converters never see this
    // block, so any state it altered would show in the comparisons after the hand-over.
    EXPECT_FALSE (group.Resample (in.pointers().data(), c.laterLiveLanes, 256, out.pointers().data(), 279));

    MirlResamplerHQ* targets[8];
    for (int k = 0; k < 8; ++k)
        targets[k] = &takenOver[k];

    // The targets were never reset by the test and still have their default ratio of 1, so ratio,
    // position, history and held samples all have to come from the group.
    group.handOver (targets);

    for (int block = 0; block < 100; ++block)
    {
        const int count = lengths.next (256);
        Channels hostIn (8, 256), got (8, count), want (8, count);

        for (int k = 0; k < c.laterLiveLanes; ++k)
        {
            hostIn.samples[(size_t) k] = noise (random, 256);
            takenOver[k].Resample (hostIn.samples[(size_t) k].data(), 256, got.samples[(size_t) k].data(), count);
        }

        runExpected (hostIn, c.laterLiveLanes, 256, want, count);
        // Compares all eight lanes; those without input are zeros on both sides.
        ASSERT_EQ (got.samples, want.samples) << "block " << block << " after the hand-over";
    }
}

INSTANTIATE_TEST_SUITE_P (Lanes, MirlResamplerHQGroupHandOver, testing::Values (
    LaneCase { 2, 8 },
    LaneCase { 8, 2 },
    LaneCase { 1, 5 }),
    CaseName());

// Unlike the test of single converters, this one runs no warm-up block, so the group must have
// room for blocks of up to 4096 from its construction and reset on.
TEST (MirlResamplerHQGroup, SteadyStateAllocatesNothing)
{
    MirlResamplerHQGroup group (8);
    group.Reset (44100.0 / 48000.0);
    // 4096 samples at 44.1 kHz become at most 4459, so 4500 per output lane is enough.
    Channels in (8, 4096), out (8, 4500);
    // Both pointer arrays are built before the counter is armed, because building them allocates.
    const auto inPointers = in.pointers();
    const auto outPointers = out.pointers();
    std::mt19937 random (3);
    std::uniform_int_distribution<int> blockLength (1, 4096);
    BlockLength48 lengths (44100.0);

    AllocationCounter counter;

    for (int done = 0; done < 5 * 48000;)
    {
        const int numSamples = blockLength (random);
        group.Resample (inPointers.data(), 8, numSamples, outPointers.data(), lengths.next (numSamples));
        done += numSamples;
    }

    EXPECT_EQ (counter.count(), 0);
}

// prepareToPlay maps the storage of converters that may hold samples: writing the free storage
// must leave every later output as it was, for the per-channel converter and the group alike.
TEST (MirlResamplerHQStorage, MappingItBetweenCallsChangesNoOutput)
{
    std::mt19937 random (99);
    const double ratio = 44100.0 / internalRate;
    MirlResamplerHQ mapped, untouched;
    MirlResamplerHQGroup mappedGroup (4), untouchedGroup (4);

    for (auto* c : { &mapped, &untouched })
        c->Reset (ratio);

    for (auto* g : { &mappedGroup, &untouchedGroup })
        g->Reset (ratio);

    for (int block = 0; block < 40; ++block)
    {
        const auto in = noise (random, 300 + 37 * block);
        // Asks for three outputs fewer than the input is worth, so a backlog builds up: 300
        // samples are worth 326 whole outputs and 323 are taken. Mapping thus always meets a
        // converter that still holds unread samples.
        const int outCount = (int) ((double) in.size() / ratio) - 3;

        mapped.MapStorage();
        mappedGroup.MapStorage();
        ASSERT_EQ (resample (mapped, in, outCount), resample (untouched, in, outCount)) << "block " << block;

        std::array<std::vector<float>, 2> outs { std::vector<float> ((size_t) outCount), std::vector<float> ((size_t) outCount) };
        const float* ins[4] = { in.data(), in.data(), in.data(), in.data() };
        // Only lane 0 is given an output buffer, so the group has to take null for the other
        // lanes, and lane 0 alone is compared.
        float* mappedOut[4] = { outs[0].data(), nullptr, nullptr, nullptr };
        float* untouchedOut[4] = { outs[1].data(), nullptr, nullptr, nullptr };
        ASSERT_TRUE (mappedGroup.Resample (ins, 4, (int) in.size(), mappedOut, outCount));
        ASSERT_TRUE (untouchedGroup.Resample (ins, 4, (int) in.size(), untouchedOut, outCount));
        ASSERT_EQ (outs[0], outs[1]) << "group, block " << block;
    }
}

//==============================================================================
namespace
{
enum class EdgeSignal
{
    decayingImpulses,   // tails that die through the flush limit into exact zeros
    negativeZeros,      // -0 in; at ratio 2 every read is whole, so the filter sees -0 and flushes it to +0
    nearTheLimit,       // values around the flush limit all the time
    halfSilent          // noise in some lanes, silence in the others
};

struct EdgeCase
{
    // A ratio above 1 takes in more samples than it gives out. Only the first liveLanes of the
    // group's lanes get input and are compared.
    double ratio;
    int lanes, liveLanes;
    EdgeSignal signal;
    const char* name;

    friend std::ostream& operator<< (std::ostream& s, const EdgeCase& c)    { return s << c.name; }
};

// Here start is the number of samples already sent, so impulses and sine continue across block
// borders instead of starting over in each block.
std::vector<float> edgeInput (EdgeSignal signal, int lane, int start, int count, std::mt19937& random)
{
    std::vector<float> in ((size_t) count);

    for (int n = 0; n < count; ++n)
    {
        const int at = start + n;

        switch (signal)
        {
            // Lanes get their impulses 40 samples apart, lane 3 at 120, 3120 and so on, so that
            // lanes sharing a vector register flush at different times.
            case EdgeSignal::decayingImpulses: in[(size_t) n] = at % 3000 == 40 * lane ? 1.0f : 0.0f; break;
            case EdgeSignal::negativeZeros:    in[(size_t) n] = -0.0f; break;
            // A peak of 1.5e-8 carries the sine back and forth across the flush limit of 1.0e-8,
            // and each lane is shifted by one radian so that they cross at different moments.
            case EdgeSignal::nearTheLimit:     in[(size_t) n] = (float) (1.5e-8 * std::sin (0.01 * at + lane)); break;
            case EdgeSignal::halfSilent:       in[(size_t) n] = lane % 2 == 0 ? std::uniform_real_distribution<float> (-1.0f, 1.0f) (random) : 0.0f; break;
        }
    }

    return in;
}

// Comparing bit patterns tells -0 from +0, which == on floats does not; a kernel that flushed to
// the wrong zero would otherwise go unnoticed.
std::vector<juce::uint32> bitsOf (const std::vector<float>& samples)
{
    std::vector<juce::uint32> bits (samples.size());
    std::memcpy (bits.data(), samples.data(), samples.size() * sizeof (float));
    return bits;
}
} // namespace

class MirlResamplerHQGroupEdges : public testing::TestWithParam<EdgeCase> {};

// Signals that reach the filter's flush, whole read positions, steps of several samples and
// partly live groups: every live lane's output has the bits of its own converter's, each kernel.
TEST_P (MirlResamplerHQGroupEdges, EveryLiveLaneHasTheBitsOfItsOwnConverter)
{
    const auto c = GetParam();

    for (auto kernel : availableKernels())
    {
        SCOPED_TRACE (kernelName (kernel));
        // Lengths have their own engine, so the number of samples drawn for the noise does not
        // alter the sequence of block lengths.
        std::mt19937 random (5), lengthRandom (6);
        std::uniform_int_distribution<int> variableLength (1, 700);
        MirlResamplerHQGroup group (c.lanes, kernel);
        group.Reset (c.ratio);
        std::vector<MirlResamplerHQ> converters ((size_t) c.liveLanes);

        for (auto& converter : converters)
            converter.Reset (c.ratio);

        // The fraction of an output not yet asked for. Rounding down and carrying the rest means
        // the outputs never outrun the input: at ratio 8, 20 samples are worth 2.5, so 2 are taken
        // and 0.5 is kept. A block of fewer than 8 samples may ask for none, which covers calls
        // that only append.
        double owed = 0.0;

        for (int done = 0; done < 40000;)
        {
            const int inCount = variableLength (lengthRandom);
            owed += inCount / c.ratio;
            const auto outCount = (int) owed;
            owed -= outCount;

            Channels in (c.lanes, inCount), got (c.lanes, outCount), expected (c.lanes, outCount);

            // Lanes from liveLanes on stay silent and have no converter to compare with; the group
            // is told the live count instead.
            for (int lane = 0; lane < c.liveLanes; ++lane)
                in.samples[(size_t) lane] = edgeInput (c.signal, lane, done, inCount, random);

            auto inPointers = in.pointers();
            auto outPointers = got.pointers();
            ASSERT_TRUE (group.Resample (inPointers.data(), c.liveLanes, inCount, outPointers.data(), outCount));

            for (int lane = 0; lane < c.liveLanes; ++lane)
            {
                converters[(size_t) lane].Resample (inPointers[(size_t) lane], inCount, expected.samples[(size_t) lane].data(), outCount);
                ASSERT_EQ (bitsOf (got.samples[(size_t) lane]), bitsOf (expected.samples[(size_t) lane]))
                    << "lane " << lane << " after " << done << " input samples";
            }

            done += inCount;
        }

        // The positions must agree to the last bit even after steps of several samples and blocks
        // without outputs.
        EXPECT_EQ (group.getPosition(), converters[0].getPosition());
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, MirlResamplerHQGroupEdges, testing::Values (
    EdgeCase { 44100.0 / 48000.0, 4, 4, EdgeSignal::decayingImpulses, "impulse tails, 44.1 to 48 kHz" },
    EdgeCase { 48000.0 / 44100.0, 8, 8, EdgeSignal::decayingImpulses, "impulse tails, 48 to 44.1 kHz" },
    EdgeCase { 2.0, 8, 8, EdgeSignal::negativeZeros, "negative zeros read at whole positions" },
    EdgeCase { 44100.0 / 48000.0, 4, 3, EdgeSignal::nearTheLimit, "near the flush limit, three of four lanes" },
    EdgeCase { 1.0, 8, 8, EdgeSignal::halfSilent, "whole positions at ratio 1" },
    EdgeCase { 0.25, 8, 6, EdgeSignal::decayingImpulses, "four times up, six of eight lanes" },
    EdgeCase { 4.0, 4, 4, EdgeSignal::halfSilent, "four times down" },
    EdgeCase { 8.0, 8, 5, EdgeSignal::halfSilent, "eight times down, five of eight lanes" }),
    CaseName());

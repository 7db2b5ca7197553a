#include "core/MirlResamplerHQ.h"
#include "core/MirlResamplerHQGroup.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The rack's converter against the libraries a user could pick instead, on the same signal:
// throughput per block size, and beside it the alias rejection and passband error of each.

namespace
{
constexpr double twoPi = 6.283185307179586;

enum ConverterKind
{
    mirl,
    srcSincFastest,
    srcLinear,
    soxrQuick,
    soxrHigh,
    mirlGroup
};

const char* const converterNames[] = { "MirlResamplerHQ", "libsamplerate SINC_FASTEST", "libsamplerate LINEAR",
                                       "soxr QQ", "soxr HQ", "MirlResamplerHQGroup of 8" };

struct Rates
{
    int in, out;
};

const Rates directions[] = { { 44100, 48000 }, { 48000, 44100 } };

/** One converter behind one face: takes a block of input, returns how many samples it wrote. */
class Converter
{
public:
    virtual ~Converter() = default;
    virtual int process (const float* in, int inCount, float* out, int outCapacity) = 0;

    /** Channels converted per call: items count samples of every one. */
    virtual int channels() const    { return 1; }
};

class MirlConverter : public Converter
{
public:
    explicit MirlConverter (Rates r) : rates (r)    { converter.Reset ((double) r.in / r.out); }

    int process (const float* in, int inCount, float* out, int) override
    {
        // As many outputs as the input given so far supports, as the processor keeps the balance.
        totalIn += inCount;
        const auto due = totalIn * rates.out / rates.in;
        const auto outCount = (int) (due - totalOut);
        totalOut = due;
        converter.Resample (in, inCount, out, outCount);
        return outCount;
    }

private:
    MirlResamplerHQ converter;
    Rates rates;
    std::int64_t totalIn = 0, totalOut = 0;
};

/** The processor's output group: eight lanes of the same signal, one shared position; lane 0 is
    returned. */
class MirlGroupConverter : public Converter
{
public:
    explicit MirlGroupConverter (Rates r) : rates (r)
    {
        group.Reset ((double) r.in / r.out);

        for (auto& lane : lanes)
            lane.resize ((size_t) 16384);
    }

    int process (const float* in, int inCount, float* out, int) override
    {
        totalIn += inCount;
        const auto due = totalIn * rates.out / rates.in;
        const auto outCount = (int) (due - totalOut);
        totalOut = due;

        const float* inputs[8];
        float* outputs[8];

        for (int k = 0; k < 8; ++k)
        {
            inputs[k] = in;
            outputs[k] = k == 0 ? out : lanes[(size_t) k].data();
        }

        group.Resample (inputs, 8, inCount, outputs, outCount);
        return outCount;
    }

    int channels() const override    { return 8; }

private:
    MirlResamplerHQGroup group { 8 };
    std::array<std::vector<float>, 8> lanes;
    Rates rates;
    std::int64_t totalIn = 0, totalOut = 0;
};

class SampleRateConverter : public Converter
{
public:
    SampleRateConverter (Rates r, int type) : ratio ((double) r.out / r.in)
    {
        int error = 0;
        state = src_new (type, 1, &error);

        if (state == nullptr)
            throw std::runtime_error (src_strerror (error));
    }

    ~SampleRateConverter() override    { src_delete (state); }

    int process (const float* in, int inCount, float* out, int outCapacity) override
    {
        SRC_DATA data {};
        data.data_in = in;
        data.input_frames = inCount;
        data.data_out = out;
        data.output_frames = outCapacity;
        data.src_ratio = ratio;
        src_process (state, &data);

        // Every converter must take the whole block, or the timings would not compare.
        if (data.input_frames_used != inCount)
            throw std::runtime_error ("libsamplerate left input behind");

        return (int) data.output_frames_gen;
    }

private:
    SRC_STATE* state = nullptr;
    double ratio;
};

class SoxrConverter : public Converter
{
public:
    SoxrConverter (Rates r, unsigned long recipe)
    {
        const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const auto quality = soxr_quality_spec (recipe, 0);
        const auto runtime = soxr_runtime_spec (1);    // one thread, like the others
        soxr_error_t error = nullptr;
        state = soxr_create (r.in, r.out, 1, &error, &io, &quality, &runtime);

        if (state == nullptr)
            throw std::runtime_error (error != nullptr ? error : "soxr_create failed");
    }

    ~SoxrConverter() override    { soxr_delete (state); }

    int process (const float* in, int inCount, float* out, int outCapacity) override
    {
        size_t used = 0, written = 0;
        soxr_process (state, in, (size_t) inCount, &used, out, (size_t) outCapacity, &written);

        if (used != (size_t) inCount)
            throw std::runtime_error ("soxr left input behind");

        return (int) written;
    }

private:
    soxr_t state = nullptr;
};

std::unique_ptr<Converter> makeConverter (int kind, Rates r)
{
    switch (kind)
    {
        case srcSincFastest: return std::make_unique<SampleRateConverter> (r, SRC_SINC_FASTEST);
        case srcLinear:      return std::make_unique<SampleRateConverter> (r, SRC_LINEAR);
        case soxrQuick:      return std::make_unique<SoxrConverter> (r, SOXR_QQ);
        case soxrHigh:       return std::make_unique<SoxrConverter> (r, SOXR_HQ);
        case mirlGroup:      return std::make_unique<MirlGroupConverter> (r);
        default:             return std::make_unique<MirlConverter> (r);
    }
}

int outputCapacity (int inCount)    { return inCount * 2 + 256; }

/** Two seconds of a tone mixture at the input rate: the signal every converter is timed on. */
const std::vector<float>& timingSignal (int rate)
{
    static std::map<int, std::vector<float>> signals;
    auto& signal = signals[rate];

    if (signal.empty())
    {
        signal.resize ((size_t) (2 * rate));
        for (size_t n = 0; n < signal.size(); ++n)
        {
            const double t = (double) n / rate;
            signal[n] = (float) (0.3 * std::sin (twoPi * 440.0 * t) + 0.2 * std::sin (twoPi * 3520.0 * t)
                                 + 0.1 * std::sin (twoPi * 15000.0 * t));
        }
    }

    return signal;
}

struct Quality
{
    double aliasRejectionDb = 1000.0;       // worst tone: the tone against everything else in the output
    double passbandErrorDb = 0.0;           // largest gain error of a tone up to 20 kHz
    double aliasRejectionTo10kDb = 1000.0;  // the same two over tones up to 10 kHz
    double passbandErrorTo10kDb = 0.0;
};

/** Converts a sine of a whole number of hertz and splits one second of the settled output into
    that tone and the rest: over exactly one second every component sits on whole cycles, so the
    split is exact. Returns the tone's gain and how far the rest lies below the tone, in dB. */
std::pair<double, double> measureTone (int kind, Rates r, int frequency)
{
    constexpr double amplitude = 0.5;
    std::vector<float> in ((size_t) (3 * r.in));
    for (size_t n = 0; n < in.size(); ++n)
        in[n] = (float) (amplitude * std::sin (twoPi * frequency * (double) n / r.in));

    auto converter = makeConverter (kind, r);
    std::vector<float> out;
    std::vector<float> block ((size_t) outputCapacity (512));

    for (size_t done = 0; done + 512 <= in.size(); done += 512)
    {
        const int written = converter->process (in.data() + done, 512, block.data(), (int) block.size());
        out.insert (out.end(), block.begin(), block.begin() + written);
    }

    const int count = r.out;
    if ((int) out.size() < 2 * count)
        throw std::runtime_error ("converter returned less than two seconds");

    const auto* y = out.data() + count;    // the first second lets every filter settle
    double mean = 0.0, c = 0.0, s = 0.0;
    const bool toneSurvives = 2 * frequency < r.out;

    for (int n = 0; n < count; ++n)
    {
        const double phase = twoPi * frequency * (double) n / r.out;
        mean += y[n];
        c += y[n] * std::cos (phase);
        s += y[n] * std::sin (phase);
    }

    mean /= count;
    c = toneSurvives ? 2.0 * c / count : 0.0;
    s = toneSurvives ? 2.0 * s / count : 0.0;

    double rest = 0.0;
    for (int n = 0; n < count; ++n)
    {
        const double phase = twoPi * frequency * (double) n / r.out;
        const double e = y[n] - mean - c * std::cos (phase) - s * std::sin (phase);
        rest += e * e;
    }

    const double tonePower = amplitude * amplitude / 2.0;
    const double gainDb = 20.0 * std::log10 (std::sqrt (c * c + s * s) / amplitude);
    const double rejectionDb = 10.0 * std::log10 (tonePower / std::max (rest / count, 1.0e-30));
    return { gainDb, rejectionDb };
}

const Quality& quality (int kind, int direction)
{
    static std::map<std::pair<int, int>, Quality> measured;
    const auto key = std::make_pair (kind, direction);

    if (auto found = measured.find (key); found != measured.end())
        return found->second;

    const auto r = directions[direction];
    Quality q;

    std::vector<int> tones { 20, 100, 1000, 5000, 10000, 15000, 18000, 20000 };

    // Going down, what lies between the two Nyquist frequencies must go entirely.
    if (r.out < r.in)
        tones.insert (tones.end(), { 22500, 23000, 23500 });

    for (const auto frequency : tones)
    {
        const auto [gainDb, rejectionDb] = measureTone (kind, r, frequency);
        q.aliasRejectionDb = std::min (q.aliasRejectionDb, rejectionDb);

        if (frequency <= 20000)
            q.passbandErrorDb = std::max (q.passbandErrorDb, std::abs (gainDb));

        if (frequency <= 10000)
        {
            q.aliasRejectionTo10kDb = std::min (q.aliasRejectionTo10kDb, rejectionDb);
            q.passbandErrorTo10kDb = std::max (q.passbandErrorTo10kDb, std::abs (gainDb));
        }
    }

    return measured[key] = q;
}

void BM_Resample (benchmark::State& state)
{
    const auto kind = (int) state.range (0);
    const auto direction = (int) state.range (1);
    const auto blockSize = (int) state.range (2);
    const auto r = directions[direction];

    const auto& q = quality (kind, direction);
    const auto& signal = timingSignal (r.in);
    auto converter = makeConverter (kind, r);
    std::vector<float> out ((size_t) outputCapacity (blockSize));
    size_t offset = 0;

    for (auto _ : state)
    {
        if (offset + (size_t) blockSize > signal.size())
            offset = 0;

        benchmark::DoNotOptimize (converter->process (signal.data() + offset, blockSize, out.data(), (int) out.size()));
        benchmark::ClobberMemory();
        offset += (size_t) blockSize;
    }

    // Items are input samples of each channel.
    state.SetItemsProcessed (state.iterations() * blockSize * converter->channels());
    state.SetLabel (std::string (converterNames[kind]) + (direction == 0 ? " 44.1k->48k" : " 48k->44.1k"));
    state.counters["alias_rej_dB"] = q.aliasRejectionDb;
    state.counters["passband_err_dB"] = q.passbandErrorDb;
    state.counters["alias_rej_10k_dB"] = q.aliasRejectionTo10kDb;
    state.counters["passband_err_10k_dB"] = q.passbandErrorTo10kDb;
}
} // namespace

BENCHMARK (BM_Resample)
    ->ArgNames ({ "converter", "direction", "block" })
    ->ArgsProduct ({ { mirl, mirlGroup, srcSincFastest, srcLinear, soxrQuick, soxrHigh }, { 0, 1 }, { 64, 512, 2048 } });

#pragma once

#include "core/FlexibleAudioBuffer.h"

#include <juce_core/juce_core.h>

#include <memory>

/** Converts one channel between two sample rates, block by block, keeping its history.

    Each call appends its input to a FIFO, reads the FIFO at twice the output rate by cubic
    interpolation, low-passes that doubled stream and keeps every second sample. The caller keeps
    inputs and outputs in balance (outputs times the ratio equal the inputs over time); where it
    asks for more than its input supports, the missing samples read as silence.
*/
class MirlResamplerHQ
{
public:
    MirlResamplerHQ();
    virtual ~MirlResamplerHQ();

    /** Sets the ratio (input rate divided by output rate) and clears all history; keeps the storage. */
    void Reset (double ratio);

    /** Maps the input storage's pages now, off the audio thread (see FlexibleAudioBuffer). */
    void MapStorage()    { mInput.MapStorage(); }

    /** Appends inCount samples from in and writes exactly outCount samples to out. */
    // Audio thread.
    void Resample (const float* in, int inCount, float* out, int outCount);

    /** Replaces the history by one taken over from a twin that ran the same calls: count samples
        read every stride floats from held, the read position and the filter's last inputs and
        outputs (newest first). Ratio and storage stay. */
    void restore (const float* held, int count, int stride, double position,
                  double x1, double x2, double y1, double y2);

    /** The value at a position among count samples read every stride floats from x; points
        outside those samples are silence. */
    static float valueAtChecked (const float* x, int stride, int count, double position) noexcept;

    // Low-pass at 0.375 of the doubled stream's rate, Q = 1/sqrt(2).
    static constexpr double filterB0 = 0.5690355937288492;
    static constexpr double filterB1 = 1.1380711874576983;
    static constexpr double filterB2 = 0.5690355937288492;
    static constexpr double filterA1 = 0.9428090415820632;
    static constexpr double filterA2 = 0.33333333333333326;

    /** Filter outputs this small become exactly 0, keeping the recursion free of denormals. */
    static constexpr double flushLimit = 1.0e-8;

    /** Read position in the FIFO, in input samples from the first sample held. */
    double getPosition() const noexcept                     { return mPosition; }
    double getRatio() const noexcept                        { return mRatio; }
    const FlexibleAudioBuffer& getInput() const noexcept    { return mInput; }
    int getOversampledSize() const noexcept                 { return mOversampledSize; }

private:
    void prime();

    FlexibleAudioBuffer mInput { 65536 };
    std::unique_ptr<float[]> mOversampled;
    int mOversampledSize = 0;
    double mPosition = 1.0;

    double mB0 = filterB0;
    double mB1 = filterB1;
    double mB2 = filterB2;
    double mA1 = filterA1;
    double mA2 = filterA2;

    double mX1 = 0.0, mX2 = 0.0;
    double mY1 = 0.0, mY2 = 0.0;
    double mRatio = 1.0;
    double mStep = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MirlResamplerHQ)
};

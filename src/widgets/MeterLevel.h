#pragma once

#include <cmath>

/** The smoothing that both level meters share: a level to reach and a ramp of a few timer ticks
    towards it. Levels from Java are made safe for the float and pixel arithmetic here. */
class MeterLevel
{
public:
    /** Ramps this many ticks. */
    explicit MeterLevel (int rampTicks) : rampLength (rampTicks) {}

    /** NaN and infinite levels are ignored (false); others are clamped to ±maxLevel. */
    static bool makeSafe (double input, float& level)
    {
        if (! std::isfinite (input))
            return false;

        level = (float) (input > maxLevel ? maxLevel : (input < -maxLevel ? -maxLevel : input));
        return true;
    }

    /** Starts a ramp from the running value towards the level. */
    void startRamp (float level)
    {
        target = level;
        stepsLeft = rampLength;
        step = (level - rampValue) / (float) rampLength;
    }

    /** Shows the level at the next tick without a ramp. */
    void jumpTo (float level)
    {
        rampValue = target = level;
        stepsLeft = 0;
    }

    /** One timer tick: the level to draw now. */
    float tick()
    {
        if (stepsLeft > 0)
        {
            const auto level = (--stepsLeft == 0) ? target : rampValue + step;
            rampValue = level;
            return level;
        }

        return target;
    }

    /** Beyond this a level draws no differently, and pixel products stay far inside 32 bits. */
    static constexpr double maxLevel = 1000.0;

    float rampValue = 0.0f;
    float target = 0.0f;
    int stepsLeft = 0;
    float step = 0.0f;
    int rampLength;
};

#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

/** Numbers read from stored trees (presets, host state), which come from outside: a property may
    be missing, of another type, not a number or out of range, and is then taken as the fallback. */
namespace StoredNumbers
{
/** A finite number (text is read as one), else the fallback. */
inline double toDouble (const juce::var& value, double fallback)
{
    if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool() || value.isString()))
        return fallback;

    const double number = value;
    return std::isfinite (number) ? number : fallback;
}

/** A number within int's range, cut to a whole one, else the fallback. */
inline int toInt (const juce::var& value, int fallback)
{
    if (value.isInt() || value.isBool())
        return (int) value;

    if (value.isInt64())
    {
        const auto wide = (juce::int64) value;
        return wide >= std::numeric_limits<int>::min() && wide <= std::numeric_limits<int>::max() ? (int) wide : fallback;
    }

    const double number = toDouble (value, std::numeric_limits<double>::quiet_NaN());

    if (! (number >= (double) std::numeric_limits<int>::min() && number <= (double) std::numeric_limits<int>::max()))
        return fallback;

    return (int) number;
}
}

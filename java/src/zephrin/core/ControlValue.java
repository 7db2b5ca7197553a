package zephrin.core;

import java.util.Locale;

/** The value of a knob, as its Java twin knows it: the range it was made with and
    the last value the native control reported. It writes the value's text for the tooltip and the
    value bubble, and brings a typed value into the range. */
final class ControlValue
{
    private volatile double minimum = 0.0;
    private volatile double maximum = 1.0;
    private volatile int steps;
    private volatile double value;

    void SetRange (double newMinimum, double newMaximum, double defaultValue, int newSteps)
    {
        if (! Double.isFinite (newMinimum) || ! Double.isFinite (newMaximum) || newMaximum < newMinimum)
            return;

        minimum = newMinimum;
        maximum = newMaximum;
        steps = Math.max (0, newSteps);
        value = Legal (defaultValue);
    }

    void Set (double newValue)
    {
        value = newValue;
    }

    double Get()
    {
        return value;
    }

    /** The value clamped into the range and, for a stepped control, put on the nearest step. */
    double Legal (double wanted)
    {
        double low = minimum, high = maximum;

        if (! Double.isFinite (wanted))
            return low;

        double x = Math.min (high, Math.max (low, wanted));

        if (steps > 1 && high > low)
        {
            double interval = (high - low) / (steps - 1);
            x = low + Math.rint ((x - low) / interval) * interval;
        }

        return Math.min (high, Math.max (low, x));
    }

    /** The value as the user reads it: whole numbers for a control of whole steps, else enough
        decimals for the range. */
    String Text()
    {
        double x = value;
        double span = maximum - minimum;
        boolean whole = steps > 1 && span == Math.rint (span) && minimum == Math.rint (minimum) && span / (steps - 1) == Math.rint (span / (steps - 1));

        if (whole)
            return String.format (Locale.ROOT, "%d", Math.round (x));

        int decimals = span >= 100.0 ? 0 : span >= 10.0 ? 1 : 2;
        return String.format (Locale.ROOT, "%." + decimals + "f", x);
    }
}

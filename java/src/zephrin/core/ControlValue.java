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
    private volatile boolean known;

    void SetRange (double newMinimum, double newMaximum, double defaultValue, int newSteps)
    {
        if (! Double.isFinite (newMinimum) || ! Double.isFinite (newMaximum) || newMaximum < newMinimum)
            return;

        minimum = newMinimum;
        maximum = newMaximum;
        steps = Math.max (0, newSteps);
        known = true;
        value = Legal (defaultValue);
    }

    /** Whether the range is known: a knob made without it keeps its value to itself. */
    boolean Known()
    {
        return known;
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
        double interval = Interval();

        if (interval > 0.0)
            x = low + Math.rint ((x - low) / interval) * interval;

        return Math.min (high, Math.max (low, x));
    }

    /** The distance between steps as the native knob takes it; 0 for a knob without steps. */
    private double Interval()
    {
        double span = maximum - minimum;
        return steps <= 0 ? 0.0 : steps == 1 ? span : span / (steps - 1);
    }

    /** The value as the user reads it: whole numbers for a control of whole steps, else enough
        decimals for the range; null while the range is not known. */
    String Text()
    {
        if (! known)
            return null;

        double x = value;
        double span = maximum - minimum;
        double interval = Interval();
        boolean whole = interval > 0.0 && interval == Math.rint (interval) && minimum == Math.rint (minimum);

        if (whole)
            return String.format (Locale.ROOT, "%d", Math.round (x));

        int decimals = span >= 100.0 ? 0 : span >= 10.0 ? 1 : 2;
        return String.format (Locale.ROOT, "%." + decimals + "f", x);
    }
}

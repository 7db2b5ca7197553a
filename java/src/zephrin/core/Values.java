package zephrin.core;

/** Fixed values of the module API, and the reading of numbers that users type. */
public final class Values
{
    public static final int API_VERSION = 27;

    /** The number at the start of a typed text (surrounding spaces ignored); 0 when there is none. */
    public static double ParseStringToDouble (String text)
    {
        if (text == null)
            return 0.0;

        java.util.regex.Matcher m = java.util.regex.Pattern.compile ("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?").matcher (text);

        if (! m.find())
            return 0.0;

        return Double.parseDouble (m.group().trim());
    }
}

package zephrin.core;

/** Fixed values of the module API. */
public final class Values
{
    public static final int API_VERSION = 27;
}

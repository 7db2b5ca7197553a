package zephrin.core;

/** Services of the native side that belong to the whole process rather than to one plug-in instance. */
public final class ZephrinSystem
{
}

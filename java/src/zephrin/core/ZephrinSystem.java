package zephrin.core;

/** Services of the native side that belong to the whole process rather than to one plug-in instance. */
public final class ZephrinSystem
{
    /** Called once by the engine after the natives are bound. */
    public static void InitializeApplication()
    {
    }
}

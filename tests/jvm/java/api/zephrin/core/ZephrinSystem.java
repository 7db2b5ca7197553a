package zephrin.core;

/** Services of the native side that belong to the whole process; counts the engine's start-ups. */
public final class ZephrinSystem
{
    public static int initializeCount;

    public static void InitializeApplication()
    {
        initializeCount++;
    }
}

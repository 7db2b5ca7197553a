package zephrin.core;

/** The Java twin of a plug-in instance's context. Modules mix on the caller's thread here, so
    there are no schedulers to stop and a shutdown completes at once. */
public class ZephrinObjects
{
    /** Address of the native context. */
    public long zephrinObjects;

    private static int mixThreads;
    private final int[] highestBusChannel = { 0, 0, 0 };

    public ZephrinObjects (long address)
    {
        zephrinObjects = address;
    }

    public static void SetNumberOfMixThreads (int count)
    {
        mixThreads = Math.max (0, count);
    }

    public static int GetNumberOfMixThreads()
    {
        return mixThreads;
    }

    public void SetHighestBusChannel (int busType, int highestChannel)
    {
        if (busType >= 0 && busType < highestBusChannel.length)
            highestBusChannel[busType] = highestChannel;
    }

    public int GetHighestBusChannel (int busType)
    {
        return busType >= 0 && busType < highestBusChannel.length ? highestBusChannel[busType] : 0;
    }

    public void StopScheduler()
    {
    }

    public boolean ShutdownScheduler()
    {
        return true;
    }

    public boolean IsSchedulerCompleted()
    {
        return true;
    }

    public void Destroy()
    {
        zephrinObjects = 0;
    }
}

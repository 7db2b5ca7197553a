package zephrin.core;

/** The Java twin of a plug-in instance's context; records what the native side asks of it. */
public class ZephrinObjects
{
    /** Address of the native context. */
    public long zephrinObjects;

    public static int mixThreads = -1;

    /** How many ShutdownScheduler calls answer false before one answers true; -1 for always. */
    public static int shutdownFalseAnswers;

    public final int[] highestBusChannel = { -1, -1, -1 };
    public int stopSchedulerCalls;
    public int shutdownSchedulerCalls;
    public boolean schedulerCompleted;

    public ZephrinObjects (long address)
    {
        zephrinObjects = address;
    }

    public static void SetNumberOfMixThreads (int count)
    {
        mixThreads = count;
    }

    public void SetHighestBusChannel (int busType, int highestChannel)
    {
        highestBusChannel[busType] = highestChannel;
    }

    public void StopScheduler()
    {
        stopSchedulerCalls++;
    }

    public boolean ShutdownScheduler()
    {
        shutdownSchedulerCalls++;

        if (shutdownFalseAnswers < 0 || shutdownSchedulerCalls <= shutdownFalseAnswers)
            return false;

        schedulerCompleted = true;
        return true;
    }

    public boolean IsSchedulerCompleted()
    {
        return schedulerCompleted;
    }
}

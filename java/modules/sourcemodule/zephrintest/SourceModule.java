package zephrintest;

import zephrin.core.Jack;
import zephrin.core.MultiJack;
import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;

/** Writes a known ramp to its output: sample s of the run is (s % 100 + 1) / 100. */
public class SourceModule extends ZephrinModule
{
    public MultiJack output;
    private final double[] block = new double[Jack.maxBlock];
    private long position;

    public SourceModule (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        width = 2.0;
    }

    public void Initialize()
    {
        output = new MultiJack (this, Jack.JackType.AUDIO_OUTPUT, "Out", 6);
        output._SetSize (24, 24);
        output._SetPosition (60, 120);
    }

    public void Destroy()
    {
    }

    /** The value the ramp has at sample s. */
    public static double valueAt (long s)
    {
        return (s % 100 + 1) / 100.0;
    }

    protected void Process (long blockNumber, int n)
    {
        for (int i = 0; i < n; ++i)
            block[i] = valueAt (position++);

        output.Write (block, n);
    }
}

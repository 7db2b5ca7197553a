package zephrintest;

import zephrin.core.Jack;
import zephrin.core.MultiJack;
import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;

/** Multiplies the sum of its inputs by a fixed gain. */
public class GainModule extends ZephrinModule
{
    public static final double gain = 0.5;

    public MultiJack input;
    public MultiJack output;
    private final double[] block = new double[Jack.maxBlock];

    public GainModule (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        width = 2.0;
    }

    public void Initialize()
    {
        input = new MultiJack (this, Jack.JackType.AUDIO_INPUT, "In", 6);
        output = new MultiJack (this, Jack.JackType.AUDIO_OUTPUT, "Out", 6);
        input._SetSize (24, 24);
        input._SetPosition (60, 40);
        output._SetSize (24, 24);
        output._SetPosition (60, 120);
    }

    /** Whether a sub-jack still held a cable when the last gain module was destroyed. */
    public static volatile boolean cabledAtDestroy;

    public void Destroy()
    {
        boolean cabled = false;

        for (MultiJack jacks : new MultiJack[] { input, output })
            for (int i = 0; i < jacks.GetNumJacks(); ++i)
                cabled |= jacks.GetJack (i).GetCable() != null;

        cabledAtDestroy = cabled;
    }

    protected void Process (long blockNumber, int n)
    {
        input.Read (blockNumber, n, block);

        for (int i = 0; i < n; ++i)
            block[i] *= gain;

        output.Write (block, n);
    }
}

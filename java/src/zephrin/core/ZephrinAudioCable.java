package zephrin.core;

/** The Java twin of an audio cable: the input end pulls the block from the output end. */
public class ZephrinAudioCable extends ZephrinCable
{
    public ZephrinAudioCable (ZephrinObjects objects)
    {
        super (objects);
    }

    /** The samples of that block at the output end, computed once per block; null while the
        output end is free. Audio thread. */
    public double[] Pull (long block, int n)
    {
        Jack source = output;

        if (source == null)
            return null;

        double[] samples = source.Render (block, n);
        double high = 0.0;

        for (int i = 0; i < n; ++i)
            high = Math.max (high, Math.abs (samples[i]));

        highValue = high;
        return samples;
    }
}

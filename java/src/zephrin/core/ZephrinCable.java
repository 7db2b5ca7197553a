package zephrin.core;

/** The Java twin of a patch cable: it joins an output jack to an input jack. The audio thread
    reads the ends without a lock; the message thread changes them only through the jacks. */
public abstract class ZephrinCable
{
    public final ZephrinObjects objects;

    /** The end that gives the signal and the end that takes it; null while unplugged. */
    protected volatile Jack output;
    protected volatile Jack input;

    /** The largest magnitude the cable carried in its last block. */
    protected volatile double highValue;

    protected ZephrinCable (ZephrinObjects objects)
    {
        this.objects = objects;
    }

    /** The signal level that the native cable shows dots for. */
    public double GetHighValue()
    {
        return highValue;
    }

    public Jack GetOutputJack()
    {
        return output;
    }

    public Jack GetInputJack()
    {
        return input;
    }

    void attach (Jack jack)
    {
        if (jack.IsOutput())
            output = jack;
        else
            input = jack;
    }

    void detach (Jack jack)
    {
        if (output == jack)
            output = null;

        if (input == jack)
            input = null;
    }
}

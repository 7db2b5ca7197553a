package zephrin.core;

/** The Java twin of a MIDI cable. */
public class ZephrinMidiCable extends ZephrinCable
{
    public ZephrinMidiCable (ZephrinObjects objects)
    {
        super (objects);
    }

    /** The output end with its events of that block made; null while it is free. Audio thread. */
    public Jack Pull (long block, int n)
    {
        Jack source = output;

        if (source == null)
            return null;

        source.Render (block, n);
        highValue = source.eventCount;
        return source;
    }
}

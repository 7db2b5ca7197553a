package zephrin.core;

/** The Java twin of a MIDI cable. */
public class ZephrinMidiCable extends ZephrinCable
{
    public ZephrinMidiCable (ZephrinObjects objects)
    {
        super (objects);
    }
}

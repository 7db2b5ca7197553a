package zephrin.core;

/** The Java twin of a patch cable. */
public class ZephrinMidiCable
{
    public final ZephrinObjects objects;

    public ZephrinMidiCable (ZephrinObjects objects)
    {
        this.objects = objects;
    }
}

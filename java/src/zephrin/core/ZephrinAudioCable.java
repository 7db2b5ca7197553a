package zephrin.core;

/** The Java twin of a patch cable. */
public class ZephrinAudioCable
{
    public final ZephrinObjects objects;

    public ZephrinAudioCable (ZephrinObjects objects)
    {
        this.objects = objects;
    }
}

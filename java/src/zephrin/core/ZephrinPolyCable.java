package zephrin.core;

/** The Java twin of a patch cable. */
public class ZephrinPolyCable
{
    public final ZephrinObjects objects;

    public ZephrinPolyCable (ZephrinObjects objects)
    {
        this.objects = objects;
    }
}

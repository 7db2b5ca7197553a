package zephrin.core;

/** The Java twin of a poly cable. */
public class ZephrinPolyCable extends ZephrinCable
{
    public ZephrinPolyCable (ZephrinObjects objects)
    {
        super (objects);
    }
}

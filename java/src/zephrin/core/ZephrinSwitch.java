package zephrin.core;

/** A switch with a fixed number of positions. */
public class ZephrinSwitch extends ZephrinComponent
{
    /** Called by the native control with each value change it reports. */
    public void SetValue (double value, boolean fromHost) {}
}

package zephrin.core;

/** A linear control. */
public class ZephrinSlider extends ZephrinComponent
{
    /** Called by the native control with each value change it reports. */
    public void SetValue (double value, boolean fromHost) {}
}

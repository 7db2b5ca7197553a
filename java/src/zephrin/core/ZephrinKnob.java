package zephrin.core;

/** A rotary control. */
public class ZephrinKnob extends ZephrinComponent
{
    /** Called by the native control with each value change it reports. */
    public void SetValue (double value, boolean fromHost) {}
}

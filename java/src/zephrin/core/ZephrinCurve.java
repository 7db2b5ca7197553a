package zephrin.core;

/** An editable curve between two values. */
public class ZephrinCurve extends ZephrinComponent
{
    /** Called by the native curve with the control points after each edit by the user or a preset. */
    public void OnValueEdited (float x1, float y1, float x2, float y2) {}
}

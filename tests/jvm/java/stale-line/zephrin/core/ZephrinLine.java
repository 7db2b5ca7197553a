package zephrin.core;

/** A line class whose native declarations no longer match the native-method table. */
public class ZephrinLine extends ZephrinComponent
{
    public native void SetLineWidthNative (double width);
}

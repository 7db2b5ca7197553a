package zephrin.core;

/** An editable curve between two values. */
public class ZephrinCurve extends ZephrinComponent
{
}

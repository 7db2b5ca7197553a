package zephrin.core;

/** A linear control. */
public class ZephrinSlider extends ZephrinComponent
{
}

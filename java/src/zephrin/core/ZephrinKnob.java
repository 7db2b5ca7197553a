package zephrin.core;

/** A rotary control. */
public class ZephrinKnob extends ZephrinComponent
{
}

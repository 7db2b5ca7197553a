package zephrin.core;

/** A light that can blink. */
public class ZephrinLED extends ZephrinComponent
{
}

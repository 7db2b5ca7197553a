package zephrin.core;

/** A needle level meter. */
public class ZephrinAnalogVUMeter extends ZephrinComponent
{
}

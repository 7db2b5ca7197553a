package zephrin.core;

/** A bar level meter. */
public class ZephrinVUMeter extends ZephrinComponent
{
}

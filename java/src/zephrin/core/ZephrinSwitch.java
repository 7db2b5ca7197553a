package zephrin.core;

/** A switch with a fixed number of positions. */
public class ZephrinSwitch extends ZephrinComponent
{
}

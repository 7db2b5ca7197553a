package zephrin.core;

/** A line, optionally with an arrow head. */
public class ZephrinLine extends ZephrinComponent
{
}

package zephrin.core;

/** A scroll bar. */
public class ZephrinScrollbar extends ZephrinComponent
{
}

package zephrin.core;

/** A surface that the module draws itself. */
public class ZephrinCanvas extends ZephrinComponent
{
}

package zephrin.core;

/** A filled rectangle with an optional border. */
public class ZephrinRectangle extends ZephrinComponent
{
}

package zephrin.core;

/** A filled ellipse with an optional border. */
public class ZephrinEllipse extends ZephrinComponent
{
}

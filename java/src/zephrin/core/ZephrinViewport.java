package zephrin.core;

/** A scrolling, zoomable view of other widgets. */
public class ZephrinViewport extends ZephrinComponent
{
}

package zephrin.core;

/** A plug-in of another maker hosted inside a module. */
public class ZephrinPluginHost extends ZephrinComponent
{
}

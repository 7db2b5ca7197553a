package zephrin.core;

/** Defines the classes of module files, whose bytes the native engine holds. */
public class ZephrinClassLoader extends ClassLoader
{
    /** Address of the native engine's class-data interface, or 0. */
    protected long zephrinClassLoaderCommon;

    /** Null, or the name of the one module whose classes this loader may see. */
    protected String zephrinClassLoaderParentModule;

    public ZephrinClassLoader (long classLoaderCommon)
    {
        zephrinClassLoaderCommon = classLoaderCommon;
    }
}

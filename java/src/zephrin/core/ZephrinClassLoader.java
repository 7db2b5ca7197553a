package zephrin.core;

/** Defines the classes of module files from the bytes that the native engine holds. */
public class ZephrinClassLoader extends ClassLoader
{
    /** Address of the native engine's class-data interface, or 0. */
    protected long zephrinClassLoaderCommon;

    /** Null, or the name of the one module whose classes this loader may see. */
    protected String zephrinClassLoaderParentModule;

    public ZephrinClassLoader (long classLoaderCommon)
    {
        super (ZephrinClassLoader.class.getClassLoader());
        zephrinClassLoaderCommon = classLoaderCommon;
    }

    @Override
    protected Class<?> findClass (String name) throws ClassNotFoundException
    {
        byte[] bytes = GetClassData (name);

        if (bytes == null)
            throw new ClassNotFoundException (name);

        return defineClass (name, bytes, 0, bytes.length);
    }
}

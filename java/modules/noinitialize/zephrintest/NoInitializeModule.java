package zephrintest;

import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;

/** A module class without Initialize. */
public class NoInitializeModule extends ZephrinModule
{
    public static final StringBuilder log = new StringBuilder();

    public NoInitializeModule (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
    }

    public void Destroy()
    {
        log.append ("Destroy;");
    }
}

package zephrintest;

import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;

/** A module class whose Initialize throws. */
public class ThrowingInitializeModule extends ZephrinModule
{
    public static final StringBuilder log = new StringBuilder();

    public ThrowingInitializeModule (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        width = 2.0;
    }

    public void Initialize()
    {
        throw new IllegalStateException ("no panel today");
    }

    public void Destroy()
    {
        log.append ("Destroy;");
    }
}

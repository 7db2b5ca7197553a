package enginetest;

import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;

/** A second module class, used as a built-in panel's. */
public class OtherModule extends ZephrinModule
{
    public OtherModule (long id, ZephrinObjects objects)
    {
        moduleID = id;
        width = 2.0;
    }
}

package enginetest;

import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;

/** A module whose constructor throws. */
public class ThrowingModule extends ZephrinModule
{
    public ThrowingModule (long id, ZephrinObjects objects)
    {
        throw new IllegalStateException ("refused", new RuntimeException ("root"));
    }
}

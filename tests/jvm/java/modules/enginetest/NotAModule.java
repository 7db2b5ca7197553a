package enginetest;

import zephrin.core.ZephrinObjects;

/** Has the module constructor but is no ZephrinModule, so it has no width to read. */
public class NotAModule
{
    public NotAModule (long id, ZephrinObjects objects)
    {
    }
}

package enginetest;

import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;

/** A module whose construction needs a second class of its module file. */
public class TestModule extends ZephrinModule
{
    public final TestHelper helper;
    public final ZephrinObjects objects;

    public TestModule (long id, ZephrinObjects objects)
    {
        moduleID = id;
        width = 5.5;
        this.objects = objects;
        helper = new TestHelper();
    }

    public void Initialize()
    {
    }

    public void Destroy()
    {
    }
}

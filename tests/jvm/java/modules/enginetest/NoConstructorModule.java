package enginetest;

import zephrin.core.ZephrinModule;

/** A module class without the constructor that the engine calls. */
public class NoConstructorModule extends ZephrinModule
{
    public NoConstructorModule()
    {
    }
}

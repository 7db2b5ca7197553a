package com.ravodizarid.performer;

import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;

/** Stand-in of the built-in perform panel: it joins the rack. */
public class Performer extends ZephrinModule
{
    public Performer (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        width = 200.0 / 72.0;
    }

    public void Initialize()
    {
    }

    public void Destroy()
    {
    }
}

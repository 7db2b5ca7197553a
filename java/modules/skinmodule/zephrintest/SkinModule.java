package zephrintest;

import zephrin.core.ZephrinAnalogVUMeter;
import zephrin.core.ZephrinDigitalCounter;
import zephrin.core.ZephrinLED;
import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;
import zephrin.core.ZephrinVUMeter;

/** A module whose display widgets take their looks from skins packed with it, by name, as a
    module's code does. */
public class SkinModule extends ZephrinModule
{
    public static class Bar extends ZephrinVUMeter
    {
        Bar (long objects) { zephrinObjects = objects; }
    }

    public static class Needle extends ZephrinAnalogVUMeter
    {
        Needle (long objects) { zephrinObjects = objects; }
    }

    public static class Lamp extends ZephrinLED
    {
        Lamp (long objects) { zephrinObjects = objects; }
    }

    public static class Counter extends ZephrinDigitalCounter
    {
        Counter (long objects) { zephrinObjects = objects; }
    }

    public Bar bar;
    public Bar reversedBar;
    public Needle needle;
    public Lamp lamp;
    public Counter counter;

    public SkinModule (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        width = 4.5;
    }

    public void Initialize()
    {
        bar = new Bar (zephrinObjects);
        reversedBar = new Bar (zephrinObjects);
        needle = new Needle (zephrinObjects);
        lamp = new Lamp (zephrinObjects);
        counter = new Counter (zephrinObjects);
        bar.CreateVUMeterGUIObject (moduleID);
        reversedBar.CreateVUMeterGUIObject (moduleID);
        needle.CreateAnalogVUMeterGUIObject (moduleID);
        lamp.CreateLEDGUIObject (moduleID);
        counter.CreateDigitalCounterGUIObject (moduleID, 4);
        bar._SetSkin ("Green Bar");
        reversedBar._SetSkin ("Green Bar Reversed");
        needle._SetSkin ("Cream Dial");
        lamp._SetSkin ("Red Lamp");
        counter._SetSkin ("Seven Segment");
    }

    /** Called by tests: the widget's skin set by name from a thread of the module's own. */
    public void skinOnJavaThread (String widget, String skin) throws InterruptedException
    {
        Thread thread = new Thread (() -> widgetNamed (widget)._SetSkin (skin), "skin test");
        thread.start();
        thread.join();
    }

    public void skin (String widget, String skin)
    {
        widgetNamed (widget)._SetSkin (skin);
    }

    private zephrin.core.ZephrinComponent widgetNamed (String name)
    {
        switch (name)
        {
            case "bar":         return bar;
            case "reversedBar": return reversedBar;
            case "needle":      return needle;
            case "lamp":        return lamp;
            default:            return counter;
        }
    }
}

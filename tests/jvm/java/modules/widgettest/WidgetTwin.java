package widgettest;

import zephrin.core.ZephrinViewport;

/** A widget's Java twin as module code holds it: it names itself and drives its natives from
    Java threads of its own. */
public class WidgetTwin extends ZephrinViewport
{
    public WidgetTwin()
    {
    }

    public void bindTo (long objects, long module, String name, String display)
    {
        zephrinObjects = objects;
        moduleID = module;
        componentName = name;
        displayName = display;
    }

    public long create()
    {
        return CreateViewportGUIObject (moduleID);
    }

    /** Moves and sizes the widget from a new Java thread and waits for that thread. */
    public void moveOnJavaThread (int x, int y, int w, int h) throws InterruptedException
    {
        runOnJavaThread (() -> { _SetPosition (x, y); _SetSize (w, h); });
    }

    /** Sends the values one after another from a new Java thread and waits for it. */
    public void valuesOnJavaThread (double[] values) throws InterruptedException
    {
        runOnJavaThread (() -> { for (double v : values) UpdateGUIValue (v); });
    }

    public void thicknessOnJavaThread (int thickness) throws InterruptedException
    {
        runOnJavaThread (() -> SetScrollThickness (thickness));
    }

    private static void runOnJavaThread (Runnable work) throws InterruptedException
    {
        Thread thread = new Thread (work, "widget test");
        thread.start();
        thread.join();
    }
}

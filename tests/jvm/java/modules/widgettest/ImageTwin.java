package widgettest;

import zephrin.core.ZephrinImage;

/** An image or animation twin driven from the tests. */
public class ImageTwin extends ZephrinImage
{
    public long create (long objects, long module, boolean animation)
    {
        zephrinObjects = objects;
        moduleID = module;
        return CreateImageGUIObject (module, animation);
    }

    public void addBytes (byte[] bytes)
    {
        AddImageFromMemory (bytes);
    }

    public void addBytesOnJavaThread (byte[] bytes) throws InterruptedException
    {
        Twins.runOnJavaThread (() -> AddImageFromMemory (bytes));
    }

    public void start (int mode, boolean loop, int interval, int frame)
    {
        StartAnimation (AnimationMode.values()[mode], loop, interval, frame);
    }

    public void showImage (String name)
    {
        SetCurrentImage (name);
    }

    public int frames()
    {
        return GetNumberOfFrames();
    }

    public int frame()
    {
        return GetCurrentFrame();
    }

    public void show (int frame)
    {
        SetCurrentFrame (frame);
    }

    public void clear()
    {
        Clear();
    }
}

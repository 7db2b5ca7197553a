package widgettest;

import java.util.ArrayList;
import java.util.List;

import zephrin.core.ZephrinCanvas;

/** A canvas twin that fills every requested region with a pattern of its coordinates and logs
    the regions; its channel values can be fixed to test the conversion. */
public class CanvasTwin extends ZephrinCanvas
{
    private final List<String> regions = new ArrayList<>();
    private int[] fixed;

    public long create (long objects, long module, int width, int height)
    {
        zephrinObjects = objects;
        moduleID = module;
        return CreateImageGUIObject (module, width, height);
    }

    /** The pattern of pixel (x, y): red x, green y, blue x + y, opaque. */
    public static int[] patternAt (int x, int y)
    {
        return new int[] { x & 255, y & 255, (x + y) & 255, 255 };
    }

    public void fillWith (int red, int green, int blue, int alpha)
    {
        fixed = new int[] { red, green, blue, alpha };
    }

    public void GetPixelDataRect (int[] buffer, int x0, int y0, int x1, int y1)
    {
        synchronized (regions)
        {
            regions.add (x0 + "," + y0 + "," + x1 + "," + y1);
        }

        int at = 0;

        for (int y = y0; y < y1; ++y)
        {
            for (int x = x0; x < x1; ++x)
            {
                int[] pixel = fixed != null ? fixed : patternAt (x, y);
                System.arraycopy (pixel, 0, buffer, at, 4);
                at += 4;
            }
        }
    }

    public String takeRegions()
    {
        synchronized (regions)
        {
            String text = String.join (" ", regions);
            regions.clear();
            return text;
        }
    }

    public void invalidateRectsOnJavaThread (int[] rects) throws InterruptedException
    {
        Twins.runOnJavaThread (() ->
        {
            for (int i = 0; i + 3 < rects.length; i += 4)
                InvalidateRect (rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
        });
    }

    public void setHighDensity (boolean on)
    {
        _SetHighDensity (on);
    }

    /** A canvas twin whose class has no GetPixelDataRect. */
    public static class Plain extends ZephrinCanvas
    {
        public long create (long objects, long module, int width, int height)
        {
            zephrinObjects = objects;
            moduleID = module;
            return CreateImageGUIObject (module, width, height);
        }
    }
}

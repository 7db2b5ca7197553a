package widgettest;

import java.util.ArrayList;
import java.util.List;

import zephrin.core.ZephrinLine;

/** A line's Java twin that records the bounds the native side reports to it. */
public class LineTwin extends ZephrinLine
{
    private final List<String> rectangles = new ArrayList<>();

    public long create (long objects, long module)
    {
        zephrinObjects = objects;
        moduleID = module;
        return CreateLineGUIObject (module);
    }

    public void _SetRectangle (int x, int y, int w, int h)
    {
        synchronized (rectangles)
        {
            rectangles.add (x + "," + y + "," + w + "," + h);
        }
    }

    public String reportedRectangles()
    {
        synchronized (rectangles)
        {
            return String.join ("\n", rectangles);
        }
    }

    public void shape (int sx, int sy, int ex, int ey, float width, boolean arrow, float arrowWidth, float arrowLength)
    {
        SetLineWidthNative (width);
        SetHasArrowNative (arrow);
        SetArrowWidthNative (arrowWidth);
        SetArrowLengthNative (arrowLength);
        SetPositionNative (sx, sy, ex, ey);
    }

    public void shapeOnJavaThread (int sx, int sy, int ex, int ey, float width) throws InterruptedException
    {
        Twins.runOnJavaThread (() -> { SetLineWidthNative (width); SetPositionNative (sx, sy, ex, ey); });
    }

    /** A line whose class has no _SetRectangle. */
    public static class Plain extends ZephrinLine
    {
        public long create (long objects, long module)
        {
            zephrinObjects = objects;
            moduleID = module;
            return CreateLineGUIObject (module);
        }

        public void move (int sx, int sy, int ex, int ey)
        {
            SetLineWidthNative (2.0f);
            SetPositionNative (sx, sy, ex, ey);
        }
    }
}

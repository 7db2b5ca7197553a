package widgettest;

import zephrin.core.Jack;
import zephrin.core.ZephrinComponent;
import zephrin.core.ZephrinViewport;

/** A viewport twin driven from the tests, and a Java thread for a posted zoom. */
public class ViewportTwin extends ZephrinViewport
{
    public long create (long objects, long module)
    {
        zephrinObjects = objects;
        moduleID = module;
        return CreateViewportGUIObject (module);
    }

    public boolean add (ZephrinComponent widget, int x, int y)  { return AddZeZephrinComponent (widget, x, y); }
    public void remove (ZephrinComponent widget)                { RemoveZephrinComponent (widget); }
    public int count()                                          { return NumZephrinComponents(); }
    public ZephrinComponent child (int index)                   { return GetZephrinComponent (index); }
    public void viewedSize (int width, int height)              { SetViewedSize (width, height); }
    public int viewedWidth()                                    { return GetViewedWidth(); }
    public int viewedHeight()                                   { return GetViewedHeight(); }
    public void viewedPosition (int x, int y)                   { SetViewedPosition (x, y); }
    public int positionX()                                      { return GetViewedPositionX(); }
    public int positionY()                                      { return GetViewedPositionY(); }
    public void showScrollbars (boolean vertical, boolean horizontal)  { SetShowScrollbarsIfNeeded (vertical, horizontal); }
    public void thickness (int thickness)                       { SetScrollThickness (thickness); }
    public int thickness()                                      { return GetScrollThickness(); }
    public boolean canScrollVertically()                        { return CanScrollVertically(); }
    public boolean canScrollHorizontally()                      { return CanScrollHorizontally(); }
    public void singleStep (int horizontal, int vertical)       { SetScrollSingleStep (horizontal, vertical); }
    public void zoom (float zoom)                               { SetZoom (zoom); }
    public void verticalZoom (float zoom)                       { SetVerticalZoom (zoom); }
    public void horizontalZoom (float zoom)                     { SetHorizontalZoom (zoom); }
    public float verticalZoom()                                 { return GetVerticalZoom(); }
    public float horizontalZoom()                               { return GetHorizontalZoom(); }
    public void background (int r, int g, int b)                { SetBackgroundColor (r, g, b); }
    public void scrollBack (int r, int g, int b)                { SetScrollBackColor (r, g, b); }
    public void scrollTrack (int r, int g, int b)               { SetScrollTrackColor (r, g, b); }
    public void scrollThumb (int r, int g, int b)               { SetScrollThumbColor (r, g, b); }

    public void zoomOnJavaThread (float zoom) throws InterruptedException
    {
        Twins.runOnJavaThread (() -> SetZoom (zoom));
    }

    /** An audio input jack, which no viewport takes. */
    public static class JackTwin extends Jack
    {
        public long create (long objects, long module)
        {
            zephrinObjects = objects;
            moduleID = module;
            return CreateJackGUIObject (module, JackType.AUDIO_INPUT);
        }
    }
}

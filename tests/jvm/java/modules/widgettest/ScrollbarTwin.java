package widgettest;

import java.util.ArrayList;
import java.util.List;

import zephrin.core.ZephrinScrollbar;

/** A scroll bar twin that logs every OnChange. */
public class ScrollbarTwin extends ZephrinScrollbar
{
    private final List<Integer> changes = new ArrayList<>();

    public long create (long objects, long module, boolean vertical, boolean autoHide)
    {
        zephrinObjects = objects;
        moduleID = module;
        return CreateScrollbarGUIObject (module, vertical, autoHide);
    }

    public void OnChange (int position)
    {
        synchronized (changes)
        {
            changes.add (position);
        }
    }

    public String takeChanges()
    {
        synchronized (changes)
        {
            String text = changes.toString();
            changes.clear();
            return text;
        }
    }

    public void range (int minimum, int maximum)          { _SetRange (minimum, maximum); }
    public void thumbSize (int size)                      { _SetThumbSize (size); }
    public void singleStep (int step)                     { _SetSingleStepSize (step); }
    public void scrollTo (int position)                   { _ScrollTo (position); }
    public void thumbColour (int r, int g, int b, int a)  { _SetThumbColor (r, g, b, a); }
    public void backColour (int r, int g, int b, int a)   { _SetBackgroundColor (r, g, b, a); }
    public void cornerSize (double size)                  { _SetThumbCornerSize (size); }

    public void scrollToOnJavaThread (int position) throws InterruptedException
    {
        Twins.runOnJavaThread (() -> _ScrollTo (position));
    }

    /** A scroll bar twin whose class has no OnChange. */
    public static class Plain extends ZephrinScrollbar
    {
        public long create (long objects, long module, boolean vertical, boolean autoHide)
        {
            zephrinObjects = objects;
            moduleID = module;
            return CreateScrollbarGUIObject (module, vertical, autoHide);
        }
    }
}

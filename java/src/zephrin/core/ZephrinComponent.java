package zephrin.core;

/** The Java twin of a native widget of a module panel. */
public class ZephrinComponent
{
    /** Address of the native widget, written by the native side when it creates the widget. */
    protected long nativePointer;

    /** Id of the native widget, written by the native side. */
    protected long componentID;

    /** Id of the module panel that holds the widget. */
    protected long moduleID;

    /** Address of the plug-in instance's context, through which every native finds its instance. */
    protected long zephrinObjects;

    /** Internal name, copied by the native widget when it is bound. */
    protected String componentName;

    /** User-visible name, copied by the native widget when it is bound. */
    protected String displayName;

    /** The text of the widget's value in its tooltip and value bubble; null when it shows none. */
    public String GetValueText()
    {
        return null;
    }

    /** Applies a value the user typed (the number read from text); the base ignores it. Message
        thread. */
    public void EditValue (double value, String text)
    {
    }

    // Mouse callbacks: x, y in the widget's coordinates and the modifier flags.
    public void OnMouseMove (int x, int y, int flags) {}
    public void OnMouseLeave (int flags) {}
    public void OnLeftButtonDown (int x, int y, int flags) {}
    public void OnLeftButtonUp (int x, int y, int flags) {}
    public void OnRightButtonDown (int x, int y, int flags) {}
    public void OnRightButtonUp (int x, int y, int flags) {}
    public void OnLeftButtonDoubleClick (int x, int y, int flags) {}
}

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
}

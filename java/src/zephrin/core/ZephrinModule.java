package zephrin.core;

/** The Java side of a module in the rack. */
public class ZephrinModule
{
    /** Id of the module's native panel. */
    protected long moduleID;

    /** Address of the plug-in instance's context, through which every native finds its instance. */
    protected long zephrinObjects;

    /** Width in rack units. */
    protected double width;

    /** The icon of a message box; the native side uses the ordinal. */
    public enum MessageBoxType
    {
        NONE,
        QUESTION,
        WARNING,
        INFORMATION
    }
}

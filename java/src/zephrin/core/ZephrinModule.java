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

    /** The last block this module computed; a block is computed once, however many cables pull it. */
    private long renderedBlock = -1;

    /** Computes block number block of n samples once. Audio thread. */
    public final void Render (long block, int n)
    {
        if (renderedBlock == block)
            return;

        renderedBlock = block;
        Process (block, n);
    }

    /** Reads the module's input jacks and writes its output jacks for one block. Audio thread. */
    protected void Process (long block, int n)
    {
    }

    /** The tooltip and value-bubble text of one of the module's widgets: by default the widget's
        value text, null (no text) for a widget without one. Message thread. */
    public String GetTooltipText (ZephrinComponent widget)
    {
        return widget != null ? widget.GetValueText() : null;
    }

    /** The user typed a value for one of the module's widgets (Edit Value): value is the number
        read from text. By default the widget applies it itself. Message thread. */
    public void EditComponentValue (ZephrinComponent widget, double value, String text)
    {
        if (widget != null)
            widget.EditValue (value, text);
    }

    /** The icon of a message box; the native side uses the ordinal. */
    public enum MessageBoxType
    {
        NONE,
        QUESTION,
        WARNING,
        INFORMATION
    }
}

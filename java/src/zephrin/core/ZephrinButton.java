package zephrin.core;

/** A push button with an optional image or text overlay. */
public class ZephrinButton extends ZephrinComponent
{
    /** Text placement; the native side maps each ordinal to justification flags. */
    public enum Justification
    {
        LEFT,
        RIGHT,
        HORIZONTALLY_CENTRED,
        TOP,
        BOTTOM,
        VERTICALLY_CENTRED,
        HORIZONTALLY_JUSTIFIED,
        CENTRED,
        CENTRED_LEFT,
        CENTRED_RIGHT,
        CENTRED_TOP,
        CENTRED_BOTTOM,
        TOP_LEFT,
        TOP_RIGHT,
        BOTTOM_LEFT,
        BOTTOM_RIGHT
    }

    /** Called by the native button: 1 on a press, 0 on its release, and 0 then 1 for each repeat. */
    public void SetValue (double value, boolean fromHost) {}

    // Drag-button mode: the drag starts, enters or leaves another drag-mode button, and ends.
    public void OnDragStart() {}
    public void OnDragOn (ZephrinButton dragged) {}
    public void OnDragOff (ZephrinButton dragged) {}
    public void OnDragEnd() {}
}

package zephrin.core;

/** A text label, optionally editable or a number editor. */
public class ZephrinLabel extends ZephrinComponent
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
}

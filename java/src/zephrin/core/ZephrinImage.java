package zephrin.core;

/** An image or an animation of frames. */
public class ZephrinImage extends ZephrinComponent
{
    /** How the frames of an animation advance; the native side uses the ordinal. */
    public enum AnimationMode
    {
        FORWARD,
        BACKWARD,
        PING_PONG_FORWARD,
        PING_PONG_BACKWARD
    }
}

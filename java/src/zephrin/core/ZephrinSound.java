package zephrin.core;

/** A sound that a module loads, plays and reads. */
public class ZephrinSound
{
    /** Address of the native sound, written by the native side when it creates the sound. */
    protected long nativePointer;

    /** Address of the plug-in instance's context, through which every native finds its instance. */
    protected long zephrinObjects;
}

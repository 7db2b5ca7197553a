package zephrin.core;

/** A sound that a module loads, plays and reads. */
public class ZephrinSound extends ZephrinComponent
{
    /** Called when the sound starts playing, on the thread that started it. */
    public void OnSoundPlayback()
    {
    }

    /** Called when the sound stops: by Stop on the calling thread, at its end on the message thread. */
    public void OnSoundStop()
    {
    }
}

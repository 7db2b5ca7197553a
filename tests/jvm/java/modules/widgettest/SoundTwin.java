package widgettest;

import zephrin.core.ZephrinSound;
import zephrin.core.ZephrinSoundView;

/** A module's sound, made and driven from Java; counts its callbacks and the threads they came on. */
public class SoundTwin extends ZephrinSound
{
    public volatile int playbacks;
    public volatile int stops;
    public volatile String lastStopThread = "";

    public long create (long objects, long module)
    {
        zephrinObjects = objects;
        moduleID = module;
        return CreateSoundObject (module);
    }

    @Override
    public void OnSoundPlayback()
    {
        ++playbacks;
    }

    @Override
    public void OnSoundStop()
    {
        ++stops;
        lastStopThread = Thread.currentThread().getName();
    }

    /** Seeks, reads and reloads from a Java thread until told to stop; counts the rounds. */
    public volatile boolean keepGoing;
    public volatile int rounds;

    public Thread startBusyThread (float[] data)
    {
        keepGoing = true;
        Thread thread = new Thread (() ->
        {
            float[] block = new float[256];

            while (keepGoing)
            {
                LoadAudioData (data, null, data.length, 48000);
                SeekTo (7);
                ReadSamples (256, block, null);
                NumSamples();
                CurrentOffset();
                ++rounds;
            }
        }, "busy sound");
        thread.start();
        return thread;
    }

    /** A sound view made from Java. */
    public static class View extends ZephrinSoundView
    {
        public volatile int stops;

        public long create (long objects, long module, boolean takesClicks, int msPerPoint)
        {
            zephrinObjects = objects;
            moduleID = module;
            return CreateSoundViewObject (module, takesClicks, msPerPoint);
        }

        @Override
        public void OnSoundStop()
        {
            ++stops;
        }
    }
}

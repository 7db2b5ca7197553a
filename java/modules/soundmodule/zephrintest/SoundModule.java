package zephrintest;

import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;
import zephrin.core.ZephrinSound;
import zephrin.core.ZephrinSoundView;

/** Loads its "tone" resource into a sound and a view from a thread of its own, reads the sound to
    its end there, and plays it when asked, from another thread. */
public class SoundModule extends ZephrinModule
{
    /** -1 while the worker runs; then the frames read, or -2 when the load failed. */
    public volatile int framesRead = -1;
    public Tone tone;
    public View view;

    public SoundModule (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        width = 2.0;
    }

    public void Initialize()
    {
        Thread worker = new Thread (() ->
        {
            tone = new Tone (this);

            if (! tone.LoadFromResource ("tone"))
            {
                framesRead = -2;
                return;
            }

            float[] left = new float[512];
            int total = 0;
            int got;

            while ((got = tone.ReadSamples (512, left, null)) > 0)
                total += got;

            tone.SeekTo (0);

            view = new View (this);
            view.LoadFromResource ("tone");
            framesRead = total;
        }, "sound module");
        worker.start();
    }

    /** Plays the tone from a thread of the module's own. */
    public void playTone() throws InterruptedException
    {
        Thread player = new Thread (() -> tone.Play (false), "sound module player");
        player.start();
        player.join();
    }

    public static class Tone extends ZephrinSound
    {
        public volatile int stops;
        public volatile int playbacks;

        Tone (SoundModule module)
        {
            zephrinObjects = module.zephrinObjects;
            moduleID = module.moduleID;
            CreateSoundObject (module.moduleID);
        }

        @Override public void OnSoundPlayback()  { ++playbacks; }
        @Override public void OnSoundStop()      { ++stops; }
    }

    public static class View extends ZephrinSoundView
    {
        View (SoundModule module)
        {
            zephrinObjects = module.zephrinObjects;
            moduleID = module.moduleID;
            CreateSoundViewObject (module.moduleID, true, 10);
            _SetPosition (10, 40);
            _SetSize (124, 60);
        }
    }
}

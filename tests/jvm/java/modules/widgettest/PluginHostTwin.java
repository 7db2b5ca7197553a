package widgettest;

import zephrin.core.ZephrinPluginHost;

/** A plug-in host twin whose natives the tests call also from a Java thread of its own, as a
    module's audio block would. */
public class PluginHostTwin extends ZephrinPluginHost
{
    public long create (long objects, long module)
    {
        zephrinObjects = objects;
        moduleID = module;
        return CreatePluginObject (module);
    }

    /** Names the instance and module without making a host: the natives find no widget. */
    public void bindOnly (long objects, long module)
    {
        zephrinObjects = objects;
        moduleID = module;
    }

    public volatile boolean loadDone;
    public volatile boolean loaded;

    /** Loads on a Java thread of its own; the caller runs the message loop until loadDone. */
    public void startLoadOnJavaThread (String path, int index)
    {
        loadDone = false;
        Thread thread = new Thread (() -> { loaded = _Load (path, index); loadDone = true; }, "plug-in load");
        thread.start();
    }

    public boolean loadDone()  { return loadDone; }
    public boolean loaded()    { return loaded; }

    /** One block on a Java thread: channel 0 in and out. */
    public float[] blockOnJavaThread (float[] in) throws InterruptedException
    {
        float[] samples = in.clone();
        float[] empty = new float[0];
        Twins.runOnJavaThread (() -> _ProcessSamples (samples, empty, null, empty));
        return samples;
    }

    public volatile boolean callDone;

    /** Calls the named native once on a Java thread of its own, as a module's code would while
        the module is being deleted; the caller waits for callDone. */
    public void startCallOnJavaThread (String name)
    {
        callDone = false;
        Thread thread = new Thread (() ->
        {
            float[] block = new float[128];

            switch (name)
            {
                case "GetName":            GetName(); break;
                case "GetManufacturer":    GetManufacturer(); break;
                case "GetPrograms":        GetPrograms(); break;
                case "GetProgram":         GetProgram(); break;
                case "GetParameters":      GetParameters(); break;
                case "GetParameterValue":  GetParameterValue (0); break;
                case "_ProcessSamples":    _ProcessSamples (block, block, null, null); break;
                case "_SetMidiData":       _SetMidiData (new int[] { 0x90, 60, 100, 0 }); break;
                case "_GetMidiData":       _GetMidiData(); break;
                default:                   throw new IllegalArgumentException (name);
            }

            callDone = true;
        }, "plug-in call");
        thread.start();
    }

    public boolean callDone()  { return callDone; }
}

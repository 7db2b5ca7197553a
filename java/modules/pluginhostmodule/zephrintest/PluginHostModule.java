package zephrintest;

import zephrin.core.Jack;
import zephrin.core.MultiJack;
import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;
import zephrin.core.ZephrinPluginHost;

import java.util.Arrays;

/** Runs its input through a hosted plug-in of another maker: loads the plug-in that the system
    property "zephrin.test.plugin" names when it is made, and passes each audio block and the MIDI
    of its block through it. A host that reaches the plug-in's objects only through its virtual
    machine finds the newest module among the system properties under "zephrin.test.pluginhost". */
public class PluginHostModule extends ZephrinModule
{
    /** The host twin, bound to this module. */
    public static class Host extends ZephrinPluginHost
    {
        void bind (long objects, long module)
        {
            zephrinObjects = objects;
            moduleID = module;
            CreatePluginObject (module);
        }
    }

    public MultiJack input;
    public MultiJack output;
    public MultiJack midiInput;
    public MultiJack midiOutput;
    public final Host host = new Host();
    public boolean loaded;
    private final double[] block = new double[Jack.maxBlock];
    private final float[] samples = new float[Jack.maxBlock];
    private final float[] empty = new float[0];
    private final int[] events = new int[Jack.maxEvents * 4];

    public PluginHostModule (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        width = 2.0;
    }

    public void Initialize()
    {
        input = new MultiJack (this, Jack.JackType.AUDIO_INPUT, "In", 6);
        output = new MultiJack (this, Jack.JackType.AUDIO_OUTPUT, "Out", 6);
        input._SetSize (24, 24);
        input._SetPosition (60, 40);
        output._SetSize (24, 24);
        output._SetPosition (60, 120);
        midiInput = new MultiJack (this, Jack.JackType.MIDI_INPUT, "MIDI In", 6);
        midiOutput = new MultiJack (this, Jack.JackType.MIDI_OUTPUT, "MIDI Out", 6);
        midiInput._SetSize (24, 24);
        midiInput._SetPosition (60, 200);
        midiOutput._SetSize (24, 24);
        midiOutput._SetPosition (60, 280);
        host.bind (zephrinObjects, moduleID);

        String path = System.getProperty ("zephrin.test.plugin");

        if (path != null)
            loaded = host._Load (path, 0);

        System.getProperties().put ("zephrin.test.pluginhost", this);
    }

    public void Destroy()
    {
    }

    /** The plug-in's parameter named "Gain", from any thread. */
    public void setGain (float gain)
    {
        String[] names = host.GetParameters();

        for (int i = 0; names != null && i < names.length; ++i)
            if (names[i].equals ("Gain"))
                host.SetParameterValue (i, gain);
    }

    /** Shows or hides the plug-in's editor window; whether it shows afterwards. */
    public boolean showEditor (boolean show)
    {
        host.ShowEditor (show);
        return host.ShowingEditor();
    }

    /** Whether the plug-in's editor window shows. */
    public boolean showingEditor()
    {
        return host.ShowingEditor();
    }

    /** The hosted plug-in's state block, or null. */
    public byte[] hostedState()
    {
        return host.GetState();
    }

    protected void Process (long blockNumber, int n)
    {
        input.Read (blockNumber, n, block);

        if (host.GetBufferSize() != n)
            host.SetBufferSize (n);

        // A block's MIDI goes in only when it has any: the plug-in hears nothing otherwise.
        int count = midiInput.ReadEvents (blockNumber, n, events);

        if (count > 0)
            host._SetMidiData (Arrays.copyOf (events, count * 4));

        for (int i = 0; i < n; ++i)
            samples[i] = (float) block[i];

        host._ProcessSamples (samples, empty, empty, empty);

        for (int i = 0; i < n; ++i)
            block[i] = samples[i];

        output.Write (block, n);

        int[] produced = host._GetMidiData();
        midiOutput.WriteEvents (produced != null ? produced : events, produced != null ? produced.length / 4 : 0);
    }
}

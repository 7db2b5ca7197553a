package zephrin.core;

/** A jack on a module panel. An output jack holds the samples its module writes each block; an
    input jack reads them through its cable. */
public class Jack extends ZephrinComponent
{
    /** The jack kinds; the native side uses the ordinal. An input and an output of one signal
        kind are partners. */
    public enum JackType
    {
        AUDIO_INPUT,
        AUDIO_OUTPUT,
        MIDI_INPUT,
        MIDI_OUTPUT,
        POLY_INPUT,
        POLY_OUTPUT
    }

    /** The longest block a module is given. */
    public static final int maxBlock = 8192;

    protected JackType jackType = JackType.AUDIO_INPUT;
    protected ZephrinModule owner;
    protected volatile ZephrinCable cable;

    /** The most MIDI events one block carries. */
    public static final int maxEvents = 1024;

    /** What an output jack carries in the current block. */
    public final double[] samples;

    /** What a MIDI output jack carries in the current block: four ints per event. */
    public final int[] events;
    public int eventCount;

    public Jack()
    {
        samples = new double[0];
        events = new int[0];
    }

    /** A jack of that module and kind, bound to a new native jack. */
    public Jack (ZephrinModule module, JackType type, String name)
    {
        this (module, type, name, null, null);
    }

    /** As above, carrying the given arrays where they are not null: the sub-jacks of a multi-jack
        carry one signal, so they share one pair. */
    Jack (ZephrinModule module, JackType type, String name, double[] sharedSamples, int[] sharedEvents)
    {
        owner = module;
        jackType = type;
        moduleID = module.moduleID;
        zephrinObjects = module.zephrinObjects;
        componentName = name;
        samples = sharedSamples != null ? sharedSamples : new double[SamplesLength (type)];
        events = sharedEvents != null ? sharedEvents : new int[EventsLength (type)];
        CreateJackGUIObject (moduleID, type);
    }

    /** What an output jack of that kind holds: a block of samples, or a block of MIDI events. */
    static int SamplesLength (JackType type)
    {
        return type == JackType.AUDIO_OUTPUT || type == JackType.POLY_OUTPUT ? maxBlock : 0;
    }

    static int EventsLength (JackType type)
    {
        return type == JackType.MIDI_OUTPUT ? maxEvents * 4 : 0;
    }

    public JackType GetJackType()
    {
        return jackType;
    }

    public boolean IsOutput()
    {
        return (jackType.ordinal() & 1) != 0;
    }

    public boolean IsMidi()
    {
        return jackType == JackType.MIDI_INPUT || jackType == JackType.MIDI_OUTPUT;
    }

    public ZephrinCable GetCable()
    {
        return cable;
    }

    /** Called by the native jack when a cable is plugged in. */
    public void Connect (ZephrinCable newCable)
    {
        ZephrinCable old = cable;

        if (old != null && old != newCable)
            old.detach (this);

        if (newCable != null)
            newCable.attach (this);

        cable = newCable;
    }

    /** Called by the native jack when its cable leaves. */
    public void Disconnect()
    {
        ZephrinCable old = cable;
        cable = null;

        if (old != null)
            old.detach (this);
    }

    /** An output jack's samples of that block, its module run once for the block. Audio thread. */
    public double[] Render (long block, int n)
    {
        if (owner != null)
            owner.Render (block, n);

        return samples;
    }

    /** Adds what an input jack's cable carries in that block to out; false when nothing is
        plugged in. Audio thread. */
    public boolean MixInto (long block, int n, double[] out)
    {
        ZephrinCable current = cable;

        if (! (current instanceof ZephrinAudioCable))
            return false;

        double[] in = ((ZephrinAudioCable) current).Pull (block, n);

        if (in == null)
            return false;

        for (int i = 0; i < n; ++i)
            out[i] += in[i];

        return true;
    }

    /** Appends the MIDI events an input jack's cable carries in that block to out, from event
        index count on; the new count. Audio thread. */
    public int AppendEvents (long block, int n, int[] out, int count)
    {
        ZephrinCable current = cable;

        if (! (current instanceof ZephrinMidiCable))
            return count;

        Jack source = ((ZephrinMidiCable) current).Pull (block, n);

        if (source == null)
            return count;

        int take = Math.min (source.eventCount, out.length / 4 - count);

        if (take > 0)
            System.arraycopy (source.events, 0, out, count * 4, take * 4);

        return count + Math.max (0, take);
    }
}

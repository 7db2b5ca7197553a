package zephrin.core;

import java.util.concurrent.CopyOnWriteArrayList;

/** A jack that holds any number of jacks of one kind. The native multi-jack asks for more jacks
    and gives them back; the audio thread walks the list without a lock. */
public class MultiJack extends ZephrinComponent
{
    protected Jack.JackType jackType = Jack.JackType.AUDIO_INPUT;
    protected ZephrinModule owner;
    protected final CopyOnWriteArrayList<Jack> jacks = new CopyOnWriteArrayList<>();
    protected volatile int busChannel = -1;

    /** What the sub-jacks carry, made with the first of them; each block is written here once. */
    private double[] samples;
    private int[] events;

    /** The multi-jacks on a bus, of every instance; the audio thread walks it without a lock.
        Multi-jacks of one instance, one bus kind and one channel share their signal. */
    private static final CopyOnWriteArrayList<MultiJack> onBus = new CopyOnWriteArrayList<>();

    public MultiJack()
    {
    }

    /** A multi-jack of that module, kind and name with count sub-jacks, bound to a new native one. */
    public MultiJack (ZephrinModule module, Jack.JackType type, String name, int count)
    {
        owner = module;
        jackType = type;
        moduleID = module.moduleID;
        zephrinObjects = module.zephrinObjects;
        componentName = name;
        CreateMultiJackGUIObject (moduleID, type);

        for (int i = 0; i < count; ++i)
            AddJack();
    }

    public Jack.JackType GetJackType()
    {
        return jackType;
    }

    public int GetNumJacks()
    {
        return jacks.size();
    }

    public Jack GetJack (int index)
    {
        return index >= 0 && index < jacks.size() ? jacks.get (index) : null;
    }

    /** Creates one more sub-jack, attaches it to the native multi-jack and returns its id. */
    public long AddJack()
    {
        if (owner == null)
            return 0;

        if (samples == null)
        {
            samples = new double[Jack.SamplesLength (jackType)];
            events = new int[Jack.EventsLength (jackType)];
        }

        Jack jack = new Jack (owner, jackType, componentName, samples, events);
        jacks.add (jack);
        jack.AddToMultiJack (this);
        return jack.componentID;
    }

    /** The native multi-jack removed the sub-jack with that id. */
    public boolean RemoveJack (long id)
    {
        for (Jack jack : jacks)
        {
            if (jack.componentID == id)
            {
                jack.Disconnect();
                return jacks.remove (jack);
            }
        }

        return false;
    }

    /** The bus channel minus 1, -1 for none. */
    public void AssignBus (int channel)
    {
        busChannel = channel;

        if (channel >= 0)
            onBus.addIfAbsent (this);
        else
            onBus.remove (this);
    }

    /** The bus kind of the jack type: 0 mono, 1 poly, 2 MIDI. */
    public int GetBusKind()
    {
        switch (jackType)
        {
            case AUDIO_INPUT:
            case AUDIO_OUTPUT:
                return 0;
            case POLY_INPUT:
            case POLY_OUTPUT:
                return 1;
            default:
                return 2;
        }
    }

    private boolean IsOutput()
    {
        return (jackType.ordinal() & 1) != 0;
    }

    /** The first sub-jack of other when other is an output multi-jack on this input one's bus,
        its module having rendered the block; else null. Audio thread. */
    private Jack busSource (MultiJack other, long block, int n)
    {
        int channel = busChannel;

        if (other == this || channel < 0 || other.busChannel != channel || ! other.IsOutput() || IsOutput()
            || other.zephrinObjects != zephrinObjects || other.GetBusKind() != GetBusKind() || other.jacks.isEmpty())
            return null;

        if (other.owner != null)
            other.owner.Render (block, n);

        return other.jacks.get (0);
    }

    public int GetBusChannel()
    {
        return busChannel;
    }

    /** Sums what the cables of all sub-jacks carry in that block into out (cleared first); false
        when none carries anything. Audio thread. */
    public boolean Read (long block, int n, double[] out)
    {
        java.util.Arrays.fill (out, 0, n, 0.0);
        boolean any = false;

        for (Jack jack : jacks)
            any |= jack.MixInto (block, n, out);

        if (busChannel >= 0)
        {
            for (MultiJack other : onBus)
            {
                Jack source = busSource (other, block, n);

                if (source == null || source.samples.length < n)
                    continue;

                for (int i = 0; i < n; ++i)
                    out[i] += source.samples[i];

                any = true;
            }
        }

        return any;
    }

    /** Collects the MIDI events that the cables of all sub-jacks carry in that block; the count. */
    public int ReadEvents (long block, int n, int[] out)
    {
        int count = 0;

        for (Jack jack : jacks)
            count = jack.AppendEvents (block, n, out, count);

        if (busChannel >= 0)
        {
            for (MultiJack other : onBus)
            {
                Jack source = busSource (other, block, n);

                if (source == null)
                    continue;

                int take = Math.min (source.eventCount, out.length / 4 - count);

                if (take > 0)
                    System.arraycopy (source.events, 0, out, count * 4, take * 4);

                count += Math.max (0, take);
            }
        }

        return count;
    }

    /** Gives every sub-jack the MIDI events of the block; shared events are copied once. */
    public void WriteEvents (int[] in, int count)
    {
        int[] copied = null;

        for (Jack jack : jacks)
        {
            int take = Math.min (count, jack.events.length / 4);

            if (jack.events != copied)
                System.arraycopy (in, 0, jack.events, 0, take * 4);

            copied = jack.events;
            jack.eventCount = take;
        }
    }

    /** Gives every sub-jack the samples of the block; shared samples are copied once. */
    public void Write (double[] in, int n)
    {
        double[] copied = null;

        for (Jack jack : jacks)
        {
            if (jack.samples != copied)
                System.arraycopy (in, 0, jack.samples, 0, Math.min (n, jack.samples.length));

            copied = jack.samples;
        }
    }
}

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

        Jack jack = new Jack (owner, jackType, componentName);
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

        return any;
    }

    /** Collects the MIDI events that the cables of all sub-jacks carry in that block; the count. */
    public int ReadEvents (long block, int n, int[] out)
    {
        int count = 0;

        for (Jack jack : jacks)
            count = jack.AppendEvents (block, n, out, count);

        return count;
    }

    /** Gives every sub-jack the MIDI events of the block. */
    public void WriteEvents (int[] in, int count)
    {
        for (Jack jack : jacks)
        {
            int take = Math.min (count, jack.events.length / 4);
            System.arraycopy (in, 0, jack.events, 0, take * 4);
            jack.eventCount = take;
        }
    }

    /** Gives every sub-jack the samples of the block. */
    public void Write (double[] in, int n)
    {
        for (Jack jack : jacks)
            System.arraycopy (in, 0, jack.samples, 0, Math.min (n, jack.samples.length));
    }
}

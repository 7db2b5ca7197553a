package zephrintest;

import zephrin.core.Jack;
import zephrin.core.MultiJack;
import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;

/** Passes the MIDI events of its input on to its output; its poly jacks carry nothing. */
public class MidiModule extends ZephrinModule
{
    public MultiJack input;
    public MultiJack output;
    public MultiJack polyInput;
    public MultiJack polyOutput;
    private final int[] events = new int[Jack.maxEvents * 4];

    public MidiModule (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        width = 2.0;
    }

    public void Initialize()
    {
        input = new MultiJack (this, Jack.JackType.MIDI_INPUT, "MIDI In", 6);
        output = new MultiJack (this, Jack.JackType.MIDI_OUTPUT, "MIDI Out", 6);
        input._SetSize (24, 24);
        input._SetPosition (60, 40);
        output._SetSize (24, 24);
        output._SetPosition (60, 120);
        polyInput = new MultiJack (this, Jack.JackType.POLY_INPUT, "Poly In", 6);
        polyOutput = new MultiJack (this, Jack.JackType.POLY_OUTPUT, "Poly Out", 6);
        polyInput._SetSize (24, 24);
        polyInput._SetPosition (60, 200);
        polyOutput._SetSize (24, 24);
        polyOutput._SetPosition (60, 280);
    }

    public void Destroy()
    {
    }

    protected void Process (long blockNumber, int n)
    {
        output.WriteEvents (events, input.ReadEvents (blockNumber, n, events));
    }
}

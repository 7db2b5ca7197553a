package zephrin.system;

import java.nio.DoubleBuffer;
import java.nio.IntBuffer;

import zephrin.core.Jack;
import zephrin.core.MultiJack;
import zephrin.core.ZephrinButton;
import zephrin.core.ZephrinComponent;
import zephrin.core.ZephrinKnob;
import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;

/** Stand-in of the built-in I/O panel. Its multi-jacks bring the host's inputs and MIDI into the
    patch and take its outputs and MIDI from it, only through cables.

    What it is told is published as system properties ("zephrin.iopanel.*"), so a host test can
    check the block lengths, the MIDI and the transport that reached the patch. */
public class IOPanel extends ZephrinModule
{
    private static final int recordedBlocks = 32;
    private static final int recordedEvents = 64;

    private final int[] hostEvents = new int[Jack.maxEvents * 4];
    private final int[] outEvents = new int[Jack.maxEvents * 4];
    private int outCount;

    private final StringBuilder blocks = new StringBuilder();
    private int blockCount;
    private final StringBuilder midiSeen = new StringBuilder();
    private int midiSeenCount;
    private final StringBuilder transport = new StringBuilder();

    private static final String[] inputNames = { "Input 1L", "Input 1R", "Input 2L", "Input 2R" };
    private static final String[] outputNames = { "Output 1L", "Output 1R", "Output 2L", "Output 2R",
                                                   "Output 3L", "Output 3R", "Output 4L", "Output 4R" };

    private final MultiJack[] inputs = new MultiJack[inputNames.length];
    private final MultiJack[] outputs = new MultiJack[outputNames.length];
    private MultiJack midiIn;
    private MultiJack midiOut;
    private final double[] scratch = new double[Jack.maxBlock];
    private long block;

    public IOPanel (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        width = 200.0 / 72.0;
    }

    public void Initialize()
    {
        for (int i = 0; i < inputs.length; ++i)
            inputs[i] = new MultiJack (this, Jack.JackType.AUDIO_OUTPUT, inputNames[i], 6);

        for (int i = 0; i < outputs.length; ++i)
            outputs[i] = new MultiJack (this, Jack.JackType.AUDIO_INPUT, outputNames[i], 6);

        midiIn = new MultiJack (this, Jack.JackType.MIDI_OUTPUT, "MIDI In", 6);
        midiOut = new MultiJack (this, Jack.JackType.MIDI_INPUT, "MIDI Out", 6);

        // The native panel finds these three by name and carries out their actions itself.
        button ("Save Variation", "Save", 690, 18, 90);
        button ("Variation Name Selector", "Variations", 690, 50, 140);
        button ("Select Record Folder", "Record Folder", 690, 82, 140);

        Knob level = new Knob (this, "Monitor Level");
        level.CreateKnobGUIObject (moduleID, 0.0, 1.0, 0.8);
        place (level, 850, 40, 44, 44);
    }

    private void button (String name, String text, int x, int y, int w)
    {
        Button button = new Button (this, name);
        button.CreateButtonGUIObject (moduleID);
        place (button, x, y, w, 24);
        button._SetOverlayText (text);
        button._SetOverlayTextColor (230, 230, 230, 255);
        button._ShowOverlay (true);
    }

    private static void place (ZephrinComponent widget, int x, int y, int w, int h)
    {
        widget._SetPosition (x, y);
        widget._SetSize (w, h);
    }

    // The widgets' names are fields of the API's classes that only their subclasses may set.
    static class Button extends ZephrinButton
    {
        Button (IOPanel o, String name)  { moduleID = o.moduleID; zephrinObjects = o.zephrinObjects; componentName = name; displayName = name; }
    }

    static class Knob extends ZephrinKnob
    {
        Knob (IOPanel o, String name)    { moduleID = o.moduleID; zephrinObjects = o.zephrinObjects; componentName = name; displayName = name; }
    }

    public void Destroy()
    {
    }

    public void MixSamples (int n, DoubleBuffer in1L, DoubleBuffer in1R, DoubleBuffer in2L, DoubleBuffer in2R,
                            DoubleBuffer out3L, DoubleBuffer out3R, DoubleBuffer out4L, DoubleBuffer out4R,
                            int numMidi, IntBuffer midi)
    {
        if (blockCount < recordedBlocks)
        {
            blocks.append (blockCount == 0 ? "" : ",").append (n);
            System.setProperty ("zephrin.iopanel.blocks", blocks.toString());
        }

        ++blockCount;
        ++block;
        int length = Math.min (n, Jack.maxBlock);

        DoubleBuffer[] hostInputs = { in1L, in1R, in2L, in2R };

        for (int i = 0; i < inputs.length; ++i)
            offer (inputs[i], hostInputs[i], length);

        int hostCount = 0;

        for (int m = 0; m < numMidi && (hostCount + 1) * 4 <= hostEvents.length; ++m)
        {
            for (int k = 0; k < 4; ++k)
                hostEvents[hostCount * 4 + k] = midi.get (m * 4 + k);

            if (midiSeenCount < recordedEvents)
            {
                midiSeen.append (midiSeenCount == 0 ? "" : ";")
                        .append (midi.get (m * 4)).append (' ').append (midi.get (m * 4 + 1)).append (' ')
                        .append (midi.get (m * 4 + 2)).append (' ').append (midi.get (m * 4 + 3));
                ++midiSeenCount;
                System.setProperty ("zephrin.iopanel.midi", midiSeen.toString());
            }

            ++hostCount;
        }

        midiIn.WriteEvents (hostEvents, hostCount);

        // The inputs were offered first: the outputs share the host's buffers.
        DoubleBuffer[] hostOutputs = { in1L, in1R, in2L, in2R, out3L, out3R, out4L, out4R };

        for (int i = 0; i < outputs.length; ++i)
            take (outputs[i], hostOutputs[i], length);

        outCount = midiOut.ReadEvents (block, length, outEvents);
    }

    private void offer (MultiJack jack, DoubleBuffer buffer, int n)
    {
        for (int i = 0; i < n; ++i)
            scratch[i] = buffer != null ? buffer.get (i) : 0.0;

        jack.Write (scratch, n);
    }

    private void take (MultiJack jack, DoubleBuffer buffer, int n)
    {
        if (buffer == null)
            return;

        jack.Read (block, n, scratch);

        for (int i = 0; i < n; ++i)
            buffer.put (i, scratch[i]);
    }

    public int GetNumMIDIOutputMessages()
    {
        return outCount;
    }

    public void GetMIDIOutputMessages (IntBuffer midi)
    {
        for (int i = 0; i < outCount * 4; ++i)
            midi.put (i, outEvents[i]);
    }

    public void PauseMixing (boolean pause)
    {
        record ("PauseMixing " + pause);
    }

    public void SetPlaying (boolean playing, int delay)
    {
        record ("SetPlaying " + playing + " " + delay);
    }

    public void SetTempo (double tempo)
    {
        record ("SetTempo " + tempo);
    }

    public void SetTimeSignature (int numerator, int denominator)
    {
        record ("SetTimeSignature " + numerator + " " + denominator);
    }

    public void SetPlayPosition (double seconds, double quarterNotes)
    {
        // Sent every block: the first ones are kept for the host tests.
        if (blockCount < recordedBlocks)
            System.setProperty ("zephrin.iopanel.position", seconds + " " + quarterNotes);
    }

    private void record (String call)
    {
        synchronized (transport)
        {
            transport.append (transport.length() == 0 ? "" : ";").append (call);
            System.setProperty ("zephrin.iopanel.transport", transport.toString());
        }
    }
}

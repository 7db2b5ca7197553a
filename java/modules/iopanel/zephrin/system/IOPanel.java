package zephrin.system;

import java.nio.DoubleBuffer;
import java.nio.IntBuffer;

import zephrin.core.Jack;
import zephrin.core.MultiJack;
import zephrin.core.ZephrinButton;
import zephrin.core.ZephrinComponent;
import zephrin.core.ZephrinLabel;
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
    // The host's buffers of the current block; kept, so a block makes no garbage.
    private final DoubleBuffer[] hostInputs = new DoubleBuffer[4];
    private final DoubleBuffer[] hostOutputs = new DoubleBuffer[8];
    private long block;

    /** Where what the panel was told is published. A twin that belongs to no instance (the
        block path's warm-up) publishes elsewhere, along the same code path, so that what the
        runtime compiles for it fits the panels of instances. */
    private final String propertyPrefix;

    public IOPanel (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        // The width of the panel's plate: the rack keeps its cabinets at least this wide, so every
        // control can be scrolled to in a narrower view.
        width = 921.0 / 72.0;
        propertyPrefix = zephrinObjects != 0 ? "zephrin.iopanel." : "zephrin.iopanel-twin.";
    }

    // Places: the host inputs, host outputs and MIDI in wells of their own, each jack with its
    // caption below; the panel's three buttons in the last well. The wells are drawn
    // on the panel's plate by tools/make_panel_art.py, which keeps the same numbers.
    private static final int jackSize = 30;
    private static final int jackPitch = 44;
    private static final int headingY = 38;
    private static final int jackY = 62;
    private static final int captionY = 98;
    private static final String[] inputCaptions = { "1 L", "1 R", "2 L", "2 R" };
    private static final String[] outputCaptions = { "1 L", "1 R", "2 L", "2 R", "3 L", "3 R", "4 L", "4 R" };

    public void Initialize()
    {
        // Where a host's test finds this instance: its context and the panel's module id.
        System.setProperty (propertyPrefix + "instance", zephrinObjects + " " + moduleID);

        label ("Title", "INPUT / OUTPUT", 16, 9, 220, 18, 14);

        label ("Inputs Heading", "HOST INPUTS", 12, headingY, 184, 14, 11);
        for (int i = 0; i < inputs.length; ++i)
            inputs[i] = jack (Jack.JackType.AUDIO_OUTPUT, inputNames[i], inputCaptions[i], 23 + i * jackPitch, "Panel Jack");

        label ("Outputs Heading", "HOST OUTPUTS", 206, headingY, 360, 14, 11);
        for (int i = 0; i < outputs.length; ++i)
            outputs[i] = jack (Jack.JackType.AUDIO_INPUT, outputNames[i], outputCaptions[i], 217 + i * jackPitch, "Panel Jack");

        label ("MIDI Heading", "MIDI", 576, headingY, 108, 14, 11);
        midiIn = jack (Jack.JackType.MIDI_OUTPUT, "MIDI In", "IN", 593, "Panel MIDI Jack");
        midiOut = jack (Jack.JackType.MIDI_INPUT, "MIDI Out", "OUT", 593 + jackPitch, "Panel MIDI Jack");

        // The native panel finds these three by name and carries out their actions itself.
        button ("Save Variation", "Save", 706, 42);
        button ("Variation Name Selector", "Variations", 706, 74);
        button ("Select Record Folder", "Record Folder", 706, 106);
    }

    /** A multi-jack of six sub-jacks with its caption centred below it. Sized before it is skinned:
        a MIDI sub-jack takes its plug place from its width. */
    private MultiJack jack (Jack.JackType type, String name, String caption, int x, String skin)
    {
        MultiJack jack = new MultiJack (this, type, name, 6);
        place (jack, x, jackY, jackSize, jackSize);
        jack._SetSkin (skin);
        label (name + " Caption", caption, x - (jackPitch - 4 - jackSize) / 2, captionY, jackPitch - 4, 14, 11);
        return jack;
    }

    private void button (String name, String text, int x, int y)
    {
        Button button = new Button (this, name);
        button.CreateButtonGUIObject (moduleID);
        place (button, x, y, 110, 24);
        button._SetSkin ("Panel Button");
        button._SetOverlayText (text);
        button._SetOverlayTextFont ("Arial", 12, true, false);
        button._SetOverlayTextColor (232, 236, 240, 255);
        button._ShowOverlay (true);
    }

    private void label (String name, String text, int x, int y, int w, int h, int fontHeight)
    {
        Label label = new Label (this, name);
        label.CreateLabelGUIObject (moduleID, text);
        place (label, x, y, w, h);
        label._SetFont ("Arial", fontHeight, true, false);
        label._SetJustificationFlags (name.equals ("Title") ? ZephrinLabel.Justification.CENTRED_LEFT : ZephrinLabel.Justification.CENTRED);
        label.SetTextColor (196, 206, 216, 255);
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

    static class Label extends ZephrinLabel
    {
        Label (IOPanel o, String name)   { moduleID = o.moduleID; zephrinObjects = o.zephrinObjects; componentName = name; displayName = name; }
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
            System.setProperty (propertyPrefix + "blocks", blocks.toString());
        }

        ++blockCount;
        ++block;
        int length = Math.min (n, Jack.maxBlock);

        hostInputs[0] = in1L;
        hostInputs[1] = in1R;
        hostInputs[2] = in2L;
        hostInputs[3] = in2R;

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
                System.setProperty (propertyPrefix + "midi", midiSeen.toString());
            }

            ++hostCount;
        }

        midiIn.WriteEvents (hostEvents, hostCount);

        // The inputs were offered first: the outputs share the host's buffers.
        DoubleBuffer[] hostOutputs = this.hostOutputs;
        System.arraycopy (hostInputs, 0, hostOutputs, 0, hostInputs.length);
        hostOutputs[4] = out3L;
        hostOutputs[5] = out3R;
        hostOutputs[6] = out4L;
        hostOutputs[7] = out4R;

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
            System.setProperty (propertyPrefix + "position", seconds + " " + quarterNotes);
    }

    private void record (String call)
    {
        synchronized (transport)
        {
            transport.append (transport.length() == 0 ? "" : ";").append (call);
            System.setProperty (propertyPrefix + "transport", transport.toString());
        }
    }
}

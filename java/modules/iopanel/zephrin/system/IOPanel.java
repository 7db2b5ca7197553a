package zephrin.system;

import java.nio.DoubleBuffer;
import java.nio.IntBuffer;

import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;

/** Stand-in of the built-in I/O panel. Until cables route its jacks it carries a fixed patch:
    input 1 goes to output 1, the other outputs are silent, and every MIDI message the host sends
    comes back at the same position.

    What it is told is published as system properties ("zephrin.iopanel.*"), so a host test can
    check the block lengths, the MIDI and the transport that reached the patch. */
public class IOPanel extends ZephrinModule
{
    private static final int recordedBlocks = 32;
    private static final int recordedEvents = 64;

    private final int[] echo = new int[4096];
    private int echoCount;

    private final StringBuilder blocks = new StringBuilder();
    private int blockCount;
    private final StringBuilder midiSeen = new StringBuilder();
    private int midiSeenCount;
    private final StringBuilder transport = new StringBuilder();

    public IOPanel (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        width = 200.0 / 72.0;
    }

    public void Initialize()
    {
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

        // Output 1 is input 1, left where it is; output 2 would otherwise echo input 2.
        silence (in2L, n);
        silence (in2R, n);
        silence (out3L, n);
        silence (out3R, n);
        silence (out4L, n);
        silence (out4R, n);

        echoCount = 0;

        for (int m = 0; m < numMidi && (echoCount + 1) * 4 <= echo.length; ++m)
        {
            for (int k = 0; k < 4; ++k)
                echo[echoCount * 4 + k] = midi.get (m * 4 + k);

            if (midiSeenCount < recordedEvents)
            {
                midiSeen.append (midiSeenCount == 0 ? "" : ";")
                        .append (midi.get (m * 4)).append (' ').append (midi.get (m * 4 + 1)).append (' ')
                        .append (midi.get (m * 4 + 2)).append (' ').append (midi.get (m * 4 + 3));
                ++midiSeenCount;
                System.setProperty ("zephrin.iopanel.midi", midiSeen.toString());
            }

            ++echoCount;
        }
    }

    private static void silence (DoubleBuffer buffer, int n)
    {
        if (buffer != null)
            for (int i = 0; i < n; ++i)
                buffer.put (i, 0.0);
    }

    public int GetNumMIDIOutputMessages()
    {
        return echoCount;
    }

    public void GetMIDIOutputMessages (IntBuffer midi)
    {
        for (int i = 0; i < echoCount * 4; ++i)
            midi.put (i, echo[i]);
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

package zephrintest;

import zephrin.core.Jack;
import zephrin.core.MultiJack;
import zephrin.core.ZephrinKnob;
import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;
import zephrin.core.ZephrinToggle;

/** Multiplies the sum of its inputs by the "Gain" knob's value (0 to 1, at first 0.5); the plain
    toggle "Mute" silences the output. */
public class GainModule extends ZephrinModule
{
    public static final double gain = 0.5;

    public MultiJack input;
    public MultiJack output;
    public GainKnob gainKnob;
    public MuteToggle mute;
    private final double[] block = new double[Jack.maxBlock];
    private volatile double level = gain;
    private volatile boolean muted;

    public class GainKnob extends ZephrinKnob
    {
        GainKnob()
        {
            zephrinObjects = GainModule.this.zephrinObjects;
            moduleID = GainModule.this.moduleID;
            componentName = "Gain";
            displayName = "Gain";
            CreateKnob (moduleID, 0.0, 1.0, gain);
        }

        @Override public void SetValue (double value, boolean fromHost)
        {
            super.SetValue (value, fromHost);
            level = value;
        }
    }

    public class MuteToggle extends ZephrinToggle
    {
        MuteToggle()
        {
            zephrinObjects = GainModule.this.zephrinObjects;
            moduleID = GainModule.this.moduleID;
            componentName = "Mute";
            displayName = "Mute";
            CreateToggleGUIObject (moduleID, false, 0);
        }

        @Override public void SetValue (double value, boolean fromHost)  { muted = value >= 0.5; }
    }

    public GainModule (long id, ZephrinObjects objects)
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
        gainKnob = new GainKnob();
        gainKnob._SetSize (40, 40);
        gainKnob._SetPosition (52, 180);
        mute = new MuteToggle();
        mute._SetSize (30, 20);
        mute._SetPosition (57, 240);
    }

    /** Whether a sub-jack still held a cable when the last gain module was destroyed. */
    public static volatile boolean cabledAtDestroy;

    public void Destroy()
    {
        boolean cabled = false;

        for (MultiJack jacks : new MultiJack[] { input, output })
            for (int i = 0; i < jacks.GetNumJacks(); ++i)
                cabled |= jacks.GetJack (i).GetCable() != null;

        cabledAtDestroy = cabled;
    }

    protected void Process (long blockNumber, int n)
    {
        input.Read (blockNumber, n, block);
        final double factor = muted ? 0.0 : level;

        for (int i = 0; i < n; ++i)
            block[i] *= factor;

        output.Write (block, n);
    }
}

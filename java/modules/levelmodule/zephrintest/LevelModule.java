package zephrintest;

import java.nio.ByteBuffer;

import zephrin.core.Jack;
import zephrin.core.MultiJack;
import zephrin.core.ZephrinKnob;
import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;

/** Scales its input by the value of its "Level" knob, which its state keeps. */
public class LevelModule extends ZephrinModule
{
    public MultiJack input;
    public MultiJack output;
    public Knob knob;
    volatile double level = 0.5;
    private final double[] block = new double[Jack.maxBlock];

    public LevelModule (long id, ZephrinObjects objects)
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
        knob = new Knob (this, "Level");
        knob._SetSize (40, 40);
        knob._SetPosition (52, 200);
    }

    public byte[] GetStateInformation()
    {
        return ByteBuffer.allocate (8).putDouble (level).array();
    }

    public void SetStateInformation (byte[] state)
    {
        if (state == null || state.length != 8)
            return;

        level = ByteBuffer.wrap (state).getDouble();
        knob.UpdateGUIValue (level);
    }

    protected void Process (long blockNumber, int n)
    {
        input.Read (blockNumber, n, block);
        final double gain = level;

        for (int i = 0; i < n; ++i)
            block[i] *= gain;

        output.Write (block, n);
    }

    public static class Knob extends ZephrinKnob
    {
        private final LevelModule owner;

        Knob (LevelModule module, String name)
        {
            owner = module;
            zephrinObjects = module.zephrinObjects;
            moduleID = module.moduleID;
            componentName = name;
            displayName = name;
            CreateKnobGUIObject (module.moduleID, 0.0, 1.0, 0.5);
        }

        @Override public void SetValue (double value, boolean fromHost)  { owner.level = value; }
    }
}

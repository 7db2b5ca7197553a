package zephrintest;

import zephrin.core.Jack;
import zephrin.core.ZephrinComponent;
import zephrin.core.ZephrinKnob;
import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;

import java.nio.ByteBuffer;

/** A small module with one input, one output and a gain knob. It writes every call the native
    side makes on it into a log that tests read. */
public class TestModule extends ZephrinModule
{
    public static final StringBuilder log = new StringBuilder();

    /** Whether _NotifyKeyPress takes keys other than the probe. */
    public static boolean takesKeys = true;

    public boolean canBeBypassed = true;
    public boolean isBypassed;

    public Jack input;
    public Jack output;
    public ZephrinKnob gain;
    public double gainValue = 0.5;

    public TestModule (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        width = 4.5;
    }

    public static String takeLog()
    {
        String text = log.toString();
        log.setLength (0);
        return text;
    }

    private static void note (String text)
    {
        log.append (text).append (';');
    }

    public void Initialize()
    {
        input = new Jack();
        output = new Jack();
        gain = new ZephrinKnob();
        input.CreateJackGUIObject (moduleID, Jack.JackType.AUDIO_INPUT);
        output.CreateJackGUIObject (moduleID, Jack.JackType.AUDIO_OUTPUT);
        gain.CreateKnobGUIObject (moduleID, 0.0, 1.0, 0.5);
        note ("Initialize");
    }

    public void AddToSystem()            { note ("AddToSystem"); }
    public void Destroy()                { note ("Destroy"); }
    public void OnRandomized()           { note ("OnRandomized"); }
    public void OnReset()                { note ("OnReset"); }
    public void OnVariationListChanged() { note ("OnVariationListChanged"); }

    public void SetPresetLoadingStatus (boolean loading)    { note ("SetPresetLoadingStatus " + loading); }
    public void SetVariationLoadingStatus (boolean loading) { note ("SetVariationLoadingStatus " + loading); }
    public void OnFileDropped (String path)                  { note ("OnFileDropped " + path); }

    public boolean _NotifyKeyPress (int keyCode, int character, int index, int modifiers)
    {
        if (keyCode == 0 && character == 0 && index == 0 && modifiers == 0)
            return false;

        note ("key " + keyCode + " " + character + " " + index + " " + modifiers);
        return takesKeys;
    }

    public byte[] GetStateInformation()
    {
        note ("GetStateInformation");
        return ByteBuffer.allocate (8).putDouble (gainValue).array();
    }

    public byte[] GetStateInformationForVariations()
    {
        note ("GetStateInformationForVariations");
        return new byte[0];
    }

    public void SetStateInformation (byte[] state)
    {
        note ("SetStateInformation");
        gainValue = ByteBuffer.wrap (state).getDouble();
    }

    public void SetStateInformationForVariations (byte[] state)
    {
        note ("SetStateInformationForVariations");
    }

    public String GetTooltipText (ZephrinComponent widget)
    {
        return "Gain";
    }

    public void OnUndoRedo (String key, double value, Object object)
    {
        note ("OnUndoRedo " + key + " " + value + " " + object);
    }

    /** Called by tests: a change made here, recorded as an undo step. */
    public void changeGain (String name, double newValue)
    {
        double oldValue = gainValue;
        gainValue = newValue;
        CreateUndoNode ("gain", name, oldValue, newValue);
    }

    public void changeLabel (String key, String name, Object before, Object after)
    {
        CreateUndoNode (key, name, before, after);
    }

    public ByteBuffer resource (String name)
    {
        return GetBinaryResource (name);
    }
}

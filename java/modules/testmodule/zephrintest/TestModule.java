package zephrintest;

import zephrin.core.Jack;
import zephrin.core.ZephrinCanvas;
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

    /** Knobs the benchmark of values sent from a Java thread makes and hands over. */
    public ZephrinKnob[] benchKnobs = new ZephrinKnob[0];

    /** Gives every bench knob the value from a Java thread of its own, and waits for it. */
    public void updateBenchKnobsOnJavaThread (double value) throws InterruptedException
    {
        Thread thread = new Thread (() ->
        {
            for (ZephrinKnob knob : benchKnobs)
                knob.UpdateGUIValue (value);
        }, "bench values");

        thread.start();
        thread.join();
    }

    /** A canvas on this module whose pixels Java computes; the canvas benchmark paints it. */
    public PatternCanvas makePatternCanvas (int width, int height)
    {
        PatternCanvas canvas = new PatternCanvas();
        canvas.create (moduleID, zephrinObjects, width, height);
        return canvas;
    }

    /** Fills each requested region with a pattern of its coordinates that moves with frame. */
    public static class PatternCanvas extends ZephrinCanvas
    {
        public int frame;

        void create (long module, long objects, int width, int height)
        {
            moduleID = module;
            zephrinObjects = objects;
            CreateImageGUIObject (module, width, height);
        }

        public void highDensity (boolean on)
        {
            _SetHighDensity (on);
        }

        public void GetPixelDataRect (int[] buffer, int x0, int y0, int x1, int y1)
        {
            int at = 0;

            for (int y = y0; y < y1; ++y)
            {
                for (int x = x0; x < x1; ++x)
                {
                    buffer[at++] = (x + frame) & 255;
                    buffer[at++] = y & 255;
                    buffer[at++] = (x ^ y) & 255;
                    buffer[at++] = 255;
                }
            }
        }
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

    /** The answer of the last service run by startOnJavaThread; null while it runs. */
    public volatile String threadResult;

    /** Called by tests: runs one service on a Java thread of its own and returns at once. */
    public void startOnJavaThread (final String service, final String argument)
    {
        threadResult = null;
        new Thread (() -> threadResult = String.valueOf (callService (service, argument))).start();
    }

    /** Called by tests: a Java thread that calls services until stopServiceLoop. */
    public void startServiceLoop()
    {
        loopRunning = true;
        threadResult = null;
        new Thread (() ->
        {
            int calls = 0;

            while (loopRunning)
            {
                _SetMouseCursor (calls % 5);
                _SetCustomCursor ("cursor", 1, 1);
                GetGlobalProperty ("loop");
                SetGlobalProperty ("loop", Integer.toString (calls));
                GetScreenScale();
                RegisterFileTypesForFileDrop ("wav");
                GetVariationNames();
                ++calls;
            }

            threadResult = Integer.toString (calls);
        }).start();
    }

    public void stopServiceLoop()   { loopRunning = false; }

    private volatile boolean loopRunning;

    /** Called by the benchmark: times GetGlobalProperty on a Java thread of its own and returns at once. */
    public void startTimingGlobalProperty (final int count)
    {
        globalPropertyTimes = null;
        new Thread (() ->
        {
            final long[] times = new long[count];

            for (int i = 0; i < count; ++i)
            {
                long start = System.nanoTime();
                GetGlobalProperty ("bench");
                times[i] = System.nanoTime() - start;
            }

            globalPropertyTimes = times;
        }).start();
    }

    /** The nanoseconds each call of the last timing took; null while it runs. */
    public volatile long[] globalPropertyTimes;

    /** Called by tests: the drop-down menu of these items, opened at the mouse. */
    public int menu (String[] items, int tickedIndex)
    {
        return ShowDropDownMenu (items, tickedIndex, null);
    }

    /** Called by tests: one module service by name, with its answer as an object. */
    public Object callService (String service, String argument)
    {
        switch (service)
        {
            case "cursor":          _SetMouseCursor (Integer.parseInt (argument)); return null;
            case "customCursor":    return _SetCustomCursor (argument, 3, 4);
            case "log":             Log (argument); return null;
            case "logError":        LogError (argument); return null;
            case "skin":            SetSkin (argument); return null;
            case "scale":           return GetScreenScale();
            case "keys":            return _GetCurrentKeyStates();
            case "menuUnderGain":   return ShowDropDownMenu (new String[] { argument }, -1, gain);
            case "messageBox":      ShowMessageBox (argument == null ? null : MessageBoxType.values()[Integer.parseInt (argument)], "Title", "Message"); return null;
            case "openDialog":      return ShowOpenFileDialog ("Open", argument, "*.wav");
            case "saveDialog":      return ShowSaveFileDialog ("Save", argument, "*.wav");
            case "fileTypes":       RegisterFileTypesForFileDrop (argument); return null;
            case "getGlobal":       return GetGlobalProperty (argument);
            case "setGlobal":       SetGlobalProperty (argument.split ("=", 2)[0], argument.split ("=", 2)[1]); return null;
            case "getMaker":        return GetManufacturerProperty (argument);
            case "setMaker":        SetManufacturerProperty (argument.split ("=", 2)[0], argument.split ("=", 2)[1]); return null;
            case "count":           return GetNumberOfVariations();
            case "current":         return GetCurrentVariationIndex();
            case "currentName":     return GetCurrentVariationName();
            case "names":           return String.join ("|", GetVariationNames());
            case "namesLength":     return GetVariationNames().length;
            case "loadIndex":       return LoadVariation (Integer.parseInt (argument));
            case "loadName":        return LoadVariation (argument);
            case "save":            return SaveVariation (argument);
            case "deleteIndex":     return DeleteVariation (Integer.parseInt (argument));
            case "deleteName":      return DeleteVariation (argument);
            default:                return "unknown service " + service;
        }
    }
}

package widgettest;

import java.awt.Color;

import zephrin.core.ZephrinCurve;
import zephrin.core.ZephrinKeyboard;

/** Twins of the curve editor and the keyboard, made through their create natives; every callback
    they receive goes to the log of ControlTwins as one line "name callback arguments". */
public class CurveKeyboardTwins
{
    static void record (String line)
    {
        ControlTwins.record (line);
    }

    public static class Curve extends ZephrinCurve
    {
        public long create (long objects, long module, String name)
        {
            zephrinObjects = objects;
            moduleID = module;
            componentName = name;
            displayName = "Shown " + name;
            return CreateCurveGUIObject (module);
        }

        public void rangeOnJavaThread (float a, float b) throws InterruptedException
        {
            Twins.runOnJavaThread (() -> SetRangeNative (a, b));
        }

        @Override public void OnLeftButtonDoubleClick (int x, int y, int flags)
        {
            record (componentName + " OnLeftButtonDoubleClick");
        }

        @Override public void OnValueEdited (float x1, float y1, float x2, float y2)
        {
            record (componentName + " OnValueEdited " + x1 + " " + y1 + " " + x2 + " " + y2);
        }
    }

    public static class Keyboard extends ZephrinKeyboard
    {
        public long create (long objects, long module, String name, int orientation)
        {
            zephrinObjects = objects;
            moduleID = module;
            componentName = name;
            displayName = "Shown " + name;
            return CreateKeyboardGUIObject (module, orientation);
        }

        /** The ten colours, each given as ARGB; 0 stands for a null colour. */
        public void colours (int[] argb)
        {
            Color[] c = new Color[10];

            for (int i = 0; i < 10; ++i)
                c[i] = argb[i] == 0 ? null : new Color (argb[i], true);

            SetKeyboardColors (c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9]);
        }

        private volatile String answer;

        /** The answer of the last started Java thread; null while it runs. */
        public String answer()  { return answer; }

        /** The locked natives from a Java thread, which waits for the message thread: IsNoteOn
            (1, note), then the octave of middle C. */
        public void startReadOnJavaThread (int note)
        {
            answer = null;
            new Thread (() -> answer = IsNoteOn (1, note) + " " + GetOctaveForMiddleC(), "keyboard read").start();
        }

        public void startRemoveKeyOnJavaThread (int offset)
        {
            answer = null;
            new Thread (() -> { RemoveKeyPressForNote (offset); answer = "removed"; }, "keyboard remove").start();
        }

        @Override public void OnNoteOn (int note)   { record (componentName + " OnNoteOn " + note); }
        @Override public void OnNoteOff (int note)  { record (componentName + " OnNoteOff " + note); }
    }
}

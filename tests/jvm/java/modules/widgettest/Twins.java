package widgettest;

import zephrin.core.ZephrinAnalogVUMeter;
import zephrin.core.ZephrinDigitalCounter;
import zephrin.core.ZephrinEllipse;
import zephrin.core.ZephrinLED;
import zephrin.core.ZephrinRectangle;
import zephrin.core.ZephrinVUMeter;

/** Twins of the display widgets without callbacks of their own, made and driven from Java. */
public class Twins
{
    static void runOnJavaThread (Runnable work) throws InterruptedException
    {
        Thread thread = new Thread (work, "widget test");
        thread.start();
        thread.join();
    }

    public static class Meter extends ZephrinVUMeter
    {
        public long create (long objects, long module)
        {
            zephrinObjects = objects;
            moduleID = module;
            return CreateVUMeterGUIObject (module);
        }

        public void levelsOnJavaThread (double[] levels) throws InterruptedException
        {
            runOnJavaThread (() -> { for (double level : levels) UpdateGUIValue (level); });
        }
    }

    public static class Needle extends ZephrinAnalogVUMeter
    {
        public long create (long objects, long module)
        {
            zephrinObjects = objects;
            moduleID = module;
            return CreateAnalogVUMeterGUIObject (module);
        }
    }

    public static class Led extends ZephrinLED
    {
        public long create (long objects, long module)
        {
            zephrinObjects = objects;
            moduleID = module;
            return CreateLEDGUIObject (module);
        }

        public void blinkOnJavaThread (int period, int onTime) throws InterruptedException
        {
            runOnJavaThread (() -> SetBlinkEvery (period, onTime));
        }

        public void blinkOnce (int ms)
        {
            SetMomentaryBlink (ms);
        }

        public void stop()
        {
            SetStopBlinking();
        }
    }

    public static class Counter extends ZephrinDigitalCounter
    {
        public long create (long objects, long module, int digits)
        {
            zephrinObjects = objects;
            moduleID = module;
            return CreateDigitalCounterGUIObject (module, digits);
        }

        public void segmentsOnJavaThread (int cell, int bits) throws InterruptedException
        {
            runOnJavaThread (() -> SetDigitsBars (cell, bits));
        }

        public void clear (int cell)
        {
            ClearDigitsBars (cell);
        }

        public void justify (int ordinal)
        {
            SetJustificationFlags (Justification.values()[ordinal]);
        }
    }

    public static class Rectangle extends ZephrinRectangle
    {
        public long create (long objects, long module)
        {
            zephrinObjects = objects;
            moduleID = module;
            return CreateRectangleGUIObject (module);
        }

        public void style (int border, int corner)
        {
            SetRectangleColorNative (300, 20, 30, 255);
            SetBorderSizeNative (border);
            SetCornerSizeNative (corner);
            SetBorderColorNative (1, 2, 3, 256 + 4);
        }
    }

    public static class Ellipse extends ZephrinEllipse
    {
        public long create (long objects, long module)
        {
            zephrinObjects = objects;
            moduleID = module;
            return CreateEllipseGUIObject (module);
        }

        public void style (int border)
        {
            SetEllipseColorNative (10, 20, 30, 40);
            SetBorderColorNative (50, 60, 70, 80);
            SetBorderSizeNative (border);
        }
    }
}

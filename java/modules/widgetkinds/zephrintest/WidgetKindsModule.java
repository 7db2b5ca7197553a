package zephrintest;

import java.lang.reflect.Field;
import java.util.ArrayList;
import java.util.List;

import zephrin.core.Jack;
import zephrin.core.MultiJack;
import zephrin.core.ZephrinAnalogVUMeter;
import zephrin.core.ZephrinButton;
import zephrin.core.ZephrinCanvas;
import zephrin.core.ZephrinComponent;
import zephrin.core.ZephrinCurve;
import zephrin.core.ZephrinDigitalCounter;
import zephrin.core.ZephrinEllipse;
import zephrin.core.ZephrinImage;
import zephrin.core.ZephrinKeyboard;
import zephrin.core.ZephrinKnob;
import zephrin.core.ZephrinLED;
import zephrin.core.ZephrinLabel;
import zephrin.core.ZephrinLine;
import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;
import zephrin.core.ZephrinRectangle;
import zephrin.core.ZephrinRemoteControl;
import zephrin.core.ZephrinScrollbar;
import zephrin.core.ZephrinSlider;
import zephrin.core.ZephrinSwitch;
import zephrin.core.ZephrinToggle;
import zephrin.core.ZephrinVUMeter;
import zephrin.core.ZephrinViewport;

/** A module whose panel holds one widget of every kind, and a viewport that holds one more of
    every kind a viewport takes, all made in Initialize through their create natives. The LEDs
    blink, so timers run. Destroy notes how many twins still had their native widget then. */
public class WidgetKindsModule extends ZephrinModule
{
    public final List<ZephrinComponent> made = new ArrayList<>();
    public volatile int boundAtDestroy = -1;

    public WidgetKindsModule (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        width = 4.0;
    }

    public void Initialize()
    {
        Jack in = new Jack (this, Jack.JackType.AUDIO_INPUT, "in");
        MultiJack outs = new MultiJack (this, Jack.JackType.AUDIO_OUTPUT, "outs", 2);
        made.add (in);
        made.add (outs);

        for (int i = 0; i < outs.GetNumJacks(); ++i)
            made.add (outs.GetJack (i));

        twin (new ZephrinRemoteControl(), "remote").CreateRemoteControl (moduleID);
        placeable ("panel");

        // A viewport holding one of every kind it takes, another viewport among them.
        ZephrinViewport view = twin (new ZephrinViewport(), "view");
        view.CreateViewportGUIObject (moduleID);
        int y = 0;

        for (ZephrinComponent widget : placeable ("viewed"))
        {
            view.AddZeZephrinComponent (widget, 0, y);
            y += 20;
        }

        ZephrinViewport inner = twin (new ZephrinViewport(), "viewed view");
        inner.CreateViewportGUIObject (moduleID);
        view.AddZeZephrinComponent (inner, 0, y);
    }

    public void Destroy()
    {
        int bound = 0;

        for (ZephrinComponent widget : made)
            if (nativePointer (widget) != 0)
                ++bound;

        boundAtDestroy = bound;
    }

    public Object[] twins()
    {
        return made.toArray();
    }

    /** From a thread of its own, as a module's code does: a value and a position for every twin
        and a repaint of the canvases, which the native side queues for the message thread. */
    public void updateFromThread() throws InterruptedException
    {
        Thread thread = new Thread (() ->
        {
            for (ZephrinComponent widget : made)
            {
                widget.UpdateGUIValue (0.75);
                widget._SetPosition (3, 4);

                if (widget instanceof ZephrinCanvas)
                    ((ZephrinCanvas) widget).Invalidate();
            }
        }, "widget updates");

        thread.start();
        thread.join();
    }

    private List<ZephrinComponent> placeable (String where)
    {
        int before = made.size();
        twin (new ZephrinKnob(), where + " knob").CreateKnobGUIObject (moduleID, 0.0, 10.0, 2.0);
        twin (new ZephrinSlider(), where + " slider").CreateSliderGUIObject (moduleID, true, 0.0, 1.0, 0.5, 0);
        twin (new ZephrinSwitch(), where + " switch").CreateSwitchGUIObject (moduleID, 0);
        twin (new ZephrinButton(), where + " button").CreateButtonGUIObject (moduleID);
        twin (new ZephrinToggle(), where + " toggle").CreateToggleGUIObject (moduleID, false, 0);
        twin (new ZephrinLabel(), where + " label").CreateLabelGUIObject (moduleID, where);
        twin (new ZephrinImage(), where + " image").CreateImageGUIObject (moduleID, true);
        twin (new ZephrinCanvas(), where + " canvas").CreateImageGUIObject (moduleID, 64, 48);
        twin (new ZephrinCurve(), where + " curve").CreateCurveGUIObject (moduleID);
        twin (new ZephrinKeyboard(), where + " keyboard").CreateKeyboardGUIObject (moduleID, 0);
        ZephrinLED led = twin (new ZephrinLED(), where + " led");
        led.CreateLEDGUIObject (moduleID);
        led.SetBlinkEvery (100, 50);
        twin (new ZephrinVUMeter(), where + " meter").CreateVUMeterGUIObject (moduleID);
        twin (new ZephrinAnalogVUMeter(), where + " needle").CreateAnalogVUMeterGUIObject (moduleID);
        twin (new ZephrinDigitalCounter(), where + " counter").CreateDigitalCounterGUIObject (moduleID, 4);
        twin (new ZephrinRectangle(), where + " rectangle").CreateRectangleGUIObject (moduleID);
        twin (new ZephrinEllipse(), where + " ellipse").CreateEllipseGUIObject (moduleID);
        twin (new ZephrinLine(), where + " line").CreateLineGUIObject (moduleID);
        twin (new ZephrinScrollbar(), where + " bar").CreateScrollbarGUIObject (moduleID, true, false);
        return new ArrayList<> (made.subList (before, made.size()));
    }

    /** The API class's own object, given this module's ids and the name, as a module's twin. */
    private <T extends ZephrinComponent> T twin (T widget, String name)
    {
        set (widget, "zephrinObjects", zephrinObjects);
        set (widget, "moduleID", moduleID);
        set (widget, "componentName", name);
        made.add (widget);
        return widget;
    }

    private static Field field (String name) throws NoSuchFieldException
    {
        Field found = ZephrinComponent.class.getDeclaredField (name);
        found.setAccessible (true);
        return found;
    }

    private static void set (ZephrinComponent widget, String name, Object value)
    {
        try
        {
            field (name).set (widget, value);
        }
        catch (ReflectiveOperationException e)
        {
            throw new IllegalStateException (e);
        }
    }

    private static long nativePointer (ZephrinComponent widget)
    {
        try
        {
            return field ("nativePointer").getLong (widget);
        }
        catch (ReflectiveOperationException e)
        {
            throw new IllegalStateException (e);
        }
    }
}

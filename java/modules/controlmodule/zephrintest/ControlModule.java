package zephrintest;

import zephrin.core.ZephrinKnob;
import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;
import zephrin.core.ZephrinSlider;
import zephrin.core.ZephrinToggle;

/** A module whose panel holds a knob, a slider, a toggle and a radio pair, made in Initialize
    through their natives at their initial values. It logs every value the controls report. */
public class ControlModule extends ZephrinModule
{
    private static final StringBuilder log = new StringBuilder();

    public Knob cutoff;
    public Slider mix;
    public Toggle power;
    public Toggle modeA;
    public Toggle modeB;

    public ControlModule (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        width = 3.0;
    }

    public static synchronized String takeLog()
    {
        String text = log.toString().trim();
        log.setLength (0);
        return text;
    }

    static synchronized void record (String name, double value)
    {
        log.append (name).append (' ').append (value).append ('\n');
    }

    public void Initialize()
    {
        cutoff = new Knob (zephrinObjects, moduleID, "cutoff");
        mix = new Slider (zephrinObjects, moduleID, "mix");
        power = new Toggle (zephrinObjects, moduleID, "power", false, 0);
        modeA = new Toggle (zephrinObjects, moduleID, "modeA", true, 4);
        modeB = new Toggle (zephrinObjects, moduleID, "modeB", false, 4);
    }

    public static class Knob extends ZephrinKnob
    {
        Knob (long objects, long module, String name)
        {
            zephrinObjects = objects;
            moduleID = module;
            componentName = name;
            displayName = name;
            CreateKnobGUIObject (module, 0.0, 10.0, 2.0);
        }

        @Override public void SetValue (double value, boolean fromHost)  { record (componentName, value); }
    }

    public static class Slider extends ZephrinSlider
    {
        Slider (long objects, long module, String name)
        {
            zephrinObjects = objects;
            moduleID = module;
            componentName = name;
            displayName = name;
            CreateSliderGUIObject (module, true, 0.0, 1.0, 0.5, 0);
        }

        @Override public void SetValue (double value, boolean fromHost)  { record (componentName, value); }
    }

    public static class Toggle extends ZephrinToggle
    {
        Toggle (long objects, long module, String name, boolean on, long group)
        {
            zephrinObjects = objects;
            moduleID = module;
            componentName = name;
            displayName = name;
            CreateToggleGUIObject (module, on, group);
        }

        @Override public void SetValue (double value, boolean fromHost)  { record (componentName, value); }
    }
}

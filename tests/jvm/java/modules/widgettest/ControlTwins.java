package widgettest;

import zephrin.core.ZephrinButton;
import zephrin.core.ZephrinKnob;
import zephrin.core.ZephrinSlider;
import zephrin.core.ZephrinSwitch;
import zephrin.core.ZephrinToggle;

/** Twins of the controls, made through their create natives with skins and rings of the test's
    own artwork; every callback they receive is logged as one line "name callback arguments". */
public class ControlTwins
{
    private static final StringBuilder log = new StringBuilder();

    public static synchronized String takeLog()
    {
        String text = log.toString().trim();
        log.setLength (0);
        return text;
    }

    static synchronized void record (String line)
    {
        log.append (line).append ('\n');
    }

    public static class Knob extends ZephrinKnob
    {
        public long create (long objects, long module, String name, double minimum, double maximum, double initial)
        {
            zephrinObjects = objects;
            moduleID = module;
            componentName = name;
            displayName = "Shown " + name;
            return CreateKnobGUIObject (module, minimum, maximum, initial);
        }

        public void skin (String skinName)                   { _SetSkin (skinName); }
        public void update (double value)                    { UpdateGUIValue (value); }
        public void updateOnJavaThread (double[] values) throws InterruptedException
        {
            Twins.runOnJavaThread (() -> { for (double v : values) UpdateGUIValue (v); });
        }

        @Override public void SetValue (double value, boolean fromHost)  { record (componentName + " SetValue " + value); }
    }

    public static class Slider extends ZephrinSlider
    {
        public long create (long objects, long module, String name, boolean vertical, double minimum, double maximum, double initial, int steps)
        {
            zephrinObjects = objects;
            moduleID = module;
            componentName = name;
            displayName = "Shown " + name;
            return CreateSliderGUIObject (module, vertical, minimum, maximum, initial, steps);
        }

        public void skin (String skinName)  { _SetSkin (skinName); }

        @Override public void SetValue (double value, boolean fromHost)  { record (componentName + " SetValue " + value); }
    }

    public static class Switch extends ZephrinSwitch
    {
        public long create (long objects, long module, String name, int initial)
        {
            zephrinObjects = objects;
            moduleID = module;
            componentName = name;
            displayName = "Shown " + name;
            return CreateSwitchGUIObject (module, initial);
        }

        public void skin (String skinName)  { _SetSkin (skinName); }

        @Override public void SetValue (double value, boolean fromHost)  { record (componentName + " SetValue " + value); }
    }

    public static class Button extends ZephrinButton
    {
        public long create (long objects, long module, String name)
        {
            zephrinObjects = objects;
            moduleID = module;
            componentName = name;
            displayName = "Shown " + name;
            return CreateButtonGUIObject (module);
        }

        public void skin (String skinName)          { _SetSkin (skinName); }
        public void justify (int ordinal)           { _SetOverlayTextJustification (ordinal < 0 ? null : Justification.values()[ordinal]); }

        @Override public void SetValue (double value, boolean fromHost)  { record (componentName + " SetValue " + value); }
        @Override public void OnDragStart()                              { record (componentName + " OnDragStart"); }
        @Override public void OnDragOn (ZephrinButton dragged)           { record (componentName + " OnDragOn " + ((Button) dragged).componentName); }
        @Override public void OnDragOff (ZephrinButton dragged)          { record (componentName + " OnDragOff " + ((Button) dragged).componentName); }
        @Override public void OnDragEnd()                                { record (componentName + " OnDragEnd"); }
    }

    public static class Toggle extends ZephrinToggle
    {
        public long create (long objects, long module, String name, boolean on, long group)
        {
            zephrinObjects = objects;
            moduleID = module;
            componentName = name;
            displayName = "Shown " + name;
            return CreateToggleGUIObject (module, on, group);
        }

        public void skin (String skinName)  { _SetSkin (skinName); }

        @Override public void SetValue (double value, boolean fromHost)  { record (componentName + " SetValue " + value); }
    }
}

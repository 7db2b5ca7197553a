package com.ravodizarid.performer;

import zephrin.core.ZephrinButton;
import zephrin.core.ZephrinComponent;
import zephrin.core.ZephrinKnob;
import zephrin.core.ZephrinLabel;
import zephrin.core.ZephrinModule;
import zephrin.core.ZephrinObjects;

/** Stand-in of the built-in perform panel: nine knobs and four buttons, each with a name label
    the native panel renames. Their values reach the native side only; the patch hears them
    through the mappings. */
public class Performer extends ZephrinModule
{
    static final int knobCount = 9;
    static final int buttonCount = 4;

    public Performer (long id, ZephrinObjects objects)
    {
        moduleID = id;
        zephrinObjects = objects != null ? objects.zephrinObjects : 0;
        width = 200.0 / 72.0;
    }

    public void Initialize()
    {
        for (int n = 1; n <= knobCount; ++n)
        {
            Knob knob = new Knob (this, "Knob " + n);
            knob.CreateKnobGUIObject (moduleID, 0.0, 1.0, 0.0);
            place (knob, 24 + (n - 1) * 68, 8, 40, 40);
            label ("knobText" + n, "Knob " + n, 12 + (n - 1) * 68, 54);
        }

        for (int n = 1; n <= buttonCount; ++n)
        {
            Button button = new Button (this, "Button " + n);
            button.CreateButtonGUIObject (moduleID);
            place (button, 650 + (n - 1) * 66, 14, 50, 28);
            label ("buttonText" + n, "Button " + n, 643 + (n - 1) * 66, 54);
        }
    }

    private void label (String name, String text, int x, int y)
    {
        Label label = new Label (this, name);
        label.CreateLabelGUIObject (moduleID, text);
        place (label, x, y, 64, 18);
        label.SetEditable (false, true);
        label.SetTextColor (150, 150, 150, 255);
        label.SetZeEditBackColor (20, 20, 20, 255);
    }

    public void Destroy()
    {
    }

    private static void place (ZephrinComponent widget, int x, int y, int w, int h)
    {
        widget._SetPosition (x, y);
        widget._SetSize (w, h);
    }

    // The widgets' names are fields of the API's classes that only their subclasses may set.
    static class Knob extends ZephrinKnob
    {
        Knob (Performer o, String name)    { moduleID = o.moduleID; zephrinObjects = o.zephrinObjects; componentName = name; displayName = name; }
    }

    static class Button extends ZephrinButton
    {
        Button (Performer o, String name)  { moduleID = o.moduleID; zephrinObjects = o.zephrinObjects; componentName = name; displayName = name; }
    }

    static class Label extends ZephrinLabel
    {
        Label (Performer o, String name)   { moduleID = o.moduleID; zephrinObjects = o.zephrinObjects; componentName = name; displayName = name; }
    }
}

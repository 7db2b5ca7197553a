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
        // The width of the panel's plate: the rack keeps its cabinets at least this wide, so every
        // control can be scrolled to in a narrower view.
        width = 921.0 / 72.0;
    }

    // Places: the knobs and the buttons in wells of their own, each control with its name label
    // below it. The wells are drawn on the panel's plate by tools/make_panel_art.py, which keeps
    // the same numbers.
    private static final int knobPitch = 70;
    private static final int buttonPitch = 62;
    private static final int labelY = 66;

    public void Initialize()
    {
        Label title = label ("Title", "PERFORM", 14, 3, 120, 15);
        title.SetEditable (false, false);
        title._SetFont ("Arial", 12, true, false);
        title._SetJustificationFlags (ZephrinLabel.Justification.CENTRED_LEFT);
        title.SetTextColor (226, 214, 200, 255);

        for (int n = 1; n <= knobCount; ++n)
        {
            int x = 15 + (n - 1) * knobPitch;
            Knob knob = new Knob (this, "Knob " + n);
            knob.CreateKnob (moduleID, 0.0, 1.0, 0.0);
            place (knob, x + 13, 24, 40, 40);
            knob._SetSkin ("Panel Knob");
            knob.SetDialRingSkin ("Panel Ring");
            label ("knobText" + n, "Knob " + n, x, labelY, knobPitch - 4, 16);
        }

        for (int n = 1; n <= buttonCount; ++n)
        {
            int x = 661 + (n - 1) * buttonPitch;
            Button button = new Button (this, "Button " + n);
            button.CreateButtonGUIObject (moduleID);
            place (button, x + 6, 30, 46, 26);
            button._SetSkin ("Panel Button");
            label ("buttonText" + n, "Button " + n, x, labelY, buttonPitch - 4, 16);
        }
    }

    private Label label (String name, String text, int x, int y, int w, int h)
    {
        Label label = new Label (this, name);
        label.CreateLabelGUIObject (moduleID, text);
        place (label, x, y, w, h);
        label.SetEditable (false, true);
        label._SetJustificationFlags (ZephrinLabel.Justification.CENTRED);
        label.SetTextColor (150, 150, 150, 255);
        label.SetZeEditBackColor (20, 20, 20, 255);
        return label;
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

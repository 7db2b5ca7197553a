package zephrin.core;

/** A rotary control. A twin made through CreateKnob remembers the knob's range and the value the
    native knob reports, so the module's tooltip shows the value and a typed value lands in the
    range; one made through CreateKnobGUIObject shows no text and takes no typed value. */
public class ZephrinKnob extends ZephrinComponent
{
    private final ControlValue control = new ControlValue();

    /** Makes the native knob and remembers its range; the knob starts at the default value. */
    public long CreateKnob (long module, double minimum, double maximum, double defaultValue)
    {
        control.SetRange (minimum, maximum, defaultValue, 0);
        return CreateKnobGUIObject (module, minimum, maximum, defaultValue);
    }

    /** Changes the native knob's range and remembers it; the knob goes to the default value. */
    public void SetRange (double minimum, double maximum, double defaultValue, boolean panLike, int steps)
    {
        control.SetRange (minimum, maximum, defaultValue, steps);
        SetKnobRange (minimum, maximum, defaultValue, panLike, steps);
    }

    /** The knob's value as the native knob last reported it. */
    public double GetValue()
    {
        return control.Get();
    }

    /** Called by the native control with each value change it reports; an override calls this
        one so the twin keeps the value. */
    public void SetValue (double value, boolean fromHost)
    {
        control.Set (value);
    }

    public String GetValueText()
    {
        return control.Text();
    }

    /** Shows the typed value, brought into the range, and reports it as the knob would. */
    public void EditValue (double value, String text)
    {
        if (! control.Known())
            return;

        double legal = control.Legal (value);
        UpdateGUIValue (legal);
        SetValue (legal, false);
    }
}

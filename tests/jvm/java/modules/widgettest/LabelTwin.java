package widgettest;

import java.util.ArrayList;
import java.util.List;

import zephrin.core.ZephrinLabel;

/** A label's Java twin that records every text the native side reports to it. */
public class LabelTwin extends ZephrinLabel
{
    private final List<String> reported = new ArrayList<>();

    public void bindTo (long objects, long module, String name)
    {
        zephrinObjects = objects;
        moduleID = module;
        componentName = name;
    }

    public long create (String text)
    {
        return CreateLabelGUIObject (moduleID, text);
    }

    public void SetText (String text, boolean flag)
    {
        synchronized (reported)
        {
            reported.add (text + "|" + flag);
        }
    }

    /** The reported texts so far, one per line. */
    public String reportedTexts()
    {
        synchronized (reported)
        {
            return String.join ("\n", reported);
        }
    }

    public void textOnJavaThread (String text) throws InterruptedException
    {
        Twins.runOnJavaThread (() -> SetNativeText (text));
    }

    public void justify (int ordinal)
    {
        _SetJustificationFlags (Justification.values()[ordinal]);
    }

    public void fontOnJavaThread (String face, int height, boolean bold, boolean italic) throws InterruptedException
    {
        Twins.runOnJavaThread (() -> _SetFont (face, height, bold, italic));
    }
}

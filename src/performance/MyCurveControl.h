#pragma once

#include "widgets/ZephrinCurveControl.h"

/** The Curve cell of the controller table: a small curve editor whose value (c + 1) / 2 shows a
    mapping's curve c; 0.5 is the straight line. Its edits reach its change listeners only. */
class MyCurveControl : public ZephrinCurveControl
{
public:
    explicit MyCurveControl (ZephrinObjects* objects);
    ~MyCurveControl() override;

    /** The editor's own release handling, then, on a context click that did not move, its menu:
        "Edit Value" and "Return To Default Value". */
    void mouseUp (const juce::MouseEvent& e) override;

    /** "Linear", "+n% (Exp)" below the straight line or "-n% (Log)" above it. */
    juce::String GetTooltipText() override;

    /** A typed per cent; "exp", "log" or "lin" in the text choose the side or the straight line. */
    void UserEditComponentValue (double value, juce::String text) override;

    /** The value a typed number gives: the straight line for 0 or "lin", else half a per cent
        per unit towards the side the text names (positive numbers towards "exp"), within 0 to 1. */
    static double ValueForTypedText (double value, const juce::String& text);

    /** Sets the value, as from a finished edit, and tells the listeners. */
    void SetEditedValue (double value);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyCurveControl)
};

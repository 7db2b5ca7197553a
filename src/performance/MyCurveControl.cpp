/*
 * Adds a context menu, a percentage tooltip and typed entry to the base curve editor. Menu and
 * typed edits end in SetEditedValue, so listeners hear of them as they would of a drag. Tooltip
 * and typed text share one scale, on which values below 0.5 are positive per cents.
 */
#include "performance/MyCurveControl.h"

#include "performance/ControllerMinMaxKnob.h"
#include "widgets/ControlRack.h"

#include <cmath>

MyCurveControl::MyCurveControl (ZephrinObjects* objects)
    : ZephrinCurveControl (objects)
{
}

MyCurveControl::~MyCurveControl() = default;

void MyCurveControl::mouseUp (const juce::MouseEvent& e)
{
    // Both the base handling and the menu can run code that deletes this control, so the pointer
    // is tested after each of them.
    const juce::Component::SafePointer<MyCurveControl> alive (this);
    ZephrinCurveControl::mouseUp (e);

    if (alive == nullptr)
        return;

    // The edit reaches the table now, before a refresh of the table could put the old curve back.
    dispatchPendingMessages();

    const int choice = ControllerMinMaxKnob::ShowCellMenu (*this, zephrinObjects, e, GetComponentValue() != 0.5);

    if (alive == nullptr)
        return;

    if (choice == ControllerMinMaxKnob::editValueItem)
    {
        if (auto* rack = ControlRack::of (zephrinObjects))
            rack->EditTip (*this);
    }
    else if (choice == ControllerMinMaxKnob::returnToDefaultItem)
    {
        SetEditedValue (0.5);
    }
}

juce::String MyCurveControl::GetTooltipText()
{
    // Maps 0 to 1 onto -1 to 1 with the sign opposite to the one shown: 0.25 gives -0.5, shown as
    // "+50.0% (Exp)".
    const double x = 2.0 * GetComponentValue() - 1.0;

    if (x == 0.0)
        return juce::translate ("Linear");

    if (x < 0.0)
        return juce::String::formatted ("+%0.1f%% (Exp)", -x * 100.0);

    return juce::String::formatted ("-%0.1f%% (Log)", x * 100.0);
}

double MyCurveControl::ValueForTypedText (double value, const juce::String& text)
{
    double result;

    // Zero wins over any word in the text. With "exp" or "log" the number's sign is dropped, so
    // "-50 exp" gives 0.25, while a plain -50 gives 0.75.
    if (value == 0.0 || text.containsIgnoreCase ("lin"))
        result = 0.5;
    else if (text.containsIgnoreCase ("exp"))
        result = 0.5 - std::abs (value) / 200.0;
    else if (text.containsIgnoreCase ("log"))
        result = 0.5 + std::abs (value) / 200.0;
    else
        result = 0.5 - value / 200.0;

    // A NaN or infinite number falls back to the straight line, since clamping cannot be relied on
    // to repair a NaN.
    return std::isfinite (result) ? juce::jlimit (0.0, 1.0, result) : 0.5;
}

void MyCurveControl::UserEditComponentValue (double value, juce::String text)
{
    SetEditedValue (ValueForTypedText (value, text));
}

void MyCurveControl::SetEditedValue (double value)
{
    // The edit starts from here, as a drag starts where the button went down: the table records
    // the change from this value.
    dragStart = controlPoint1;
    SetComponentValue (value, true, true);
    // Synchronous, so the listeners have run by the time this returns.
    sendSynchronousChangeMessage();
}

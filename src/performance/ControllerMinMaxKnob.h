#pragma once

#include "widgets/ZephrinKnob.h"

/** The Min or Max knob of one controller-table row: a bound of a mapping's range from 0 to 1,
    shown in per cent. It belongs to no module, so its edits reach only its slider listeners (the
    mapping manager) and record no widget undo step of their own. */
class ControllerMinMaxKnob : public ZephrinKnob
{
public:
    explicit ControllerMinMaxKnob (ZephrinObjects* objects);
    ~ControllerMinMaxKnob() override;

    /** The widget's own release handling, then, on a context click that did not move, the
        knob's menu: "Edit Value" and "Return To Default Value". */
    void mouseUp (const juce::MouseEvent& e) override;

    void startedDragging() override;
    void stoppedDragging() override;

    /** The value in per cent with one decimal, after "name: " once the container is built. */
    juce::String GetTooltipText() override;

    /** A typed value is in per cent. */
    void UserEditComponentValue (double value, juce::String text) override;

    /** The patch has unsaved changes, unless a preset is loading. */
    void MarkPatchChanged();

    /** Steps 2 to 4 of the menu of the table's cell controls: for a context click that did not
        move, shows "Edit Value" and "Return To Default Value" (enabled when awayFromDefault) at
        the press point, inside the main interface when there is one. The chosen id, or 0. */
    static int ShowCellMenu (juce::Component& shown, ZephrinObjects* objects, const juce::MouseEvent& e, bool awayFromDefault);

    bool showName = false;
    double defaultValue = 0.0;
    double dragStartValue = 0.0;

    /** Ids of the knob's menu. */
    enum MenuItems
    {
        editValueItem = 1,
        returnToDefaultItem = 2
    };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMinMaxKnob)
};

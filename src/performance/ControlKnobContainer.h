#pragma once

#include "performance/ControllerMinMaxKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The Min or Max cell of the controller table: holds one knob and keeps it square, 9 pixels
    shorter than the cell, centred 5 pixels below the cell's top. */
class ControlKnobContainer : public juce::Component
{
public:
    explicit ControlKnobContainer (ZephrinObjects* objects);
    ~ControlKnobContainer() override;

    void resized() override;

    ControllerMinMaxKnob knob;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlKnobContainer)
};

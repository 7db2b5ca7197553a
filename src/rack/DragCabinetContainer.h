#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Cabinet;

/** Carries the cabinets of a cabinet drag, stacked in the order of their list. */
class DragCabinetContainer : public juce::Component
{
public:
    DragCabinetContainer();
    ~DragCabinetContainer() override;

    juce::Array<Cabinet*> cabinets;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragCabinetContainer)
};

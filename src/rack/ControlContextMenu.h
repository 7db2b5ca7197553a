#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct ZephrinObjects;
class CabinetMgr;
class ZephrinComponent;

/** The right-click menu of a module control: value editing and reset, MIDI learn, perform and
    automation assignment. Message thread only. */
class ControlContextMenu
{
public:
    /** Menu ids beyond the eleven rows. */
    enum
    {
        performNoneId = 9999,
        performFirstId = 10000,
        automationFirstId = 100000
    };

    /** Builds the menu for the control's context, shows it through the menu presenter and carries
        out the choice. The control and the rack are held weakly across the menu, whose modal
        loop runs posted messages too: when either is gone on return, nothing is done. */
    static void Show (CabinetMgr& rack, ZephrinComponent& control, juce::Point<int> screenPos, bool learnOnly, bool valueOnly);

    /** Asks the instance's main interface a yes/no question (dialog id, title, message); false
        when the instance has none. Set by the main interface. */
    static std::function<bool (ZephrinObjects&, const juce::String&, const juce::String&, const juce::String&)> askMainInterface;
};

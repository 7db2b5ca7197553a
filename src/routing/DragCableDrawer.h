#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Cable;

/** The layer above everything else that draws the cables whose free end follows the mouse, with
    their plugs. Message thread. */
class DragCableDrawer : public juce::Component
{
public:
    DragCableDrawer();

    /** Adds a cable to the dragged ones and repaints the layer. */
    void AddCable (Cable* cable);

    void paint (juce::Graphics& g) override;

    juce::Array<juce::WeakReference<Cable>> draggedCables;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragCableDrawer)
};

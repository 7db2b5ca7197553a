/*
 * Holds the dragged cables through weak references, so one deleted during the drag leaves a null
 * entry that paint skips, and draws the others at full opacity.
 */
#include "routing/DragCableDrawer.h"

#include "routing/Cable.h"

DragCableDrawer::DragCableDrawer()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

void DragCableDrawer::AddCable (Cable* cable)
{
    draggedCables.add (cable);
    repaint();
}

void DragCableDrawer::paint (juce::Graphics& g)
{
    // The body goes over its plugs.
    for (auto& ref : draggedCables)
    {
        if (auto* cable = ref.get())
        {
            cable->paintPlugEnds (g, true, true, false);
            cable->mypaint (g, 1.0f);
        }
    }
}

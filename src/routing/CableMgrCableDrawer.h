#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CableMgr;
class Module;

/** A transparent layer over the rack that draws cable bodies with the emphasis rules. The cable
    manager's main layer draws every cable; during module and cabinet drags a second one, the
    drag-mode layer, draws only the cables that move with the drag. Message thread. */
class CableMgrCableDrawer : public juce::Component
{
public:
    /** Which cables paintlayer draws. */
    enum PaintCableMode
    {
        PaintModule = 0,
        PaintAllAfterModule = 1,
        PaintAll = 2
    };

    CableMgrCableDrawer (CableMgr* manager, bool dragModeLayer);

    void paint (juce::Graphics& g) override;
    void resized() override  {}

    /** Draws the cables of the module (PaintModule), or every cable of this layer, at the opacity. */
    void paintlayer (juce::Graphics& g, Module* module, PaintCableMode mode, float opacity);

    /** Repaints the part of the area that lies within the layer. */
    void InvalidateRect (juce::Rectangle<int> area);

    CableMgr* cableMgr = nullptr;
    bool isDragModeLayer = false;

private:
    void paintCables (juce::Graphics& g);

    /** Every layer draws the markers of the multi-jacks on buses over its cables. */
    void paintBusMarkers (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableMgrCableDrawer)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CableMgr;

/** The layer that draws the moving signal dots of every cable, so that a dot step repaints only
    small squares and never the cable bodies. Message thread. */
class CableMgrSignalDrawer : public juce::Component
{
public:
    explicit CableMgrSignalDrawer (CableMgr* manager);

    void paint (juce::Graphics& g) override;
    void resized() override  {}

    CableMgr* cableMgr = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableMgrSignalDrawer)
};

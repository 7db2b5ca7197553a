#pragma once

#include "interface/MyBorderToolbarItem.h"
#include "ui/foundation/StateImage.h"

/** A toolbar push button with a normal, hover and pushed drawing of its id. It reports a left
    click released inside it by a change message; a press that closes its menu reports nothing. */
class CustomToolbarButton : public MyBorderToolbarItem,
                            public juce::ChangeBroadcaster
{
public:
    CustomToolbarButton (int itemId, juce::String label);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int toolbarDepth, bool isVertical, int& preferredSize, int& minSize, int& maxSize) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDown) override;
    void contentAreaChanged (const juce::Rectangle<int>& newArea) override;
    juce::String getTooltip() override;

    /** The drawing stem of an item id, or empty for an id without drawings. */
    static juce::String drawingStem (int itemId);

    StateImage images;
    bool menuShowing = false;
    bool ignoreNextRelease = false;
    juce::String tooltipText;
    juce::Rectangle<int> imageBounds;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToolbarButton)
};

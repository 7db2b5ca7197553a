#pragma once

#include "interface/MyBorderToolbarItem.h"
#include "ui/foundation/StateImage.h"

/** The logo at the toolbar's right end; a left press on it reports at once. */
class CustomToolbarImage : public MyBorderToolbarItem,
                           public juce::ChangeBroadcaster
{
public:
    CustomToolbarImage();

    void mouseDown (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int toolbarDepth, bool isVertical, int& preferredSize, int& minSize, int& maxSize) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDown) override;
    void contentAreaChanged (const juce::Rectangle<int>& newArea) override;

    StateImage images;
    juce::Rectangle<int> imageBounds;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToolbarImage)
};

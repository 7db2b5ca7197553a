#pragma once

#include "interface/MyBorderToolbarItem.h"
#include "widgets/ZephrinToggle.h"

/** A toolbar on/off item (cables, library, perform panel): an inner toggle with an off and an on
    set of drawings, whose clicks the item reports by a change message. The interface sets the
    toggle's state to what it shows. */
class CustomToolbarToggle : public MyBorderToolbarItem,
                            public juce::Button::Listener,
                            public juce::ChangeBroadcaster
{
public:
    CustomToolbarToggle (int itemId, juce::String label);
    ~CustomToolbarToggle() override;

    bool getToolbarItemSizes (int toolbarDepth, bool isVertical, int& preferredSize, int& minSize, int& maxSize) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDown) override;
    void contentAreaChanged (const juce::Rectangle<int>& newArea) override;
    void buttonClicked (juce::Button* button) override;
    juce::String getTooltip() override;

    ZephrinToggle toggle { nullptr, 0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToolbarToggle)
};

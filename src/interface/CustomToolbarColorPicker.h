#pragma once

#include "interface/MyBorderToolbarItem.h"
#include "ui/foundation/ColorCircle.h"
#include "ui/foundation/StateImage.h"

/** The cable-colour item: a colour circle (or the random-colour icon) on a button drawing. A
    click opens the colour picker below the item; every closing of the picker is reported. */
class CustomToolbarColorPicker : public MyBorderToolbarItem,
                                 public juce::ChangeListener,
                                 public juce::ChangeBroadcaster,
                                 public juce::Button::Listener
{
public:
    explicit CustomToolbarColorPicker (juce::String label);
    ~CustomToolbarColorPicker() override;

    void mouseDown (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int toolbarDepth, bool isVertical, int& preferredSize, int& minSize, int& maxSize) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDown) override;
    void contentAreaChanged (const juce::Rectangle<int>& newArea) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    juce::String getTooltip() override;

    StateImage images;
    ColorCircle colourCircle;
    bool ignoreNextClick = false;

private:
    juce::Rectangle<int> imageBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToolbarColorPicker)
};

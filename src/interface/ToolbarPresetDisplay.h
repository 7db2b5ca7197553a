#pragma once

#include "interface/MyBorderToolbarItem.h"
#include "ui/foundation/StateImage.h"

struct ZephrinObjects;

/** The toolbar's preset name box, with an EDITED badge while the patch has unsaved changes. A
    click reports unless it closed the preset drop-down list. */
class ToolbarPresetDisplay : public MyBorderToolbarItem,
                             public juce::Button::Listener,
                             public juce::ChangeBroadcaster
{
public:
    explicit ToolbarPresetDisplay (ZephrinObjects* objects);
    ~ToolbarPresetDisplay() override;

    void mouseDown (const juce::MouseEvent& e) override;
    bool getToolbarItemSizes (int toolbarDepth, bool isVertical, int& preferredSize, int& minSize, int& maxSize) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDown) override;
    void contentAreaChanged (const juce::Rectangle<int>& newArea) override;
    juce::String getTooltip() override;
    void buttonClicked (juce::Button* button) override;

    /** Whether the instance's preset drop-down list is on screen; false while the preset manager
        has none. */
    bool isDropListShowing() const;

    juce::String presetText;
    StateImage plainImages;
    StateImage editedImages;
    bool isEdited = false;
    bool listWasShowing = false;
    ZephrinObjects* objects = nullptr;

private:
    juce::Rectangle<int> plainBounds, editedBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolbarPresetDisplay)
};

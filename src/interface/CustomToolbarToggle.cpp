/*
 * Wraps an inner toggle button as a toolbar item that is on or off. The constructor picks the two
 * drawing sets by item id and hands them to the toggle, whose width then becomes the fixed width
 * of the item. The toggle draws itself and takes the clicks; buttonClicked passes them on as a
 * change message.
 */
#include "interface/CustomToolbarToggle.h"

#include "interface/ToolbarArt.h"
#include "interface/ZephrinToolbarItemFactory.h"

namespace
{
struct ToggleArt
{
    juce::String offStem, onStem, pushedSuffix;
};

ToggleArt toggleArtOf (int itemId)
{
    switch (itemId)
    {
        // The pressed cable drawings end in "-push" and those of the other two items in "-pushed",
        // so the suffix is kept per item.
        case TB_SHOW_CABLES:    return { "toolbar-button-cable-view", "toolbar-button-cable-view-on", "-push" };
        case TB_SHOW_LIBRARY:   return { "toolbar-button-show-library", "toolbar-button-hide-library", "-pushed" };
        case TB_SHOW_PERFORMER: return { "toolbar-button-show-perform", "toolbar-button-hide-perform", "-pushed" };
        default:                return {};
    }
}
}

CustomToolbarToggle::CustomToolbarToggle (int itemId, juce::String label)
    : MyBorderToolbarItem (itemId, label)
{
    toggle.setWantsKeyboardFocus (false);
    toggle.setTooltip (label);

    const auto art = toggleArtOf (itemId);
    StateImage off, on;
    juce::Rectangle<int> offBounds, onBounds;

    if (art.offStem.isNotEmpty())
    {
        ToolbarArt::loadStates (off, art.offStem, offBounds, "-hover", art.pushedSuffix);
        ToolbarArt::loadStates (on, art.onStem, onBounds, "-hover", art.pushedSuffix);
    }

    toggle.skinImage.Copy (off);
    toggle.toggledImages.Copy (on);
    // Sized by the off drawings alone. An unknown id loads nothing, so the toggle and the item are
    // 0 wide.
    toggle.setBounds (toggle.getX(), toggle.getY(), offBounds.getWidth(), offBounds.getHeight());
    addAndMakeVisible (toggle);
    toggle.addListener (this);
}

CustomToolbarToggle::~CustomToolbarToggle()
{
    toggle.removeListener (this);
}

bool CustomToolbarToggle::getToolbarItemSizes (int, bool isVertical, int& preferredSize, int& minSize, int& maxSize)
{
    if (isVertical)
        return false;

    preferredSize = minSize = maxSize = toggle.getWidth();
    return true;
}

void CustomToolbarToggle::paintButtonArea (juce::Graphics&, int, int, bool, bool)
{
}

void CustomToolbarToggle::contentAreaChanged (const juce::Rectangle<int>&)
{
    // Centred in the whole item, not in the area passed in.
    toggle.setCentrePosition (getLocalBounds().getCentre());
}

void CustomToolbarToggle::buttonClicked (juce::Button*)
{
    sendChangeMessage();
}

juce::String CustomToolbarToggle::getTooltip()
{
    return toggle.GetTooltipText();
}

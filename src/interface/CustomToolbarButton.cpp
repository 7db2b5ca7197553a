/*
 * Draws a toolbar push button and turns a left click into a change message instead of JUCE's own
 * click callback. The constructor loads the drawings for the item id and fills imageBounds, which
 * later fixes the width given to the toolbar. A press and its release work as a pair through
 * ignoreNextRelease: mouseDown sets it while a menu is showing, and mouseUp consumes it.
 */
#include "interface/CustomToolbarButton.h"

#include "interface/ToolbarArt.h"
#include "interface/ZephrinToolbarItemFactory.h"

juce::String CustomToolbarButton::drawingStem (int itemId)
{
    switch (itemId)
    {
        case TB_NEW_PRESET:       return "toolbar-button-new";
        case TB_SAVE_PRESET:      return "toolbar-button-save";
        case TB_PREVIOUS_PRESET:  return "toolbar-button-select-left";
        case TB_NEXT_PRESET:      return "toolbar-button-select-right";
        case TB_UNDO:             return "toolbar-button-undo";
        case TB_REDO:             return "toolbar-button-redo";
        case TB_ZOOM:             return "toolbar-button-zoom";
        case TB_SETTINGS:         return "toolbar-button-preferences";
        case TB_TRANSPARENCY:     return "toolbar-button-transparency";
        case TB_QWERTY_KEYBOARD:  return "toolbar-button-keyboard";
        case TB_SHOW_CART:        return "toolbar-button-cart";
        case TB_HELP:             return "toolbar-button-help";
        default:                  return {};
    }
}

CustomToolbarButton::CustomToolbarButton (int itemId, juce::String label)
    : MyBorderToolbarItem (itemId, label),
      images (this, {}),
      tooltipText (label)
{
    // The two load ids have a single drawing, for the normal state, and are absent from
    // drawingStem. An id with no drawing at all leaves imageBounds empty, so the item asks for a
    // width of 0.
    if (itemId == TB_LOAD_PRESET || itemId == TB_LOAD_MODULE)
        ToolbarArt::loadState (images, StateImage::normal, "toolbar-button-load", imageBounds);
    else if (const auto stem = drawingStem (itemId); stem.isNotEmpty())
        ToolbarArt::loadStates (images, stem, imageBounds);
}

void CustomToolbarButton::mouseDown (const juce::MouseEvent& e)
{
    // This class reads menuShowing but does not set it. While it is true, the press sets the flag,
    // the release sends nothing, and a later click reports again once menuShowing is false.
    if (menuShowing)
        ignoreNextRelease = true;

    juce::Button::mouseDown (e);
}

void CustomToolbarButton::mouseUp (const juce::MouseEvent& e)
{
    // The button's own release handling stays out: clicked() never fires, the change message is
    // the one report.
    const bool inside = e.x >= 0 && e.x < getWidth() && e.y >= 0 && e.y < getHeight();

    if (! ignoreNextRelease && e.mods.isLeftButtonDown() && inside)
        sendChangeMessage();

    // Cleared on every release, even one outside the button or by another mouse button, so a press
    // suppresses one release at most.
    ignoreNextRelease = false;
}

bool CustomToolbarButton::getToolbarItemSizes (int, bool isVertical, int& preferredSize, int& minSize, int& maxSize)
{
    // Returning false tells the toolbar that the item can't be shown in this orientation.
    if (isVertical)
        return false;

    preferredSize = minSize = maxSize = imageBounds.getWidth();
    return true;
}

void CustomToolbarButton::paintButtonArea (juce::Graphics& g, int, int, bool isMouseOver, bool isMouseDown)
{
    auto state = StateImage::normal;

    if (! isEnabled())
        state = StateImage::disabled;
    else if (isMouseDown)
        state = StateImage::pushed;
    else if (isMouseOver)
        state = StateImage::hover;

    images.Paint (g, state);
}

void CustomToolbarButton::contentAreaChanged (const juce::Rectangle<int>&)
{
}

juce::String CustomToolbarButton::getTooltip()
{
    return tooltipText;
}

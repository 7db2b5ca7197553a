/*
 * Shows the current cable colour as a small circle on a button and opens the colour picker on a
 * click. The item listens to itself for the click and to the circle for changes, which it sends on
 * as its own change message. ignoreNextClick links mouseDown, which sees the picker still open, to
 * buttonClicked, which then skips reopening it.
 */
#include "interface/CustomToolbarColorPicker.h"

#include "interface/ToolbarArt.h"
#include "interface/ZephrinToolbarItemFactory.h"

CustomToolbarColorPicker::CustomToolbarColorPicker (juce::String label)
    : MyBorderToolbarItem (TB_CABLE_COLOR, label),
      images (this, {})
{
    addAndMakeVisible (colourCircle);
    colourCircle.addChangeListener (this);
    colourCircle.borderThickness = 0;
    // Every click lands on the item, which opens the picker itself.
    colourCircle.setInterceptsMouseClicks (false, false);
    addListener (this);
    ToolbarArt::loadStates (images, "toolbar-button-color", imageBounds);
}

CustomToolbarColorPicker::~CustomToolbarColorPicker()
{
    removeListener (this);
    colourCircle.removeChangeListener (this);
}

void CustomToolbarColorPicker::mouseDown (const juce::MouseEvent& e)
{
    // The press that closes an open picker is not a request to open it again.
    if (colourCircle.picker.getParentComponent() != nullptr)
        ignoreNextClick = true;

    juce::Button::mouseDown (e);
}

bool CustomToolbarColorPicker::getToolbarItemSizes (int, bool isVertical, int& preferredSize, int& minSize, int& maxSize)
{
    if (isVertical)
        return false;

    preferredSize = minSize = 40;
    maxSize = 10000;
    return true;
}

void CustomToolbarColorPicker::paintButtonArea (juce::Graphics& g, int, int, bool isMouseOver, bool isMouseDown)
{
    images.Paint (g, isMouseDown ? StateImage::pushed : isMouseOver ? StateImage::hover : StateImage::normal);
}

void CustomToolbarColorPicker::contentAreaChanged (const juce::Rectangle<int>&)
{
    // Centred, then one pixel to the left: in a 40 by 32 item the 16 by 16 circle lands at x 11, y
    // 8.
    colourCircle.setBounds (getLocalBounds().withSizeKeepingCentre (16, 16).translated (-1, 0));
}

void CustomToolbarColorPicker::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}

void CustomToolbarColorPicker::buttonClicked (juce::Button*)
{
    if (! ignoreNextClick)
    {
        // The picker takes the circle's colour and random flag before it opens. The point is the
        // item's lower left corner in the circle's coordinates: with the circle at 11, 8 in an
        // item 32 high, the point 0, 32 becomes -11, 24.
        colourCircle.picker.chosenColour = colourCircle.colour;
        colourCircle.picker.random = colourCircle.random;
        colourCircle.picker.DoColorPicker (&colourCircle, colourCircle.getLocalPoint (this, juce::Point<int> (0, getHeight())));
    }

    ignoreNextClick = false;
}

juce::String CustomToolbarColorPicker::getTooltip()
{
    return getName();
}

/*
 * Draws the logo as a toolbar item and sends a change message on a left press, without waiting for
 * the release. The width read from the drawing sets both the item's smallest size and the area
 * painted.
 */
#include "interface/CustomToolbarImage.h"

#include "interface/ToolbarArt.h"
#include "interface/ZephrinToolbarItemFactory.h"

CustomToolbarImage::CustomToolbarImage()
    : MyBorderToolbarItem (TB_LOGO, {}),
      images (this, {})
{
    ToolbarArt::loadState (images, StateImage::normal, "toolbar-logo", imageBounds);
    // The logo keeps its proportions at the left of the wider item.
    images.scaleToFit = true;
}

void CustomToolbarImage::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        sendChangeMessage();
}

bool CustomToolbarImage::getToolbarItemSizes (int, bool isVertical, int& preferredSize, int& minSize, int& maxSize)
{
    if (isVertical)
        return false;

    // Five pixels more than the drawing: a logo 120 pixels wide asks for at least 125.
    preferredSize = minSize = imageBounds.getWidth() + 5;
    maxSize = 10000;
    return true;
}

void CustomToolbarImage::paintButtonArea (juce::Graphics& g, int, int height, bool, bool)
{
    // Uses the drawing's width, not the item's, so extra width stays empty on the right.
    auto area = imageBounds.withPosition (0, 0).withHeight (height);
    images.Paint (g, StateImage::normal, false, 0.0f, &area);
}

void CustomToolbarImage::contentAreaChanged (const juce::Rectangle<int>&)
{
}

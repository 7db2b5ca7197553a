/*
 * Splits a toolbar item into a content area and a label according to the toolbar's style. resized
 * computes the area and reports it through contentAreaChanged; paintButton then places the label
 * and the content from that stored area.
 */
#include "interface/MyBorderToolbarItem.h"

MyBorderToolbarItem::MyBorderToolbarItem (int itemId, const juce::String& label)
    : juce::ToolbarItemComponent (itemId, label, false)
{
}

bool MyBorderToolbarItem::keyPressed (const juce::KeyPress&)
{
    // Return or space never click a toolbar item.
    return false;
}

void MyBorderToolbarItem::resized()
{
    const auto style = getStyle();

    // With a border of 4, an item 40 wide and 60 high showing icon and text gets an area 32 by 33.
    // Text only leaves it empty, so paintButtonArea is not called.
    if (style == juce::Toolbar::textOnly)
        itemContentArea = {};
    else
        itemContentArea = { borderSize, borderSize, getWidth() - 2 * borderSize,
                            style == juce::Toolbar::iconsWithText ? juce::roundToInt (getHeight() * 0.55f)
                                                                  : getHeight() - 2 * borderSize };

    contentAreaChanged (itemContentArea);
}

void MyBorderToolbarItem::paintButton (juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    if (drawButtonBackground)
        getLookAndFeel().paintToolbarButtonBackground (g, getWidth(), getHeight(), isMouseOver, isMouseDown, *this);

    if (getStyle() != juce::Toolbar::iconsOnly)
    {
        const int indent = itemContentArea.getX();
        int y = indent;
        int h = getHeight() - indent * 2;

        if (getStyle() == juce::Toolbar::iconsWithText)
        {
            y = itemContentArea.getBottom() + indent / 2;
            h -= itemContentArea.getHeight();
        }

        getLookAndFeel().paintToolbarButtonLabel (g, indent, y, getWidth() - indent * 2, h, getButtonText(), *this);
    }

    if (itemContentArea.getWidth() > 0 && itemContentArea.getHeight() > 0)
    {
        // The item paints from 0, 0 inside its own area and cannot draw over the label; the saved
        // state undoes clip and origin afterwards.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (itemContentArea);
        g.setOrigin (itemContentArea.getPosition());
        paintButtonArea (g, itemContentArea.getWidth(), itemContentArea.getHeight(), isMouseOver, isMouseDown);
    }
}

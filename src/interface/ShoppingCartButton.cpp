/*
 * Draws the toolbar's cart button and, while numItems is above zero, a red count badge over it.
 */
#include "interface/ShoppingCartButton.h"

#include "interface/ZephrinToolbarItemFactory.h"

ShoppingCartButton::ShoppingCartButton (juce::String label)
    : CustomToolbarButton (TB_SHOW_CART, std::move (label))
{
}

void ShoppingCartButton::paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDown)
{
    // The base drawing comes first so that the badge lies on top.
    CustomToolbarButton::paintButtonArea (g, width, height, isMouseOver, isMouseDown);

    if (numItems <= 0)
        return;

    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // Centred 3 right of and 9 above the button's middle: a 40 by 40 button puts the disc's corner
    // at (16.5, 4.5).
    const juce::Rectangle<float> disc (w * 0.5f + 3.0f - 6.5f, h * 0.5f - 9.0f - 6.5f, 13.0f, 13.0f);

    g.setColour (juce::Colours::red);
    g.fillEllipse (disc);
    g.setColour (isMouseOver ? juce::Colours::yellow : juce::Colours::grey);
    g.drawEllipse (disc, 1.0f);
    g.setColour (juce::Colours::white);
    g.drawFittedText (juce::String (numItems), juce::Rectangle<int> (juce::roundToInt (disc.getX()), juce::roundToInt (disc.getY()), 13, 13),
                      juce::Justification::centred, 1, 0.0f);
}

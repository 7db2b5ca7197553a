#pragma once

#include "interface/CustomToolbarButton.h"

/** The cart button: the cart drawing with a red badge that counts the items in the cart. */
class ShoppingCartButton : public CustomToolbarButton
{
public:
    explicit ShoppingCartButton (juce::String label);

    void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDown) override;

    int numItems = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShoppingCartButton)
};

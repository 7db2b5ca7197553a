/*
 * Paints each product of the list as a black row with its name at the left and its kind at the
 * right.
 */
#include "store/CatalogItemListBoxModel.h"

int CatalogItemListBoxModel::getNumRows()
{
    return items.size();
}

juce::String CatalogItemListBoxModel::TypeLabel (const juce::String& productType)
{
    if (productType == "modules")   return "Module";
    if (productType == "presets")   return "Presets";
    if (productType == "software")  return "Software";
    if (productType == "bundles")   return "Bundle";
    return productType;
}

void CatalogItemListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto item = juce::isPositiveAndBelow (row, items.size()) ? items.getReference (row) : TCatItem();

    g.setColour (juce::Colours::black);
    g.fillRect (0, 1, width, height - 2);

    // A row of 200 by 22 gives a text area of 192 by 20; the limits keep a tiny row from giving a
    // negative size.
    const juce::Rectangle<int> text (4, 1, juce::jmax (width, 8) - 8, juce::jmax (height - 2, 0));
    g.setColour (juce::Colours::white);
    g.drawText (item.name, text, juce::Justification::centredLeft, true);
    g.drawText ("(" + TypeLabel (item.productType) + ")", text, juce::Justification::centredRight, true);

    // The frame is drawn last, so it lies over the text.
    if (selected)
    {
        g.setColour (juce::Colours::yellow);
        g.drawRect (text, 2);
    }
}

/*
 * Feeds a list box from the rows array and turns a click on a row into a move to that product's
 * page, with the product added to the owner's trail.
 */
#include "interface/ModuleListBoxModel.h"

#include "interface/BuyPresetDialog.h"

int ModuleListBoxModel::getNumRows()
{
    return rows.size();
}

juce::String ModuleListBoxModel::PriceText (const TCatItem& product)
{
    if (product.bOwnedByUser)
        return juce::translate ("Owned");

    return product.priceInUSCents == 0 ? juce::String ("Free") : "+ " + product.localizedDisplayPrice;
}

void ModuleListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A row outside the array is painted from a default item instead of reading past the end.
    const auto product = juce::isPositiveAndBelow (row, rows.size()) ? rows.getReference (row) : TCatItem();

    g.setFont (g.getCurrentFont().withStyle (product.bOwnedByUser ? juce::Font::italic : juce::Font::plain));
    g.setColour (product.bOwnedByUser ? juce::Colours::black : juce::Colour (0xff434343));
    g.fillRect (0, 1, width, height - 2);

    const juce::Rectangle<int> text (4, 1, juce::jmax (width, 8) - 8, juce::jmax (height - 2, 0));
    g.setColour (juce::Colours::white);
    g.drawText (product.name, text, juce::Justification::centredLeft, true);
    g.drawText (PriceText (product), text, juce::Justification::centredRight, true);

    if (selected)
    {
        g.setColour (juce::Colours::yellow);
        g.drawRect (text, 2);
    }
}

void ModuleListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (owner == nullptr || owner->trail == nullptr || ! juce::isPositiveAndBelow (row, rows.size()))
        return;

    // Product and trail are both copied, so the crumb is added to the copy and the owner's own
    // trail stays unchanged until NavigateTo takes over.
    auto product = rows[row];
    CookieCrumb next (*owner->trail);
    next.entries.add (product);
    owner->NavigateTo (product, next);
}

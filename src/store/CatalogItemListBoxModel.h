#pragma once

#include "store/TCatItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The rows of a read-only product list: each product's name and, at the right, its kind. */
class CatalogItemListBoxModel : public juce::ListBoxModel
{
public:
    CatalogItemListBoxModel() = default;
    ~CatalogItemListBoxModel() override = default;

    int getNumRows() override;

    /** Rows past the last product are painted as an empty product: black, with "()". */
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;

    /** "Module", "Presets", "Software" or "Bundle"; any other kind as it stands. */
    static juce::String TypeLabel (const juce::String& productType);

    juce::Array<TCatItem> items;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CatalogItemListBoxModel)
};

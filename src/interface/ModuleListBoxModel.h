#pragma once

#include "store/TCatItem.h"
#include "store/TPackageDeal.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BuyPresetDialog;

/** The requirements of a preset pack, one row each: name and price (or "Owned"); a click opens
    the product's page. */
class ModuleListBoxModel : public juce::ListBoxModel
{
public:
    ModuleListBoxModel() = default;
    ~ModuleListBoxModel() override = default;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;

    /** "Owned", "Free", or "+ " and the displayed price. */
    static juce::String PriceText (const TCatItem& product);

    /** The better deal the rows came from; kept, never read. */
    TPackageDeal deal;
    juce::Array<TCatItem> rows;
    BuyPresetDialog* owner = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleListBoxModel)
};

#pragma once

#include "interface/ModuleListBoxModel.h"
#include "interface/ProductPage.h"
#include "store/TPackageDeal.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The store page of a preset pack: picture, stars, description, the products the pack needs
    (or a cheaper set of bundles that holds them), the total of the pack with what is missing,
    and cart buttons for the pack alone and for everything. A requirement or a trail entry leads
    to that product's page, opened by the main interface in place of this one. Message thread. */
class BuyPresetDialog : public ProductPage
{
public:
    explicit BuyPresetDialog (ZephrinObjects* objects);
    ~BuyPresetDialog() override;

    void Show (TCatItem& item, juce::Component* parent) override;
    void UpdateBuyButton() override;

    /** Whether every product of the buy-all list that the catalog knows is in the cart. */
    bool AllRequiredItemsInCart();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::Label price { "Price" };
    juce::Label requirementsHeading { "Requirements Heading" };
    juce::ListBox requirements { "Requirements" };
    juce::Label total { "Total" };
    juce::TextButton buyAllButton { "Buy All Button" };

    ModuleListBoxModel model;
    TPackageDeal deal;
    bool bBetterDeal = false;
    /** The ids the buy-all button puts into or takes out of the cart, the pack's last. */
    juce::StringArray buyAllList;
    /** The pack with what it still needs; 64-bit so that large prices cannot wrap round. */
    juce::int64 totalInUSCents = 0;
    juce::String totalText;

    static constexpr int kWidth = 685;
    static constexpr int kHeight = 640;

private:
    /** The total, the rows and the buy-all list from the requirements or a better deal. */
    void fillRequirements();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BuyPresetDialog)
};

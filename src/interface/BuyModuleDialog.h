#pragma once

#include "interface/ProductPage.h"
#include "store/ColorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class BundledProductDisplay;

/** The store page of a module, software or bundle: picture, stars, review count, price, the cart
    button, the product's web page, the description and what it includes, and a tile for every
    bundle that offers a product the user does not own. Tiles and the trail lead to other pages,
    which the main interface opens in place of this one. Message thread only. */
class BuyModuleDialog : public ProductPage
{
public:
    explicit BuyModuleDialog (ZephrinObjects* objects);
    ~BuyModuleDialog() override;

    void Show (TCatItem& item, juce::Component* parent) override;
    void UpdateBuyButton() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** The bundle panel's height and a tile's place on a panel of width, three tiles a row. */
    static int BundlePanelHeight (int n);
    static juce::Rectangle<int> BundleTileBounds (int index, int panelWidth);

    juce::Label moduleCost { "Module Cost" };
    juce::Label bundleIncludingText { "Bundle Including Text" };
    juce::Viewport bundleArea { "Bundle Area" };

    std::unique_ptr<ColorComponent> bundlePanel;
    juce::OwnedArray<BundledProductDisplay> tiles;

    static constexpr int kWidth = 700;
    static constexpr int kHeight = 680;
    static constexpr int kOwnedHeight = 420;

private:
    void showBundles();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BuyModuleDialog)
};

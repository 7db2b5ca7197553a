#pragma once

#include "store/TCatItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CartListModel;

/** One row of the cart: the product's name, its price and a button that takes it out. */
class CartItem : public juce::Component,
                 public juce::Button::Listener
{
public:
    CartItem (const TCatItem& product, CartListModel* model);
    ~CartItem() override;

    /** The row shows another product. */
    void SetProduct (const TCatItem& product);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    TCatItem product;
    std::unique_ptr<juce::DrawableButton> removeButton;

    static constexpr int kButtonSize = 15;

private:
    juce::WeakReference<CartListModel> model;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CartItem)
};

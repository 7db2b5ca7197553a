#pragma once

#include "store/TCatItem.h"
#include "ui/foundation/SafeDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;

/** The shopping cart: the products the user means to buy, in cart order, with their total,
    shown in an in-window "Shopping Cart" frame. It tells its listeners SHOPPING_CART_CHANGED
    when its list changes. Message thread only. */
class CartWindow : public juce::Component,
                   public juce::ActionBroadcaster
{
public:
    explicit CartWindow (ZephrinObjects* objects);
    ~CartWindow() override;

    /** Adds the product; a showing cart updates its total, a hidden one shows itself when asked. */
    void AddItem (TCatItem& item, bool show);

    /** Removes the product with that product id and updates the total. */
    void RemoveItem (TCatItem& item);

    /** Shows the frame at its stored bounds, else centred over the parent hint, kept on screen;
        nothing without a parent hint. */
    void ShowCart();

    /** The sum of the items' prices in US cents. */
    juce::int64 GetTotalInCents() const;

    /** The frame while it is shown, else null. */
    SafeDialog* GetDialog() const noexcept;

    void paint (juce::Graphics& g) override;

    ZephrinObjects* objects = nullptr;
    juce::Array<TCatItem> items;
    /** Where the frame was last, in its parent's coordinates; empty until first shown or restored. */
    juce::Rectangle<int> dialogBounds;
    /** The component whose window the cart is shown in; the rack sets it. */
    juce::Component::SafePointer<juce::Component> parentHint;

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

private:
    void changed();

    std::unique_ptr<SafeDialog> frame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CartWindow)
};

#pragma once

#include "store/TCatItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The cart's products, each at most once, in the order they were added, and the list-box model
    that shows them as CartItem rows. It tells its listeners "cart_changed" when the list
    changes. Message thread only. */
class CartListModel : public juce::ListBoxModel,
                      public juce::ActionBroadcaster
{
public:
    CartListModel();
    ~CartListModel() override;

    /** Appends a copy unless a product of that id is in the cart already. */
    void AddItem (TCatItem& item);

    /** Takes out the product of that id, first telling the store's cart when asked; nothing for
        a product not in the cart. */
    void RemoveItem (TCatItem& item, bool tellServer);

    /** Empties the cart; tells the listeners when it held anything. */
    void RemoveAllItems();

    bool InCart (const TCatItem& item) const;

    /** The sum of the prices, 64-bit so that a cart of many large prices cannot wrap round. */
    juce::int64 GetTotalInUSDPennies() const;

    /** "$" and the total: whole dollars for a whole amount ($20), else two decimals ($19.99). */
    juce::String GetTotal() const;

    /** An amount in US cents as the cart writes it, without the "$". */
    static juce::String FormatUSCents (juce::int64 cents);

    /** The product ids in cart order. */
    juce::StringArray GetProducts() const;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

    juce::Array<TCatItem> items;
    /** The list box showing the model; not owned, set by the cart window. */
    juce::ListBox* listBox = nullptr;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (CartListModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CartListModel)
};

/*
 * Keeps the cart's products unique by product id and supplies the list box with a component for
 * each row. A call that really alters the list posts one change message, which listeners receive
 * later from the message loop; a call that alters nothing stays silent. Totals are computed from
 * the list on each request, so there is no stored sum to keep in step.
 */
#include "store/CartListModel.h"

#include "core/ZephrinConstants.h"
#include "store/CartItem.h"
#include "store/ZephrinWeb.h"

CartListModel::CartListModel() = default;
CartListModel::~CartListModel() = default;

void CartListModel::AddItem (TCatItem& item)
{
    if (InCart (item))
        return;

    items.add (item);
    sendActionMessage (SHOPPING_CART_CHANGED);
}

void CartListModel::RemoveItem (TCatItem& item, bool tellServer)
{
    for (int i = 0; i < items.size(); ++i)
    {
        if (items.getReference (i).productID != item.productID)
            continue;

        // The request goes out before the removal because item may refer to the very element that
        // is about to be removed.
        if (tellServer)
            ZephrinWeb::getInstance()->RequestCart (ZephrinWeb::cartRemoveIDs, juce::StringArray (item.productID));

        items.remove (i);
        sendActionMessage (SHOPPING_CART_CHANGED);
        return;
    }
}

void CartListModel::RemoveAllItems()
{
    if (items.isEmpty())
        return;

    items.clear();
    sendActionMessage (SHOPPING_CART_CHANGED);
}

// Only the product id is compared, so an item with nothing else filled in is enough for a search.
bool CartListModel::InCart (const TCatItem& item) const
{
    for (const auto& held : items)
        if (held.productID == item.productID)
            return true;

    return false;
}

juce::int64 CartListModel::GetTotalInUSDPennies() const
{
    juce::int64 total = 0;

    for (const auto& item : items)
        total += item.priceInUSCents;

    return total;
}

juce::String CartListModel::FormatUSCents (juce::int64 cents)
{
    const auto sign = cents < 0 ? juce::String ("-") : juce::String();
    // Negating cents + 1 and adding the 1 back as unsigned avoids overflow for the lowest 64-bit
    // value. For -1999 this gives 1998 + 1 = 1999, written as "-19.99".
    const auto magnitude = (juce::uint64) (cents < 0 ? -(cents + 1) : cents) + (cents < 0 ? 1u : 0u);
    const auto dollars = juce::String ((juce::uint64) (magnitude / 100));

    if (magnitude % 100 == 0)
        return sign + dollars;

    // The padding keeps the tens place: 1905 cents become "19.05", not "19.5".
    return sign + dollars + "." + juce::String ((int) (magnitude % 100)).paddedLeft ('0', 2);
}

juce::String CartListModel::GetTotal() const
{
    return "$" + FormatUSCents (GetTotalInUSDPennies());
}

juce::StringArray CartListModel::GetProducts() const
{
    juce::StringArray ids;

    for (const auto& item : items)
        ids.add (item.productID);

    return ids;
}

int CartListModel::getNumRows()
{
    return items.size();
}

void CartListModel::paintListBoxItem (int, juce::Graphics&, int, int, bool)
{
    // The rows are CartItem components; a selected row looks like the others.
}

juce::Component* CartListModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return existing;

    // The list box owns the component returned here and offers it again as existing, so a row is
    // reused with a new product instead of being rebuilt.
    if (existing == nullptr)
        return new CartItem (items.getReference (row), this);

    if (auto* cartItem = dynamic_cast<CartItem*> (existing))
        cartItem->SetProduct (items.getReference (row));

    return existing;
}

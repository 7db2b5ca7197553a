#pragma once

#include "store/TCatItem.h"

/** One way of acquiring a set of wanted products: bundles to buy, and the wanted products that
    none of them contains, bought one by one. */
struct TPackageDeal
{
    TPackageDeal() = default;
    TPackageDeal (const TPackageDeal& other);
    TPackageDeal& operator= (const TPackageDeal& other);

    /** The bundles to buy, in candidate order. */
    juce::Array<TCatItem> bundles;
    /** The wanted products no bundle of the deal contains, in the order they were wanted. */
    juce::Array<TCatItem> items;
    /** The products each bundle lists directly, plus the single items. */
    int numProds = 0;
    /** The deal's price; 64-bit, so that many large prices cannot wrap round. */
    juce::int64 priceInUSCents = 0;
    /** One of the single items is not sold individually: the deal cannot be bought as it is. */
    bool bNotPurchasable = false;
};

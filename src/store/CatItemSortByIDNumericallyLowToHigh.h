#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by the numeric value of their product id, lowest first: the catalog's own
    order. */
struct CatItemSortByIDNumericallyLowToHigh
{
    static int compareElements (const TCatItem& first, const TCatItem& second);

    /** The value of the id's leading decimal digits as the C library's atoi reads them (leading
        white space and one sign skipped, 0 without digits), but held at the 64-bit limits instead
        of overflowing. */
    static juce::int64 NumericValue (const juce::String& productID);

    /** -1, 0 or 1 as a is below, equal to or above b; unordered values compare equal. */
    template <typename T>
    static int compareValues (T a, T b)
    {
        return a < b ? -1 : (b < a ? 1 : 0);
    }
};

/*
 * Orders items by the number their product id starts with, so "9" precedes "10".
 */
#include "store/CatItemSortByIDNumericallyLowToHigh.h"

#include <limits>

int CatItemSortByIDNumericallyLowToHigh::compareElements (const TCatItem& first, const TCatItem& second)
{
    return compareValues (NumericValue (first.productID), NumericValue (second.productID));
}

// Reading stops at the first non-digit: " -12ab" gives -12, and text without leading digits gives
// 0.
juce::int64 CatItemSortByIDNumericallyLowToHigh::NumericValue (const juce::String& productID)
{
    auto p = productID.getCharPointer();

    while (p.isWhitespace())
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    juce::int64 value = 0;

    while (p.isDigit())
    {
        const auto digit = (juce::int64) (p.getAndAdvance() - '0');

        // Tests before multiplying, so value cannot overflow; a number too large is held at the
        // limit, with its sign.
        if (value > (limit - digit) / 10)
            return negative ? -limit : limit;

        value = value * 10 + digit;
    }

    return negative ? -value : value;
}

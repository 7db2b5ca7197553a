/*
 * Passes the prices swapped, so 500 against 200 gives -1 and goes first.
 */
#include "store/CatItemSortByPriceHighToLow.h"
#include "store/CatItemSortByIDNumericallyLowToHigh.h"

int CatItemSortByPriceHighToLow::compareElements (const TCatItem& first, const TCatItem& second)
{
    return CatItemSortByIDNumericallyLowToHigh::compareValues (second.priceInUSCents, first.priceInUSCents);
}

/*
 * Passes the prices in argument order, so 200 against 500 gives -1, going first.
 */
#include "store/CatItemSortByPriceLowToHigh.h"
#include "store/CatItemSortByIDNumericallyLowToHigh.h"

int CatItemSortByPriceLowToHigh::compareElements (const TCatItem& first, const TCatItem& second)
{
    return CatItemSortByIDNumericallyLowToHigh::compareValues (first.priceInUSCents, second.priceInUSCents);
}

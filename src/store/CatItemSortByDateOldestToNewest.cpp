/*
 * Compares acquisition times in their given order, handing on 64-bit milliseconds because their
 * difference may not fit an int.
 */
#include "store/CatItemSortByDateOldestToNewest.h"
#include "store/CatItemSortByIDNumericallyLowToHigh.h"

int CatItemSortByDateOldestToNewest::compareElements (const TCatItem& first, const TCatItem& second)
{
    return CatItemSortByIDNumericallyLowToHigh::compareValues (first.acquiredDate.toMilliseconds(), second.acquiredDate.toMilliseconds());
}

/*
 * Compares acquisition times with the operands swapped, handing on 64-bit milliseconds because
 * their difference may not fit an int.
 */
#include "store/CatItemSortByDateNewestToOldest.h"
#include "store/CatItemSortByIDNumericallyLowToHigh.h"

int CatItemSortByDateNewestToOldest::compareElements (const TCatItem& first, const TCatItem& second)
{
    return CatItemSortByIDNumericallyLowToHigh::compareValues (second.acquiredDate.toMilliseconds(), first.acquiredDate.toMilliseconds());
}

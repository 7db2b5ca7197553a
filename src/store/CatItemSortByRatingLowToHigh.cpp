/*
 * Passes the ratings swapped, so 4 against 2 gives -1 and goes first.
 */
#include "store/CatItemSortByRatingLowToHigh.h"
#include "store/CatItemSortByIDNumericallyLowToHigh.h"

int CatItemSortByRatingLowToHigh::compareElements (const TCatItem& first, const TCatItem& second)
{
    return CatItemSortByIDNumericallyLowToHigh::compareValues (second.ratings, first.ratings);
}

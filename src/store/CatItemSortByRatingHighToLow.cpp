/*
 * Passes the ratings in argument order, so 2 against 4 gives -1, going first.
 */
#include "store/CatItemSortByRatingHighToLow.h"
#include "store/CatItemSortByIDNumericallyLowToHigh.h"

int CatItemSortByRatingHighToLow::compareElements (const TCatItem& first, const TCatItem& second)
{
    return CatItemSortByIDNumericallyLowToHigh::compareValues (first.ratings, second.ratings);
}

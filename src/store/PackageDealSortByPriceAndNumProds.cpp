/*
 * Compares two deals by price, then by product count: 500 cents with 3 products ranks before 500
 * with 2.
 */
#include "store/PackageDealSortByPriceAndNumProds.h"

int PackageDealSortByPriceAndNumProds::compareElements (const TPackageDeal& first, const TPackageDeal& second)
{
    if (first.priceInUSCents != second.priceInUSCents)
        return first.priceInUSCents < second.priceInUSCents ? -1 : 1;

    if (first.numProds != second.numProds)
        return first.numProds > second.numProds ? -1 : 1;

    return 0;
}

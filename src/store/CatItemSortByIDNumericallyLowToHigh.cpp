#include "store/CatItemSortByIDNumericallyLowToHigh.h"

int CatItemSortByIDNumericallyLowToHigh::compareElements (const TCatItem& first, const TCatItem& second)
{
    const auto a = first.productID.getLargeIntValue();
    const auto b = second.productID.getLargeIntValue();
    return a < b ? -1 : (a > b ? 1 : 0);
}

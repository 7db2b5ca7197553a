#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by the numeric value of their product id, lowest first. */
struct CatItemSortByIDNumericallyLowToHigh
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

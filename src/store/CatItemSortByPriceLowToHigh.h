#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by price in cents, lowest first. */
struct CatItemSortByPriceLowToHigh
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

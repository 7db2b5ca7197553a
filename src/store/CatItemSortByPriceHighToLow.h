#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by price in cents, highest first. */
struct CatItemSortByPriceHighToLow
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

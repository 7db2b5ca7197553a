#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by rating, lowest first (the name is the library's old one; sort type 4 uses it). */
struct CatItemSortByRatingHighToLow
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by rating, highest first (the name is the library's old one; sort type 5 uses it). */
struct CatItemSortByRatingLowToHigh
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

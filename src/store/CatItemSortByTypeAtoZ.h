#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by product type, A to Z, without regard to case. */
struct CatItemSortByTypeAtoZ
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

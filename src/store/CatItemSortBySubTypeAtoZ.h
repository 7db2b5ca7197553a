#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by category, A to Z, without regard to case. */
struct CatItemSortBySubTypeAtoZ
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by name, A to Z, without regard to case. */
struct CatItemSortByNameAtoZ
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

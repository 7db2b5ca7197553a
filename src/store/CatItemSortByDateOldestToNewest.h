#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by acquisition date, oldest first. */
struct CatItemSortByDateOldestToNewest
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by acquisition date, newest first. */
struct CatItemSortByDateNewestToOldest
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

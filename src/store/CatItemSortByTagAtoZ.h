#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by the user's tags, A to Z, without regard to case. */
struct CatItemSortByTagAtoZ
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

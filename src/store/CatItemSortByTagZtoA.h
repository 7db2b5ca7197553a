#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by the user's tags, Z to A, without regard to case. */
struct CatItemSortByTagZtoA
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

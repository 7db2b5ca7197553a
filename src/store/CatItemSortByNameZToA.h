#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by name, Z to A, without regard to case. */
struct CatItemSortByNameZToA
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

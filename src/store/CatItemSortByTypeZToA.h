#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by product type, Z to A, without regard to case. */
struct CatItemSortByTypeZToA
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

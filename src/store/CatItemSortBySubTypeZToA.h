#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by category, Z to A, without regard to case. */
struct CatItemSortBySubTypeZToA
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

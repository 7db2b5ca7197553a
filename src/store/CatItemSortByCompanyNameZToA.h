#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by maker, Z to A, without regard to case. */
struct CatItemSortByCompanyNameZToA
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

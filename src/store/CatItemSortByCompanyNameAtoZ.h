#pragma once

#include "store/TCatItem.h"

/** Orders catalog items by maker, A to Z, without regard to case. */
struct CatItemSortByCompanyNameAtoZ
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

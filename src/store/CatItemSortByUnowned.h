#pragma once

#include "store/TCatItem.h"

/** Puts products the user does not own before owned ones; a stable sort keeps the rest in order. */
struct CatItemSortByUnowned
{
    static int compareElements (const TCatItem& first, const TCatItem& second);
};

/*
 * Compares categories ignoring case, so "Synth" and "SYNTH" rank as equal.
 */
#include "store/CatItemSortBySubTypeAtoZ.h"

int CatItemSortBySubTypeAtoZ::compareElements (const TCatItem& first, const TCatItem& second)
{
    return first.category.compareIgnoreCase (second.category);
}

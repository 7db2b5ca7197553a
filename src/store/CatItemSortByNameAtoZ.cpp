/*
 * Compares names ignoring case, so "Bass" and "BASS" rank as equal.
 */
#include "store/CatItemSortByNameAtoZ.h"

int CatItemSortByNameAtoZ::compareElements (const TCatItem& first, const TCatItem& second)
{
    return first.name.compareIgnoreCase (second.name);
}

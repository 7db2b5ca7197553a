/*
 * Compares the makers' names ignoring case, so "acme" precedes "Zed".
 */
#include "store/CatItemSortByCompanyNameAtoZ.h"

int CatItemSortByCompanyNameAtoZ::compareElements (const TCatItem& first, const TCatItem& second)
{
    return first.manufacturer.compareIgnoreCase (second.manufacturer);
}

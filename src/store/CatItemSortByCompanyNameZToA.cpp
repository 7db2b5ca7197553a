/*
 * Compares with the operands swapped, so "Zed" precedes "acme".
 */
#include "store/CatItemSortByCompanyNameZToA.h"

int CatItemSortByCompanyNameZToA::compareElements (const TCatItem& first, const TCatItem& second)
{
    return second.manufacturer.compareIgnoreCase (first.manufacturer);
}

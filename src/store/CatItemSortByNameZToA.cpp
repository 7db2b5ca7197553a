/*
 * Swaps the operands of the case-blind name comparison to reverse it.
 */
#include "store/CatItemSortByNameZToA.h"

int CatItemSortByNameZToA::compareElements (const TCatItem& first, const TCatItem& second)
{
    return second.name.compareIgnoreCase (first.name);
}

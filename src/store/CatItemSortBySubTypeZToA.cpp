/*
 * Swaps the operands of the case-blind category comparison to reverse it.
 */
#include "store/CatItemSortBySubTypeZToA.h"

int CatItemSortBySubTypeZToA::compareElements (const TCatItem& first, const TCatItem& second)
{
    return second.category.compareIgnoreCase (first.category);
}

/*
 * Swaps the operands, so an empty product type comes last.
 */
#include "store/CatItemSortByTypeZToA.h"

int CatItemSortByTypeZToA::compareElements (const TCatItem& first, const TCatItem& second)
{
    return second.productType.compareIgnoreCase (first.productType);
}

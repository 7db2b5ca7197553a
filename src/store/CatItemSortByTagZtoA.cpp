/*
 * Swaps the operands, so items without tags come last.
 */
#include "store/CatItemSortByTagZtoA.h"

int CatItemSortByTagZtoA::compareElements (const TCatItem& first, const TCatItem& second)
{
    return second.metaTags.compareIgnoreCase (first.metaTags);
}

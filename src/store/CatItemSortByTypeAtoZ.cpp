/*
 * Compares product types ignoring case; an empty type comes first.
 */
#include "store/CatItemSortByTypeAtoZ.h"

int CatItemSortByTypeAtoZ::compareElements (const TCatItem& first, const TCatItem& second)
{
    return first.productType.compareIgnoreCase (second.productType);
}

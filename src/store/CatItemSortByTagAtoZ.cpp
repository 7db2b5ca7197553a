/*
 * Compares tag texts ignoring case; items without tags come first.
 */
#include "store/CatItemSortByTagAtoZ.h"

int CatItemSortByTagAtoZ::compareElements (const TCatItem& first, const TCatItem& second)
{
    return first.metaTags.compareIgnoreCase (second.metaTags);
}

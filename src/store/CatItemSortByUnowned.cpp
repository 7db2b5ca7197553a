/*
 * Subtracts ownership as 0 or 1: unowned against owned gives -1.
 */
#include "store/CatItemSortByUnowned.h"

int CatItemSortByUnowned::compareElements (const TCatItem& first, const TCatItem& second)
{
    return (first.bOwnedByUser ? 1 : 0) - (second.bOwnedByUser ? 1 : 0);
}

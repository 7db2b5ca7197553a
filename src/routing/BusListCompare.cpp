/*
 * Orders two bus records by the shared column and direction, which must be set before sorting.
 */
#include "routing/BusListCompare.h"

int BusListCompare::sortColumn = 3;
bool BusListCompare::bSortIsForward = true;

static int compareInts (int a, int b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int BusListCompare::compareElements (const BusManager::_TBusInfo& first, const BusManager::_TBusInfo& second)
{
    // Descending order swaps the operands: channels 2 and 5 are compared as 5 and 2, giving 1.
    const auto& a = bSortIsForward ? first : second;
    const auto& b = bSortIsForward ? second : first;

    switch (sortColumn)
    {
        case 1:  return compareInts (a.channel, b.channel);
        case 2:  return a.name.compareIgnoreCase (b.name);
        case 3:  return compareInts (a.busType, b.busType);
        case 4:  return compareInts (a.numJacks, b.numJacks);
        default: return 0;
    }
}

#pragma once

#include "routing/BusManager.h"

/** The row order of the bus table: the sort column and direction are static, read by every
    comparison. */
class BusListCompare
{
public:
    /** Negative, zero or positive as a sorts before, with or after b. */
    static int compareElements (const BusManager::_TBusInfo& a, const BusManager::_TBusInfo& b);

    static int sortColumn;
    static bool bSortIsForward;
};

#pragma once

#include "store/TPackageDeal.h"

/** Ranks deals: the cheaper first, at equal price the one with more products. For
    juce::SortFunctionConverter; use with a stable sort so equal deals keep their order. */
class PackageDealSortByPriceAndNumProds
{
public:
    static int compareElements (const TPackageDeal& first, const TPackageDeal& second);
};

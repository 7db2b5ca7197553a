/*
 * Copies a deal member by member; self-assignment leaves both arrays untouched, and the copy
 * constructor goes through the assignment.
 */
#include "store/TPackageDeal.h"

TPackageDeal::TPackageDeal (const TPackageDeal& other)
{
    *this = other;
}

TPackageDeal& TPackageDeal::operator= (const TPackageDeal& other)
{
    if (this != &other)
    {
        bundles = other.bundles;
        items = other.items;
    }

    numProds = other.numProds;
    priceInUSCents = other.priceInUSCents;
    bNotPurchasable = other.bNotPurchasable;
    return *this;
}

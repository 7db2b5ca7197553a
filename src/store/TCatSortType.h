#pragma once

/** The orders of catalog listings, stored by number; a value without an order keeps catalog order. */
enum TCatSortType : int
{
    catSortNameAtoZ = 0
};

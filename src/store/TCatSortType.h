#pragma once

/** The orders of catalog listings, stored by number in the library's settings; any other value
    means no order (catalog order). */
enum TCatSortType : int
{
    catSortNameAtoZ = 0,
    catSortNameZtoA = 1,
    catSortPriceLowToHigh = 2,
    catSortPriceHighToLow = 3,
    catSortRatingLowToHigh = 4,
    catSortRatingHighToLow = 5,
    catSortTypeAtoZ = 6,
    catSortTypeZtoA = 7,
    catSortCategoryAtoZ = 8,
    catSortCategoryZtoA = 9,
    catSortDateNewestToOldest = 10,
    catSortDateOldestToNewest = 11,
    catSortManufacturerAtoZ = 12,
    catSortManufacturerZtoA = 13,
    catSortTagsAtoZ = 14,
    catSortTagsZtoA = 15,
    catSortNumTypes = 16
};

/** The library's sort menu texts, indexed by the sort type. */
inline constexpr const char* catSortMenuTexts[catSortNumTypes] = {
    "Name ( A -> Z )",
    "Name ( Z -> A )",
    "Price (Low -> High)",
    "Price (High -> Low)",
    "Rating (Low -> High)",
    "Rating (High -> Low)",
    "Product Type (Low -> High)",
    "Product Type (High -> Low)",
    "Category (Low -> High)",
    "Category (High -> Low)",
    "Date Acquired (New -> Old)",
    "Date Acquired (Old -> New)",
    "Manufacturer (A -> Z)",
    "Manufacturer (Z -> A)",
    "Tags (A -> Z)",
    "Tags (Z -> A)"
};

#pragma once

#include <juce_core/juce_core.h>

/** Conditions a catalog item must meet; each is looked at only when its flag is set, and a
    default filter lets every item pass. */
struct TCatItemFilter
{
    bool useOwned = false;
    bool wantOwned = false;
    bool useLocal = false;
    bool wantLocal = false;
    bool useFavorite = false;
    bool wantFavorite = false;
    /** When not empty, productType must equal it exactly. */
    juce::String wantProductType;
    bool useCategory = false;
    /** Compared without regard to case; an empty one passes only items without a category. */
    juce::String wantCategory;
};

#pragma once

#include <juce_core/juce_core.h>

/** Conditions a catalog item must meet; each is looked at only when its flag is set (or its text
    or list is not empty), and a default filter lets every item pass. Ranges hold their lower
    bound and exclude their upper one. */
struct TCatItemFilter
{
    bool useRating = false;
    float minRating = 0.0f;
    float maxRating = 0.0f;
    bool usePrice = false;
    juce::int32 minPrice = 0;
    juce::int32 maxPrice = 0;
    bool useOwned = false;
    bool wantOwned = false;
    bool useNotSoldIndividually = false;
    bool wantNotSoldIndividually = false;
    bool useNeedsApproval = false;
    bool wantNeedsApproval = false;
    bool useUnderDevelopment = false;
    bool wantUnderDevelopment = false;
    bool useInBeta = false;
    bool wantInBeta = false;
    /** The item's file path must name an existing file, not a folder. */
    bool requireFile = false;
    bool useFirstLetter = false;
    /** Upper-case letters compare as their lower-case forms do; see Catalog::FilterAllowsItem. */
    juce::int8 firstLetterFrom = 0;
    juce::int8 firstLetterTo = 0;
    bool useLocal = false;
    bool wantLocal = false;
    bool useHidden = false;
    bool wantHidden = false;
    bool useFavorite = false;
    bool wantFavorite = false;
    bool useMinAcquiredDate = false;
    /** Milliseconds since 1970. */
    juce::int64 minAcquiredDate = 0;
    /** When not empty, manufacturer must equal it exactly. */
    juce::String wantManufacturer;
    /** When not empty, productType must equal it exactly. */
    juce::String wantProductType;
    /** When not empty, productType must equal one of them exactly. */
    juce::StringArray allowedProductTypes;
    bool useCategory = false;
    /** Compared without regard to case; an empty one passes only items without a category. */
    juce::String wantCategory;
};

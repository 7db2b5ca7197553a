#pragma once

#include "store/TCatItem.h"

#include <juce_core/juce_core.h>

/** The local database of store, owned and local products. */
class Catalog
{
public:
    Catalog() = default;

    /** Copies the item with that product id into out and returns its index, or -1. */
    int GetItemByID (juce::String productID, TCatItem& out);

    /** Copies the item whose fully qualified package equals the text and returns its index, or -1. */
    int GetItemByFullyQualifiedPackageName (juce::String className, TCatItem& out);

    /** Copies the first item whose module package equals the text exactly and returns its index, or -1. */
    int GetItemByPackage (juce::String package, TCatItem& out);

    juce::CriticalSection lock;

    /** Kept sorted by numeric product id. */
    juce::Array<TCatItem> items;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Catalog)
};

#pragma once

#include "store/TCatItem.h"

#include <juce_graphics/juce_graphics.h>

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

    /** Loads the cached picture imageId + ".png" of the "Images" cache folder into out and says
        whether it was there; when it is not and downloadIfMissing is set the web client is asked
        for it. Only plain file names are taken as ids: anything else finds nothing and asks for
        nothing. With existenceOnly, out is left alone. */
    bool GetImage (TCatItem& item, juce::String imageId, juce::Image& out, bool downloadIfMissing, bool existenceOnly);

    /** Fills out with the visible bundles whose product list holds the id, leaving out owned
        bundles when asked; whether any was found. */
    bool GetBundlesContainingProduct (juce::String productId, juce::Array<TCatItem>& out, bool excludeOwned);

    /** Asks for the product's picture again and puts its download first in the waiting queue. */
    void BumpProduct (juce::String productId);

    /** The folder of cached product pictures. */
    static juce::File GetImageCacheFolder();

    /** Whether the id can name a file in the picture folder: a plain name, no path. */
    static bool IsPlainImageId (const juce::String& imageId);

    juce::CriticalSection lock;

    /** Kept sorted by numeric product id. */
    juce::Array<TCatItem> items;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Catalog)
};

#pragma once

#include "store/TCatItem.h"
#include "store/TCatItemFilter.h"
#include "store/TCatSortType.h"

#include <juce_graphics/juce_graphics.h>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/** The local database of store, owned and local products. It sends "catalogLocalUpdate" when the
    user's own products change and "partial_catalog_ready" when it has read its file. */
class Catalog : public juce::ActionBroadcaster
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

    /** Asks for the product's pictures that are not cached and, for an owned product, puts its
        waiting download first; local products are left alone. */
    void BumpProduct (juce::String productId);

    /** The folder of cached product pictures. */
    static juce::File GetImageCacheFolder();

    /** Whether the id can name a file in the picture folder: a plain name, no path. */
    static bool IsPlainImageId (const juce::String& imageId);

    /** Copies the item whose file path equals the path and returns its index, or -1. */
    int GetItemByFilePath (juce::String path, TCatItem& out);

    /** Removes the item with that product id; false when there is none. */
    bool RemoveItem (juce::String productID, bool deleteFiles);

    /** Inserts a copy at its place in the numeric product-id order, after items of equal value. */
    void InsertItem (const TCatItem& item);

    /** Adds the category unless the list holds it already. */
    void AddCategory (const juce::String& category);

    /** The user's (or the machine's) product folder with that subfolder, ending in a separator;
        creates nothing. */
    juce::String GetLocalProductFolder (juce::String subfolder, bool machineLevel);

    /** The user's product cache folder, or a subfolder of it, ending in a separator; creates nothing. */
    juce::String GetProductCacheFolder (juce::String subfolder);

    /** Where product pictures lie, named by image id plus ".png". */
    juce::File GetImageFolder();

    /** The catalog file of the user area (false) or of the machine-level area (true). */
    juce::String GetProductCatalogCacheFile (bool machineLevel);

    /** Replaces the catalog file with the items held now, through a temporary file that is
        renamed, so a failed write leaves the old file whole; false when it failed. The file is
        the machine-level one when this run writes the shared login, else the user's. */
    bool WriteCatalog();

    /** Empties the items, then loads them and the catalog-wide values from the catalog file and
        sends "partial_catalog_ready". In the shared install a missing user file is first copied
        from the machine level, and otherwise the machine level's modules are merged in. A file
        that is not a readable catalog loads nothing, is left as it is and is logged. */
    void ReadCatalog();

    /** Brings the module items in line with those of the machine-level catalog file: adds the
        new ones, replaces the others keeping the user's favourite mark, categories and tags, and
        drops the modules it no longer holds. The caller holds the lock. */
    void MergeCatalogModules (const juce::File& machineCatalog);

    /** Removes every item of that product type ("modules" when another account logs in). */
    void ClearProductsOfType (const juce::String& productType);

    /** Empties the items, the manufacturer and category lists, the timestamp and the account
        e-mail; the rest is kept. */
    void Clear();

    /** Whether the item meets every condition the filter uses. */
    static bool FilterAllowsItem (const TCatItemFilter& filter, const TCatItem& item);

    /** Whether one of the item's texts (category, name, manufacturer) holds every term, without
        regard to case; no terms match every item. */
    static bool MatchesSearch (const TCatItem& item, juce::StringArray terms);

    /** Fills out with copies of the items that pass the filter (null: all) and the search text
        (empty: no search), in the order of the sort type; returns their count. */
    int GetItemsSorted (juce::Array<TCatItem>& out, TCatSortType sort, TCatItemFilter* filter, juce::String search);

    /** Recursive: the store client's thread and the message thread both work on the catalog. */
    juce::CriticalSection lock;

    /** Kept sorted by numeric product id. */
    juce::Array<TCatItem> items;

    /** Product categories in the catalog's order. */
    juce::StringArray categories;

    /** Distinct makers of the items read from the file and received from the store. */
    juce::StringArray manufacturers;

    juce::String catalogUpdateDate;
    juce::String catalogEmail;

    /** The folder name under the application-data areas for everything of the catalog. */
    juce::String productBaseFolderName { "Zephrin" };

    /** Writes the bytes to a temporary sibling of the file and renames it over the file; on
        failure the old file stays as it was. */
    static bool writeFileAtomically (const juce::File& file, const void* data, size_t size);

private:
    /** One item child of the catalog file, its properties in the file's order. */
    static juce::ValueTree itemToTree (const TCatItem& item, int index);

    /** An item from its child of the catalog file, starting from a default item. */
    static TCatItem itemFromTree (const juce::ValueTree& child);

    /** Reads the catalog file into the emptied catalog; whether it held a list of items. */
    bool loadCatalogFile (const juce::File& file);

    /** Adds the items of the file's "data" child in numeric id order, with their makers and
        categories. */
    void addItemsFromTree (const juce::ValueTree& data);

    /** Copies the machine-level catalog to the user's missing one; the shared install starts from it. */
    void seedFromMachineCatalog (const juce::File& userFile);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Catalog)
};

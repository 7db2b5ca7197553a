#include "store/Catalog.h"

#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"

#include "store/CatItemSortByIDNumericallyLowToHigh.h"
#include "store/CatItemSortByNameAtoZ.h"
#include "ui/foundation/PictureBytes.h"
#include "ui/foundation/UtilityFunctions.h"

#include <cstdio>

namespace
{
// Product pictures are small; a larger file is not read into memory at all.
constexpr juce::int64 MAX_PICTURE_FILE_BYTES = 64 * 1024 * 1024;
}

int Catalog::GetItemByID (juce::String productID, TCatItem& out)
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < items.size(); ++i)
    {
        if (items.getReference (i).productID == productID)
        {
            out = items.getReference (i);
            return i;
        }
    }

    return -1;
}

int Catalog::GetItemByFullyQualifiedPackageName (juce::String className, TCatItem& out)
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < items.size(); ++i)
    {
        if (items.getReference (i).fullyQualifiedPackage == className)
        {
            out = items.getReference (i);
            return i;
        }
    }

    return -1;
}

int Catalog::GetItemByPackage (juce::String package, TCatItem& out)
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < items.size(); ++i)
    {
        if (items.getReference (i).modulePackageName == package)
        {
            out = items.getReference (i);
            return i;
        }
    }

    return -1;
}

juce::File Catalog::GetImageCacheFolder()
{
    return juce::File (ZephrinPrefs::GetZephrinAppFolder (false)).getChildFile ("Cache").getChildFile ("Images");
}

bool Catalog::IsPlainImageId (const juce::String& imageId)
{
    // Store ids are outside input: letters, digits, '-', '_' and inner dots only.
    if (imageId.isEmpty() || imageId.length() > 128 || imageId.startsWithChar ('.') || imageId.contains (".."))
        return false;

    return imageId.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.");
}

bool Catalog::GetImage (TCatItem& item, juce::String imageId, juce::Image& out, bool downloadIfMissing, bool existenceOnly)
{
    if (! IsPlainImageId (imageId))
        return false;

    const auto folder = GetImageCacheFolder();
    const auto file = folder.getChildFile (imageId + ".png");
    bool found = false;

    if (file.getParentDirectory() == folder && file.existsAsFile())
    {
        if (existenceOnly)
        {
            found = true;
        }
        else
        {
            const auto hash = (juce::int64) file.getFullPathName().hashCode64();
            auto image = juce::ImageCache::getFromHashCode (hash);

            if (! image.isValid())
            {
                juce::MemoryBlock bytes;

                if (file.getSize() <= MAX_PICTURE_FILE_BYTES && file.loadFileAsData (bytes))
                    image = PictureBytes::Decode (bytes.getData(), bytes.getSize());

                if (image.isValid())
                    juce::ImageCache::addImageToCache (image, hash);
            }

            out = image;
            found = image.isValid();
        }
    }

    if (! found && downloadIfMissing)
        ZephrinWeb::getInstance()->DownloadImage (imageId, item);

    return found;
}

bool Catalog::GetBundlesContainingProduct (juce::String productId, juce::Array<TCatItem>& out, bool excludeOwned)
{
    const juce::ScopedLock sl (lock);
    bool any = false;

    for (auto& item : items)
    {
        if (item.productType != "bundles" || item.bHideProduct || (excludeOwned && item.bOwnedByUser))
            continue;

        if (item.relatedProducts.contains (productId))
        {
            out.add (item);
            any = true;
        }
    }

    return any;
}

void Catalog::BumpProduct (juce::String productId)
{
    TCatItem item;

    if (GetItemByID (productId, item) < 0 || item.localProduct)
        return;

    auto* web = ZephrinWeb::getInstance();
    const auto folder = GetImageCacheFolder();

    for (const auto& imageId : { item.imageID, item.placeholder_id })
        if (IsPlainImageId (imageId) && ! folder.getChildFile (imageId + ".png").existsAsFile())
            web->DownloadImage (imageId, item);

    // Only an owned product's file is fetched; a download already waiting goes first.
    if (item.bOwnedByUser)
        web->MoveDownloadToFront (productId);
}

int Catalog::GetItemByFilePath (juce::String path, TCatItem& out)
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < items.size(); ++i)
    {
        if (items.getReference (i).filePath == path)
        {
            out = items.getReference (i);
            return i;
        }
    }

    return -1;
}

bool Catalog::RemoveItem (juce::String productID, bool deleteFiles)
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < items.size(); ++i)
    {
        if (items.getReference (i).productID != productID)
            continue;

        if (deleteFiles && items.getReference (i).filePath.isNotEmpty())
            juce::File (items.getReference (i).filePath).deleteFile();

        items.remove (i);
        return true;
    }

    return false;
}

void Catalog::InsertItem (const TCatItem& item)
{
    const juce::ScopedLock sl (lock);
    CatItemSortByIDNumericallyLowToHigh comparator;
    items.addSorted (comparator, item);
}

void Catalog::AddCategory (const juce::String& category)
{
    const juce::ScopedLock sl (lock);
    categories.addIfNotAlreadyThere (category);
}

juce::String Catalog::GetLocalProductFolder (juce::String subfolder, bool machineLevel)
{
    return GetUserFolder (machineLevel) + "/" + productBaseFolderName + "/" + subfolder + "/";
}

juce::String Catalog::GetProductCacheFolder (juce::String subfolder)
{
    auto path = GetUserFolder (false) + "/" + productBaseFolderName + "/Cache/";

    if (subfolder.isNotEmpty())
        path += subfolder + "/";

    return path;
}

juce::File Catalog::GetImageFolder()
{
    return juce::File (GetProductCacheFolder ("Images"));
}

juce::String Catalog::GetProductCatalogCacheFile (bool machineLevel)
{
    if (machineLevel)
        return GetUserFolder (true) + "/" + productBaseFolderName + "/Cache/ZephrinCatalog.db";

    return GetProductCacheFolder ({}) + "ZephrinCatalog.db";
}

void Catalog::Clear()
{
    juce::Logger::writeToLog ("Catalog::Clear()");
    const juce::ScopedLock sl (lock);
    catalogUpdateDate = {};
    items.clear();
    manufacturers.clear();
    categories.clear();
    catalogEmail = {};
}

void Catalog::ClearProductsOfType (const juce::String& productType)
{
    const juce::ScopedLock sl (lock);
    items.removeIf ([&productType] (const TCatItem& item) { return item.productType == productType; });
}

bool Catalog::writeFileAtomically (const juce::File& file, const void* data, size_t size)
{
    // A short hidden sibling, so that a name near the file system's limit still has room; it is
    // renamed over the file once whole, so a failure at any step leaves the old file as it was.
    const auto temporary = file.getSiblingFile (".zt" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    bool written = false;

    {
        juce::FileOutputStream out (temporary);

        if (out.openedOk() && out.write (data, size))
        {
            out.flush();
            written = out.getStatus().wasOk();
        }
    }

    if (written && std::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0)
        return true;

    temporary.deleteFile();
    return false;
}

//==============================================================================
bool Catalog::FilterAllowsItem (const TCatItemFilter& filter, const TCatItem& item)
{
    if (filter.useFavorite && item.bIsFavorite != filter.wantFavorite)
        return false;

    if (filter.useLocal && item.localProduct != filter.wantLocal)
        return false;

    if (filter.useOwned && item.bOwnedByUser != filter.wantOwned)
        return false;

    if (filter.wantProductType.isNotEmpty() && item.productType != filter.wantProductType)
        return false;

    return ! filter.useCategory || item.category.equalsIgnoreCase (filter.wantCategory);
}

bool Catalog::MatchesSearch (const TCatItem& item, juce::StringArray terms)
{
    if (terms.isEmpty())
        return true;

    for (const auto& text : { item.category, item.name, item.manufacturer })
    {
        if (text.trim().isEmpty())
            continue;

        bool all = true;

        for (const auto& term : terms)
            all = all && text.containsIgnoreCase (term);

        if (all)
            return true;
    }

    return false;
}

int Catalog::GetItemsSorted (juce::Array<TCatItem>& out, TCatSortType sort, TCatItemFilter* filter, juce::String search)
{
    const juce::ScopedLock sl (lock);
    out.clear();

    juce::StringArray terms;

    if (search.isNotEmpty())
    {
        terms.addTokens (search, " ", {});
        terms.trim();
        terms.removeEmptyStrings (true);
    }

    // Positions are inserted, not items: inserting whole items moved every later one each time.
    // JUCE's own sorted insertion on the positions keeps its order among equal names.
    struct ByNameOfPosition
    {
        const juce::Array<TCatItem>& items;

        int compareElements (int first, int second) const
        {
            return CatItemSortByNameAtoZ::compareElements (items.getReference (first), items.getReference (second));
        }
    };

    ByNameOfPosition byName { items };
    juce::Array<int> order;
    order.ensureStorageAllocated (items.size());

    for (int i = 0; i < items.size(); ++i)
    {
        const auto& item = items.getReference (i);

        if (filter != nullptr && ! FilterAllowsItem (*filter, item))
            continue;

        if (search.isNotEmpty() && ! MatchesSearch (item, terms))
            continue;

        if (sort == catSortNameAtoZ)
            order.addSorted (byName, i);
        else
            order.add (i);
    }

    out.ensureStorageAllocated (order.size());

    for (auto i : order)
        out.add (items.getReference (i));

    return out.size();
}

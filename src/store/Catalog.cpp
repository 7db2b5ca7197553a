#include "store/Catalog.h"

#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"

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
                image = juce::ImageFileFormat::loadFrom (file);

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

    if (GetItemByID (productId, item) < 0)
        return;

    auto* web = ZephrinWeb::getInstance();
    web->DownloadImage (item.imageID, item);
    web->MoveDownloadToFront (productId);
}

/*
 * Keeps the product list in memory, in ascending order of numeric product id, and answers lookups,
 * filtered searches and sorted listings from it. Id lookups search by halving, so they rest on
 * storeNewItem putting each new item in its place. Lookups and changes take one re-entrant lock
 * and hand out copies, so a changed item has to be written back with UpdateItem. A sorted listing
 * first collects the positions of matching items, then orders the positions, and copies the items
 * last. Pictures are read from a cache folder, and ZephrinWeb is asked for missing ones.
 */
#include "store/Catalog.h"

#include "core/ZephrinConstants.h"
#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"

#include "store/CatItemSortByIDNumericallyLowToHigh.h"
#include "store/CatItemSortByCompanyNameAtoZ.h"
#include "store/CatItemSortByCompanyNameZToA.h"
#include "store/CatItemSortByDateNewestToOldest.h"
#include "store/CatItemSortByDateOldestToNewest.h"
#include "store/CatItemSortByNameAtoZ.h"
#include "store/CatItemSortByNameZToA.h"
#include "store/CatItemSortByPriceHighToLow.h"
#include "store/CatItemSortByPriceLowToHigh.h"
#include "store/CatItemSortByRatingHighToLow.h"
#include "store/CatItemSortByRatingLowToHigh.h"
#include "store/CatItemSortBySubTypeAtoZ.h"
#include "store/CatItemSortBySubTypeZToA.h"
#include "store/CatItemSortByTagAtoZ.h"
#include "store/CatItemSortByTagZtoA.h"
#include "store/CatItemSortByTypeAtoZ.h"
#include "store/CatItemSortByTypeZToA.h"
#include "ui/foundation/PictureBytes.h"
#include "ui/foundation/UtilityFunctions.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Product pictures are small; a larger file is not read into memory at all.
constexpr juce::int64 MAX_PICTURE_FILE_BYTES = 64 * 1024 * 1024;
}

Catalog::Catalog()
{
    SetProductBaseFolderName ("Zephrin");
}

// The file is written only when the engine is ready and both the catalog and the owned list
// arrived; a catalog without prices needs the store view as well.
Catalog::~Catalog()
{
    // A session that never received the store's lists leaves the previous file as it was.
    if (bEngineReady && bCatalogReceived && bOwnedReceived && (bCatalogHasPrices || bStoreViewReceived))
        WriteCatalog();
}

// Derives the three folders from the new name and creates them on disk, so a call with another
// name redirects later reads and writes.
void Catalog::SetProductBaseFolderName (juce::String name)
{
    const juce::ScopedLock sl (lock);
    // Has to be set before the folders below, because the path helpers build on this member.
    productBaseFolderName = name;
    imageCacheFolder = juce::File (GetProductCacheFolder ("Images"));
    soundsFolder = juce::File (GetProductCacheFolder ("Sounds"));

    // Stays false when the preferences object no longer exists, which puts the modules in the
    // user's area.
    bool machineLevel = false;
    ZephrinPrefs::callIfAlive ([&machineLevel] (ZephrinPrefs& prefs) { machineLevel = prefs.ShouldUseCommonMachineLevelArea(); });
    moduleFolder = juce::File (GetLocalProductFolder ("Modules", machineLevel));

    for (auto* folder : { &imageCacheFolder, &soundsFolder, &moduleFolder })
        folder->createDirectory();
}

// Lower bound: the first position whose id value is not below the given one, or items.size() if
// there is none. The caller holds the lock, and items must be in ascending order of value.
int Catalog::firstIndexOfNumericId (juce::int64 value) const
{
    // The store sends its products in ascending order: most new ones go after the last item.
    if (items.isEmpty() || CatItemSortByIDNumericallyLowToHigh::NumericValue (items.getReference (items.size() - 1).productID) < value)
        return items.size();

    // With ids 3, 7, 7, 12 and value 7, mid 2 sets hi to 2, mid 1 sets hi to 1, mid 0 sets lo to
    // 1: the result is 1, the first 7.
    int lo = 0, hi = items.size();

    while (lo < hi)
    {
        const auto mid = lo + (hi - lo) / 2;

        if (CatItemSortByIDNumericallyLowToHigh::NumericValue (items.getReference (mid).productID) < value)
            lo = mid + 1;
        else
            hi = mid;
    }

    return lo;
}

// The returned index is good only until the list next changes, since the lock ends with the call;
// the copy in out stays usable.
int Catalog::GetItemByID (juce::String productID, TCatItem& out)
{
    const juce::ScopedLock sl (lock);
    // On a miss, out carries the requested id while its other fields stay as the caller left them.
    out.productID = productID;
    const auto index = indexOfItem (productID);

    if (index >= 0)
        out = items.getReference (index);

    return index;
}

// Looking for "012" among "12", "012", "13" starts at "12", whose text differs, then matches the
// next item. The scan ends at the first other value, so a miss costs only the run of equal values.
int Catalog::indexOfItem (const juce::String& productID) const
{
    // Items of equal numeric value stand together ("12" and "012", the UUIDs of local products):
    // only the exact text counts.
    const auto value = CatItemSortByIDNumericallyLowToHigh::NumericValue (productID);

    for (int i = firstIndexOfNumericId (value); i < items.size(); ++i)
    {
        const auto& item = items.getReference (i);

        if (item.productID == productID)
            return i;

        if (CatItemSortByIDNumericallyLowToHigh::NumericValue (item.productID) != value)
            break;
    }

    return -1;
}

// A caller's list need not be in id order, so this one scans from the front. On a miss, out is
// left untouched, unlike in the catalog's own overload.
int Catalog::GetItemByID (juce::Array<TCatItem>& list, juce::String productID, TCatItem& out)
{
    for (int i = 0; i < list.size(); ++i)
    {
        if (list.getReference (i).productID == productID)
        {
            out = list.getReference (i);
            return i;
        }
    }

    return -1;
}

// Replaces the stored item with the same id and adds nothing when the id is unknown. As the id
// stays the same, so does the item's place in the order.
void Catalog::UpdateItem (TCatItem& item, bool broadcast)
{
    {
        // Held across lookup and replacement, so that index still points to the same item;
        // GetItemByID takes the lock again, which a re-entrant lock permits.
        const juce::ScopedLock sl (lock);
        TCatItem stored;
        const auto index = GetItemByID (item.productID, stored);

        if (index >= 0)
            items.setUnchecked (index, item);
    }

    // Sent after the inner scope has released the lock, and also when no item was replaced.
    if (broadcast)
        sendActionMessage (CATALOG_READY);
}

void Catalog::UpdateItemInList (juce::Array<TCatItem>& list, TCatItem& item)
{
    TCatItem stored;
    const auto index = GetItemByID (list, item.productID, stored);

    if (index >= 0)
        list.setUnchecked (index, item);
}

// Copies the matching items in catalog order; a null filter lets everything through.
int Catalog::GetItems (juce::Array<TCatItem>& out, TCatItemFilter* filter)
{
    const juce::ScopedLock sl (lock);
    out.clear();

    for (const auto& item : items)
        if (filter == nullptr || FilterAllowsItem (*filter, item))
            out.add (item);

    return out.size();
}

// Compares the exact text from the front and returns the first match. An empty name therefore
// finds the first item without a package.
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

// The id becomes a file name, so path separators, a leading dot and ".." are refused along with
// other characters outside the short list.
bool Catalog::IsPlainImageId (const juce::String& imageId)
{
    // Store ids are outside input: letters, digits, '-', '_' and inner dots only.
    if (imageId.isEmpty() || imageId.startsWithChar ('.') || imageId.contains (".."))
        return false;

    int length = 0;

    for (auto p = imageId.getCharPointer(); ! p.isEmpty(); ++length)
    {
        const auto c = p.getAndAdvance();

        // Since length counts the characters already accepted, 128 of them pass and a 129th is
        // refused.
        if (length >= 128 || ! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                                || c == '-' || c == '_' || c == '.'))
            return false;
    }

    return true;
}

// Returns whether the picture is on hand now; a download started here does not change the result.
// With existenceOnly, out is left alone and a file counts without being decoded.
bool Catalog::GetImage (TCatItem& item, juce::String imageId, juce::Image& out, bool downloadIfMissing, bool existenceOnly)
{
    if (! IsPlainImageId (imageId))
        return false;

    const auto folder = GetImageCacheFolder();
    const auto file = folder.getChildFile (imageId + ".png");
    bool found = false;

    // The file must lie directly in the cache folder, a check on the resolved path in addition to
    // the one on the id's characters.
    if (file.getParentDirectory() == folder && file.existsAsFile())
    {
        if (existenceOnly)
        {
            found = true;
        }
        else
        {
            // The key is the hash of the full path, so while JUCE's cache holds the picture the
            // file is not read again.
            const auto hash = (juce::int64) file.getFullPathName().hashCode64();
            auto image = juce::ImageCache::getFromHashCode (hash);

            if (! image.isValid())
            {
                juce::MemoryBlock bytes;

                // The size is asked first, so an oversized file is never loaded: image stays
                // invalid and the file is treated below like one that cannot be decoded.
                if (file.getSize() <= MAX_PICTURE_FILE_BYTES && file.loadFileAsData (bytes))
                    image = PictureBytes::Decode (bytes.getData(), bytes.getSize());

                if (image.isValid())
                    juce::ImageCache::addImageToCache (image, hash);
            }

            out = image;
            found = image.isValid();

            if (! found)
                ZephrinWeb::getInstance()->NoteUndecodablePicture (imageId);
        }
    }

    // Also reached when a file is there but gave no picture.
    if (! found && downloadIfMissing)
        ZephrinWeb::getInstance()->DownloadImage (imageId, item);

    return found;
}

// Requests whatever a store product still lacks on disk: its two pictures and, if owned, its
// product file. Unknown ids and local products end here without a request.
void Catalog::BumpProduct (juce::String productId)
{
    TCatItem item;

    if (GetItemByID (productId, item) < 0 || item.localProduct)
        return;

    auto* web = ZephrinWeb::getInstance();
    const auto folder = GetImageCacheFolder();

    // Only the presence of the file is checked, without decoding it, and an empty or malformed id
    // is passed over.
    for (const auto& imageId : { item.imageID, item.placeholder_id })
        if (IsPlainImageId (imageId) && ! folder.getChildFile (imageId + ".png").existsAsFile())
            web->DownloadImage (imageId, item);

    // Only an owned product's file is fetched; a download already waiting goes first. A build
    // that failed comes again only when the user asks for it.
    if (item.bOwnedByUser && NeedsToDownload (item, false, false) && GetDownloadFailure (item).isEmpty())
        web->DownloadProduct (item);
}

// The path is compared as text, so another spelling of the same location does not match.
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

// Returns false for an unknown id, and then neither deletes a file nor sends a message.
bool Catalog::RemoveItem (juce::String productID, bool broadcast, bool deleteFile)
{
    {
        const juce::ScopedLock sl (lock);
        TCatItem item;
        const auto index = GetItemByID (productID, item);

        if (index < 0)
            return false;

        // juce::File expects an absolute path, so a relative or empty one is left alone, though
        // the item itself is still removed.
        if (deleteFile && item.filePath.isNotEmpty() && juce::File::isAbsolutePath (item.filePath))
        {
            const juce::File file (item.filePath);

            if (file.existsAsFile())
                file.deleteFile();
        }

        // Later items move down by one and keep their order, which the search by id depends on.
        items.remove (index);
    }

    if (broadcast)
        sendActionMessage (CATALOG_READY);

    return true;
}

// Removes the first match only and returns at once, since the removal shifts the positions still
// to be visited.
void Catalog::RemoveItem (juce::Array<TCatItem>& list, juce::String productID)
{
    for (int i = 0; i < list.size(); ++i)
    {
        if (list.getReference (i).productID == productID)
        {
            list.remove (i);
            return;
        }
    }
}

// The copy is made because storeNewItem moves from its argument. No check for an existing id is
// made: a second item with the same id is stored behind the first, which lookups keep finding.
void Catalog::InsertItem (const TCatItem& item)
{
    const juce::ScopedLock sl (lock);
    storeNewItem (TCatItem (item));
}

void Catalog::storeNewItem (TCatItem&& item)
{
    // After every item of equal value; the store sends ascending ids, so this is mostly an append.
    const auto value = CatItemSortByIDNumericallyLowToHigh::NumericValue (item.productID);
    // With values 3, 7, 7, 12 a new 7 starts at index 1, steps past both and goes in at 3, before
    // the 12.
    auto index = firstIndexOfNumericId (value);

    while (index < items.size() && CatItemSortByIDNumericallyLowToHigh::NumericValue (items.getReference (index).productID) == value)
        ++index;

    if (index == items.size())
    {
        items.add (std::move (item));
    }
    else
    {
        // Array::insert would copy the item, so an empty one opens the gap and the real one is
        // moved into it.
        items.insert (index, {});
        items.getReference (index) = std::move (item);
    }
}

// The comparison minds case, so "Osc" and "OSC" are kept as two categories.
void Catalog::AddCategory (const juce::String& category)
{
    const juce::ScopedLock sl (lock);
    categories.addIfNotAlreadyThere (category);
}

// With the base name "Zephrin" and the subfolder "Modules" the path ends in "/Zephrin/Modules/".
// The base name is read without taking the lock here.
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

// Leaves foldedCategories alone, because foldedCategoryOf checks each entry against the item's
// text before using it.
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
    juce::Logger::writeToLog ("Catalog::ClearProductsOfType( " + productType + " )");
    const juce::ScopedLock sl (lock);
    // removeIf keeps the remaining items in their order, so the search by id still works
    // afterwards. The type has to match in case too.
    items.removeIf ([&productType] (const TCatItem& item) { return item.productType == productType; });
}

//==============================================================================
bool Catalog::FilterAllowsItem (const TCatItemFilter& filter, const TCatItem& item)
{
    // Flags and numbers first, texts after them and the disk last: a listing asks this of every
    // item for every panel.
    if (filter.useHidden && item.bHideProduct != filter.wantHidden)
        return false;

    if (filter.useFavorite && item.bIsFavorite != filter.wantFavorite)
        return false;

    if (filter.useLocal && item.localProduct != filter.wantLocal)
        return false;

    // An item acquired exactly at the minimum passes.
    if (filter.useMinAcquiredDate && item.acquiredDate.toMilliseconds() < filter.minAcquiredDate)
        return false;

    if (filter.useOwned && item.bOwnedByUser != filter.wantOwned)
        return false;

    if (filter.useUnderDevelopment && item.bIsUnderDevelopment != filter.wantUnderDevelopment)
        return false;

    if (filter.useInBeta && item.bIsInBeta != filter.wantInBeta)
        return false;

    if (filter.useNeedsApproval && item.bNeedsApproval != filter.wantNeedsApproval)
        return false;

    // The lower bound is included and the upper one is not: 3 to 5 admits 3 and 4 but not 5. The
    // price range below works the same way.
    if (filter.useRating && ! (filter.minRating <= item.ratings && item.ratings < filter.maxRating))
        return false;

    if (filter.usePrice && ! (filter.minPrice <= item.priceInUSCents && item.priceInUSCents < filter.maxPrice))
        return false;

    if (filter.useNotSoldIndividually && item.not_sold_individually != filter.wantNotSoldIndividually)
        return false;

    // An empty name yields 0 and is tested against the bounds like any letter.
    if (filter.useFirstLetter)
    {
        // The first letter in upper case; the bounds are compared as signed 8-bit characters.
        const auto c = (juce::uint32) item.name[0];
        const auto low = c & 0xffu;
        const auto letter = (low >= 'a' && low <= 'z') ? low - 32 : c;
        // 'b' (98) has become 'B' (66) by now, while a code such as 0xE9 turns into -23 and so
        // sorts below 'A'.
        const auto value = (juce::int8) (juce::uint8) (letter & 0xffu);

        if (! (filter.firstLetterFrom <= value && value < filter.firstLetterTo))
            return false;
    }

    if (filter.wantManufacturer.isNotEmpty() && item.manufacturer != filter.wantManufacturer)
        return false;

    if (filter.wantProductType.isNotEmpty() && item.productType != filter.wantProductType)
        return false;

    // An empty list of allowed types sets no limit.
    if (! filter.allowedProductTypes.isEmpty() && ! filter.allowedProductTypes.contains (item.productType))
        return false;

    if (filter.useCategory && ! item.category.equalsIgnoreCase (filter.wantCategory))
        return false;

    // Reached only when every other condition holds, so the disk is asked about as few items as
    // possible.
    return ! filter.requireFile
        || (item.filePath.isNotEmpty() && juce::File::isAbsolutePath (item.filePath) && juce::File (item.filePath).existsAsFile());
}

namespace
{
    bool isAscii (const juce::String& text)
    {
        // In UTF-8 every byte of a character beyond ASCII is 0x80 or higher, so looking at bytes
        // is enough.
        for (auto p = text.toRawUTF8(); *p != 0; ++p)
            if ((unsigned char) *p >= 0x80)
                return false;

        return true;
    }

    char asciiUpper (char c)
    {
        return c >= 'a' && c <= 'z' ? (char) (c - 'a' + 'A') : c;
    }

    /** containsIgnoreCase for two texts of ASCII characters only, upper-cased by arithmetic: the
        general case asks the C library for every character of both, at every position. */
    bool asciiContainsIgnoreCase (const char* text, const char* term, size_t termLength)
    {
        if (termLength == 0)
            return true;

        const auto first = asciiUpper (term[0]);

        // Tries each start whose first letter fits. For "ab" in "aab", the start at 0 fails on its
        // second letter and the start at 1 matches.
        for (; *text != 0; ++text)
        {
            if (asciiUpper (*text) != first)
                continue;

            size_t i = 1;

            // The test for 0 stops at the end of text, so a term longer than the rest is not
            // compared past it.
            while (i < termLength && text[i] != 0 && asciiUpper (text[i]) == asciiUpper (term[i]))
                ++i;

            if (i == termLength)
                return true;
        }

        return false;
    }
}

// All terms have to occur in one and the same field: "warm pad" does not match an item named
// "Warm" with the keyword "pad". Each keyword counts as a field of its own, and no terms at all
// match everything.
bool Catalog::MatchesSearch (const TCatItem& item, const juce::StringArray& terms)
{
    if (terms.isEmpty())
        return true;

    // In a UTF-8 locale a letter beyond ASCII can upper-case to one inside it ("\u0131" to "I"):
    // such terms and texts are compared as JUCE compares them.
    bool asciiTerms = true;

    for (const auto& term : terms)
        asciiTerms = asciiTerms && isAscii (term);

    const auto holdsEveryTerm = [&terms, asciiTerms] (const juce::String& text)
    {
        // Asked without a trimmed copy: one per field of every item was a third of a listing.
        if (! text.containsNonWhitespaceChars())
            return false;

        // Both sides have to be ASCII for the fast path; one term beyond it sends every text
        // through JUCE's comparison.
        if (asciiTerms && isAscii (text))
        {
            for (const auto& term : terms)
                if (! asciiContainsIgnoreCase (text.toRawUTF8(), term.toRawUTF8(), term.getNumBytesAsUTF8()))
                    return false;

            return true;
        }

        for (const auto& term : terms)
            if (! text.containsIgnoreCase (term))
                return false;

        return true;
    };

    if (holdsEveryTerm (item.category) || holdsEveryTerm (item.name) || holdsEveryTerm (item.manufacturer))
        return true;

    for (const auto& keyword : item.keywords)
        if (holdsEveryTerm (keyword))
            return true;

    return holdsEveryTerm (item.metaTags);
}

// "  warm  pad " gives "warm" and "pad". A search of blanks gives no terms and so does not
// restrict a listing.
juce::StringArray Catalog::SearchTerms (const juce::String& search)
{
    juce::StringArray terms;

    if (search.isNotEmpty())
    {
        terms.addTokens (search, " ", {});
        terms.trim();
        // Neighbouring spaces produce empty tokens, which have to go before the terms are matched.
        terms.removeEmptyStrings (true);
    }

    return terms;
}

namespace
{
    /** Positions are inserted, not items: inserting whole items moved every later one each time.
        JUCE's sorted insertion on the positions keeps its order among equal items. */
    template <typename Comparator>
    struct ByPosition
    {
        // Only a reference, so the list must stay unchanged while positions are being compared.
        const juce::Array<TCatItem>& items;

        int compareElements (int first, int second) const
        {
            return Comparator::compareElements (items.getReference (first), items.getReference (second));
        }
    };

    // Inserts one position into an order already sorted by the same comparator; the search by
    // halving relies on that.
    template <typename Comparator>
    void insertSorted (juce::Array<int>& order, const juce::Array<TCatItem>& items, int index)
    {
        ByPosition<Comparator> comparator { items };
        order.addSorted (comparator, index);
    }

    using Inserter = void (*) (juce::Array<int>&, const juce::Array<TCatItem>&, int);

    /** A text upper-cased once, as compareIgnoreCase upper-cases it at every comparison:
        comparing two keys code by code gives the sign compareIgnoreCase gives. */
    std::u32string foldedKey (const juce::String& text)
    {
        std::u32string key;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            // Each character becomes one 32-bit unit, so "Osc 1" gives "OSC 1" and keys compare
            // character by character.
            key.push_back (c < 0x80 ? (char32_t) asciiUpper ((char) c) : (char32_t) juce::CharacterFunctions::toUpperCase (c));
        }

        return key;
    }

    /** The field a sort type orders by ignoring case, and its direction; none for other sorts. */
    struct TextSort
    {
        // Points to the member to compare; null tells the callers that this is not a text sort.
        juce::String TCatItem::* field = nullptr;
        bool backwards = false;
    };

    TextSort textSortFor (int sortType)
    {
        switch (sortType)
        {
            case catSortNameAtoZ:            return { &TCatItem::name, false };
            case catSortNameZtoA:            return { &TCatItem::name, true };
            case catSortTypeAtoZ:            return { &TCatItem::productType, false };
            case catSortTypeZtoA:            return { &TCatItem::productType, true };
            case catSortCategoryAtoZ:        return { &TCatItem::category, false };
            case catSortCategoryZtoA:        return { &TCatItem::category, true };
            case catSortManufacturerAtoZ:    return { &TCatItem::manufacturer, false };
            case catSortManufacturerZtoA:    return { &TCatItem::manufacturer, true };
            case catSortTagsAtoZ:            return { &TCatItem::metaTags, false };
            case catSortTagsZtoA:            return { &TCatItem::metaTags, true };
            default:                         return {};
        }
    }

    /** Orders catalog positions as one sorted insertion after another with the text sort's
        comparator would, comparing keys made once per item instead of upper-casing both texts
        at each of the n log n comparisons. */
    juce::Array<int> orderByText (const juce::Array<int>& positions, const juce::Array<TCatItem>& items, TextSort sort)
    {
        // keys[i] belongs to positions[i]: the sorting below works with indices into positions,
        // and only the final loops turn them into catalog positions.
        std::vector<std::u32string> keys;
        keys.reserve ((size_t) positions.size());

        for (auto position : positions)
            keys.push_back (foldedKey (items.getReference (position).*(sort.field)));

        const auto compare = [&keys, sort] (int a, int b)
        {
            const auto result = keys[(size_t) a].compare (keys[(size_t) b]);
            // Reduced to -1, 0 or 1 before the sign is flipped, because negating the lowest int
            // would overflow.
            const auto sign = result < 0 ? -1 : (result > 0 ? 1 : 0);
            return sort.backwards ? -sign : sign;
        };

        std::vector<int> sorted ((size_t) positions.size());

        for (size_t i = 0; i < sorted.size(); ++i)
            sorted[i] = (int) i;

        // Positions 4, 7, 9 with keys "B", "A", "C" give sorted = 1, 0, 2 and so the order 7, 4,
        // 9. std::sort may swap equal keys, hence the check that follows.
        std::sort (sorted.begin(), sorted.end(), [&compare] (int a, int b) { return compare (a, b) < 0; });

        bool ties = false;

        // Equal keys stand next to each other after sorting, so comparing neighbours finds any
        // tie.
        for (size_t i = 1; i < sorted.size() && ! ties; ++i)
            ties = compare (sorted[i - 1], sorted[i]) == 0;

        juce::Array<int> order;
        order.ensureStorageAllocated (positions.size());

        if (! ties)
        {
            // Without two equal keys there is one order, the one the insertions would give.
            for (auto i : sorted)
                order.add (positions[i]);

            return order;
        }

        // Equal keys land where each insertion's search happens to meet them: insert as before.
        struct ByKey
        {
            const decltype (compare)& byKey;
            int compareElements (int a, int b) const  { return byKey (a, b); }
        };

        ByKey comparator { compare };
        juce::Array<int> insertedKeys;
        insertedKeys.ensureStorageAllocated (positions.size());

        // Goes through the positions in their given order, which matters because the place of
        // equal keys depends on the order of insertion.
        for (int i = 0; i < positions.size(); ++i)
            insertedKeys.addSorted (comparator, i);

        for (auto i : insertedKeys)
            order.add (positions[i]);

        return order;
    }

    // Returns null for a sort type without a comparator; the listing then keeps the catalog's
    // order.
    Inserter inserterFor (int sortType)
    {
        switch (sortType)
        {
            case catSortNameAtoZ:            return insertSorted<CatItemSortByNameAtoZ>;
            case catSortNameZtoA:            return insertSorted<CatItemSortByNameZToA>;
            case catSortPriceLowToHigh:      return insertSorted<CatItemSortByPriceLowToHigh>;
            case catSortPriceHighToLow:      return insertSorted<CatItemSortByPriceHighToLow>;
            // The crossed names fit: CatItemSortByRatingHighToLow puts the lowest rating first, as
            // this sort type asks. Pairing them by name would reverse both rating sorts.
            case catSortRatingLowToHigh:     return insertSorted<CatItemSortByRatingHighToLow>;
            case catSortRatingHighToLow:     return insertSorted<CatItemSortByRatingLowToHigh>;
            case catSortTypeAtoZ:            return insertSorted<CatItemSortByTypeAtoZ>;
            case catSortTypeZtoA:            return insertSorted<CatItemSortByTypeZToA>;
            case catSortCategoryAtoZ:        return insertSorted<CatItemSortBySubTypeAtoZ>;
            case catSortCategoryZtoA:        return insertSorted<CatItemSortBySubTypeZToA>;
            case catSortDateNewestToOldest:  return insertSorted<CatItemSortByDateNewestToOldest>;
            case catSortDateOldestToNewest:  return insertSorted<CatItemSortByDateOldestToNewest>;
            case catSortManufacturerAtoZ:    return insertSorted<CatItemSortByCompanyNameAtoZ>;
            case catSortManufacturerZtoA:    return insertSorted<CatItemSortByCompanyNameZToA>;
            case catSortTagsAtoZ:            return insertSorted<CatItemSortByTagAtoZ>;
            case catSortTagsZtoA:            return insertSorted<CatItemSortByTagZtoA>;
            default:                         return nullptr;
        }
    }
}

// Caches the upper-cased category of each position. The caller holds the lock, as this changes
// foldedCategories, and uses the reference before the next call, which may resize the vector.
const std::u32string& Catalog::foldedCategoryOf (int position)
{
    if ((size_t) position >= foldedCategories.size())
        foldedCategories.resize ((size_t) items.size());

    auto& folded = foldedCategories[(size_t) position];
    const auto& category = items.getReference (position).category;

    // JUCE strings share their text by reference count, and the entry's copy keeps that text
    // alive, so an equal address means an unchanged category. After an insertion or removal shifts
    // the items, a differing address makes the key anew. A fresh entry matches an empty category,
    // whose key is empty too.
    if (folded.text.getCharPointer().getAddress() != category.getCharPointer().getAddress())
        folded = { category, foldedKey (category) };

    return folded.key;
}

namespace
{
    // Turns positions into item copies, applying a text sort first if there is one. The order is
    // taken by value because the sort replaces it, and out must not be the list that items refers
    // to.
    void copyInOrder (juce::Array<TCatItem>& out, const juce::Array<TCatItem>& items, juce::Array<int> order, TextSort textSort)
    {
        if (textSort.field != nullptr)
            order = orderByText (order, items, textSort);

        out.clearQuick();
        out.ensureStorageAllocated (order.size());

        for (auto i : order)
            out.add (items.getReference (i));
    }
}

// Replaces the contents of out and returns their number. A null filter or a search without terms
// sets no condition.
int Catalog::GetItemsSorted (juce::Array<TCatItem>& out, TCatSortType sort, TCatItemFilter* filter, juce::String search)
{
    // A category condition goes through the grouped listing with a single category, which compares
    // cached keys. One name yields exactly one list, so front() exists and can be swapped out
    // without copying.
    if (filter != nullptr && filter->useCategory)
    {
        auto others = *filter;
        others.useCategory = false;
        std::vector<juce::Array<TCatItem>> found;
        GetItemsSortedByCategory (found, { filter->wantCategory }, sort, others, search);
        out.swapWith (found.front());
        return out.size();
    }

    const juce::ScopedLock sl (lock);
    const auto terms = SearchTerms (search);
    const auto textSort = textSortFor ((int) sort);
    // Null for text sorts as well as for unknown types: in both cases the loop just appends, and
    // copyInOrder then orders the text sorts.
    const auto insert = textSort.field != nullptr ? nullptr : inserterFor ((int) sort);
    juce::Array<int> order;
    order.ensureStorageAllocated (items.size());

    for (int i = 0; i < items.size(); ++i)
    {
        const auto& item = items.getReference (i);

        if (filter != nullptr && ! FilterAllowsItem (*filter, item))
            continue;

        if (! terms.isEmpty() && ! MatchesSearch (item, terms))
            continue;

        if (insert != nullptr)
            insert (order, items, i);
        else
            order.add (i);
    }

    copyInOrder (out, items, std::move (order), textSort);
    return out.size();
}

// Fills one list per requested category in a single pass over the items, so out[c] belongs to
// categories[c] and stays empty if nothing matches.
void Catalog::GetItemsSortedByCategory (std::vector<juce::Array<TCatItem>>& out, const juce::StringArray& categories,
                                        TCatSortType sort, const TCatItemFilter& others, const juce::String& search)
{
    // Covers the key cache too, which foldedCategoryOf updates even though this is only a listing.
    const juce::ScopedLock sl (lock);

    // The categories are compared as keys upper-cased once, which is what equalsIgnoreCase
    // compares; two names of one key ("Osc", "OSC") each get the items.
    std::unordered_map<std::u32string, std::vector<int>> wanted;

    // For "Osc" and "OSC" the map holds one key, "OSC", with the indices 0 and 1, so an item of
    // category "osc" goes into both lists.
    for (int c = 0; c < categories.size(); ++c)
        wanted[foldedKey (categories[c])].push_back (c);

    auto conditions = others;
    conditions.useCategory = false;
    const auto terms = SearchTerms (search);
    const auto textSort = textSortFor ((int) sort);
    const auto insert = textSort.field != nullptr ? nullptr : inserterFor ((int) sort);
    std::vector<juce::Array<int>> orders ((size_t) categories.size());

    for (int i = 0; i < items.size(); ++i)
    {
        // The category is looked up first, so items of other categories skip the filter and the
        // text search.
        const auto found = wanted.find (foldedCategoryOf (i));

        if (found == wanted.end())
            continue;

        const auto& item = items.getReference (i);

        if (! FilterAllowsItem (conditions, item))
            continue;

        if (! terms.isEmpty() && ! MatchesSearch (item, terms))
            continue;

        for (auto c : found->second)
        {
            if (insert != nullptr)
                insert (orders[(size_t) c], items, i);
            else
                orders[(size_t) c].add (i);
        }
    }

    // Lists already in out may be reused, as copyInOrder empties each one before filling it.
    out.resize (orders.size());

    for (size_t c = 0; c < orders.size(); ++c)
        copyInOrder (out[c], items, std::move (orders[c]), textSort);
}

#pragma once

#include "store/TCatItem.h"
#include "store/TCatItemFilter.h"
#include "store/TCatSortType.h"
#include "store/TPackageDeal.h"

#include <juce_graphics/juce_graphics.h>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

/** The local database of store, owned and local products, kept in ascending order of the numeric
    value of the product id. It listens to the web client's results and merges the store's pages;
    it sends "catalogLocalUpdate" when the user's own products change, "partial_catalog_ready"
    when it has read its file or merged a page short of a complete sync, "catalog_ready" after a
    complete sync, and "initiated_user_downloads" once the purchased products were started. */
class Catalog : public juce::ActionListener,
                public juce::ActionBroadcaster
{
public:
    /** Which of the store's lists a page belongs to. */
    enum TCatalogUpdateMode : int
    {
        updateFullCatalog = 0,
        updateOwnedProducts = 1,
        updateUserPrices = 2
    };

    Catalog();
    ~Catalog() override;

    /** Stores the name, then sets and creates the picture, sound and module folders under it. */
    void SetProductBaseFolderName (juce::String name);

    /** Copies the item with exactly that product id into out and returns its index, or -1. The id
        is written into out's productID first. A binary search on the numeric value, then the
        exact text among the items of equal value. */
    int GetItemByID (juce::String productID, TCatItem& out);

    /** The same over a caller's list, searched from the front; no lock, out untouched when absent. */
    static int GetItemByID (juce::Array<TCatItem>& list, juce::String productID, TCatItem& out);

    /** Replaces the stored item of the item's product id with a copy; never inserts. With
        broadcast, sends "catalog_ready" afterwards (also when nothing was stored). */
    void UpdateItem (TCatItem& item, bool broadcast);

    /** The same on a caller's list; no lock, no message. */
    static void UpdateItemInList (juce::Array<TCatItem>& list, TCatItem& item);

    /** Fills out with copies of the items that pass the filter (null: all), in catalog order;
        returns their count. */
    int GetItems (juce::Array<TCatItem>& out, TCatItemFilter* filter);

    /** Copies the item whose fully qualified package equals the text and returns its index, or -1. */
    int GetItemByFullyQualifiedPackageName (juce::String className, TCatItem& out);

    /** Copies the first item whose module package equals the text exactly and returns its index, or -1. */
    int GetItemByPackage (juce::String package, TCatItem& out);

    /** Loads the cached picture imageId + ".png" of the "Images" cache folder into out and says
        whether it was there; when it is not and downloadIfMissing is set the web client is asked
        for it. Only plain file names are taken as ids: anything else finds nothing and asks for
        nothing. With existenceOnly, out is left alone. */
    bool GetImage (TCatItem& item, juce::String imageId, juce::Image& out, bool downloadIfMissing, bool existenceOnly);

    //==============================================================================
    /** Whether the bundle lists the product, itself or through bundles it lists, at any depth.
        Each bundle is opened once, so bundles listing each other end the search. The flag does
        nothing. */
    bool BundleContainsProduct (TCatItem& bundle, juce::String productID, bool flag);

    /** Appends, in catalog order, the visible bundles that list the product (with skipOwned, not
        those the user owns); a bundle sold only inside others is replaced by the first unowned
        bundle that offers it, or left out. Whether bundles holds any afterwards. */
    bool GetBundlesContainingProduct (juce::String productID, juce::Array<TCatItem>& bundles, bool skipOwned);

    /** Appends the catalog items the product lists (a pack's required modules, a bundle's
        contents), skipping ids the catalog does not hold; with expandBundles a listed bundle
        gives its own contents instead, except a bundle already being opened on the way there.
        Whether products holds any afterwards. */
    bool GetProductsRequiredFor (juce::String productID, juce::Array<TCatItem>& products, bool expandBundles);

    /** The cheapest purchasable way to get the wanted products the user does not own, through
        the first kMaxDealCandidates bundles that offer them or one by one; at equal price the deal
        with more products, then the one with fewer and earlier bundles. False, and deal
        untouched, when no bundle offers any of them or no way can be bought. */
    bool FindBetterDeal (juce::Array<TCatItem> wanted, TPackageDeal& deal);

    /** The most bundles a deal search combines; their subsets are all tried. */
    static constexpr int kMaxDealCandidates = 16;

    /** Asks for the product's pictures that are not cached and, for an owned product that needs
        its file, queues its download or puts it first; local products are left alone. */
    void BumpProduct (juce::String productId);

    /** The folder of cached product pictures. */
    static juce::File GetImageCacheFolder();

    /** Whether the id can name a file in the picture folder: a plain name, no path. */
    static bool IsPlainImageId (const juce::String& imageId);

    /** Copies the item whose file path equals the path and returns its index, or -1. */
    int GetItemByFilePath (juce::String path, TCatItem& out);

    /** Removes the item with that product id, first deleting the file its path names when that
        is a file (never a folder) and deleteFile is set; with broadcast, then sends
        "catalog_ready". False, and nothing sent, when no item has the id. */
    bool RemoveItem (juce::String productID, bool broadcast, bool deleteFile = true);

    /** Removes the first entry with that product id from a caller's list; no lock, no file. */
    static void RemoveItem (juce::Array<TCatItem>& list, juce::String productID);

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
        renamed, so a failed write leaves the old file whole; false when it failed, or when the
        items or their bytes pass what the reader takes (logged; the old file stays). The file
        is the machine-level one when this run writes the shared login, else the user's. */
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

    /** Whether the item meets every condition the filter uses; the file test comes late, as it
        touches the disk. */
    static bool FilterAllowsItem (const TCatItemFilter& filter, const TCatItem& item);

    /** Whether one of the item's texts (category, name, manufacturer, each keyword, the user's
        tags) holds every term, without regard to case; no terms match every item. */
    static bool MatchesSearch (const TCatItem& item, const juce::StringArray& terms);

    /** A search text's terms, as the listings match them: split at blanks, empty ones left out. */
    static juce::StringArray SearchTerms (const juce::String& search);

    /** Fills out with copies of the items that pass the filter (null: all) and the search text
        (empty: no search), in the order of the sort type; returns their count. */
    int GetItemsSorted (juce::Array<TCatItem>& out, TCatSortType sort, TCatItemFilter* filter, juce::String search);

    /** GetItemsSorted for each of several categories at once, out[i] holding what a filter of
        `others` with categories[i] would give (the category compared ignoring case, as ever):
        the catalog is read once, not once a category. */
    void GetItemsSortedByCategory (std::vector<juce::Array<TCatItem>>& out, const juce::StringArray& categories,
                                   TCatSortType sort, const TCatItemFilter& others, const juce::String& search);

    //==============================================================================
    /** Merges one product object of the store's catalog pages; returns its id, "" (and nothing
        changed) when it has none, an id that is not a store id, or is new while the catalog
        holds kMaxCatalogItems. The caller holds the lock. */
    juce::String UpdateOneItemCatalog (juce::var product);

    /** Merges one object of the user's own prices; returns its id as above. The caller holds the
        lock. */
    juce::String UpdateOneUserSpecificItem (juce::var prices);

    /** Merges one page of the store's lists and, on a last page that completes the sync,
        reconciles ownership, keeps the timestamp, writes the file and sends "catalog_ready". */
    void UpdateCatalog (juce::var page, TCatalogUpdateMode mode, bool isLastPage);

    /** The web client's results: takes the waiting pages and merges them; starts the purchased
        products once the catalog and the library are in; relays "downloaded_file_", a failed download
        and a session halted on the user record. */
    void actionListenerCallback (const juce::String& message) override;

    /** Applies a ratings reply to the items and sends "catalog_ready"; nothing for a reply whose
        "data" is not a list. Runs on the client's thread, which holds the client lock. */
    void UpdateCatalogReviews (juce::var reply);

    /** Whether the owned item must be downloaded: a module or preset pack with a compatible build
        that is not the installed one (unless updates are skipped), or whose file is missing. With
        reasons given, the reasons go there instead of to the log. */
    bool NeedsToDownload (TCatItem& item, bool skipUpdates, bool logReasons, juce::StringArray* reasons = nullptr);

    /** Collects the owned products that need a download, asks for their missing placeholder
        pictures and hands them to the web client: other products first, then the modules in
        numeric id order after their prepare batches. Never waits. The argument is also recorded
        in downloadAllCalls. */
    void DownloadAllPurchasedProducts (bool skipUpdates);

    /** What the catalog uses of the preset database, which lives above it: implemented by the
        interface layer and registered while a preset database exists. */
    struct TPresetInstaller
    {
        virtual ~TPresetInstaller() = default;
        /** Imports the archive as the factory collection of that name; the collection's folder
            when it can then be found by its name, else an empty text. Message thread. */
        virtual juce::String ImportFactoryCollection (juce::ZipFile& archive, const juce::String& name) = 0;
        /** The factory preset root, ending in a separator. */
        virtual juce::String FactoryPresetRoot() = 0;
    };

    static std::atomic<TPresetInstaller*> presetInstaller;

    /** Installs a finished download of the product: checks it against the build's checksum (or,
        without one, that it came over https), then writes a module file, imports a preset pack or
        unpacks another product, each written beside and renamed into place, updates the item and
        writes the catalog file. Whether the product was stored; a refusal or failure leaves the
        installed product as it was. */
    bool SaveProduct (juce::String productID, juce::MemoryBlock* data, bool zipped, juce::String fileName,
                      bool secureTransfer = false);

    /** The same from a stream, read whole within the product cap. */
    bool SaveProduct (juce::String productID, juce::InputStream& stream, bool zipped, juce::String fileName,
                      bool secureTransfer = false);

    /** Remembers that the item's current build (its compatible build and checksum) failed to
        arrive or install, and why in a few words for the user, so that it is not fetched again in
        this session. A refusal of the bytes themselves (a wrong checksum, a bad archive) would
        come again alike: it is kept in the cache folder and holds at later starts too, while a
        transfer that failed on the way is tried again at the next start. */
    void RecordDownloadFailure (const TCatItem& item, const juce::String& reason, bool refusedBytes);

    /** Why the item's current build failed, when it did; empty when it did not or the store has
        another build now. */
    juce::String GetDownloadFailure (const TCatItem& item);

    /** One line for each owned product whose current build failed to arrive or install: its
        name, its id and why (FINISH_INSTALL_NOT_INSTALLED). */
    juce::StringArray DescribeOwnedDownloadFailures();

    /** The user asks again: forgets the product's failure and queues its download first. */
    void RetryDownload (juce::String productID);

    /** What GetDownloadFailure tells for each item, in the items' order, from one pass over the
        failures. */
    juce::StringArray GetDownloadFailures (const juce::Array<TCatItem>& items);

    /** Stores a downloaded picture as imageId + ".png": PNG bytes as they are, a JPEG or GIF as
        JPEG; nothing for other bytes, a picture that cannot be decoded or states a size beyond
        the cap. Whether it was stored. */
    bool SaveImage (juce::String imageId, juce::InputStream& stream);

    /** Writes a downloaded sound preview as soundId + ".mp3" of the sounds folder; whether every
        byte was stored. */
    bool SaveSound (juce::String soundId, const juce::MemoryBlock& data);

    /** Sets file to the sound's cache file and says whether it exists; queues its download when
        it does not and downloadIfMissing is set. */
    bool GetSound (juce::String soundId, juce::File& file, bool downloadIfMissing);

    /** Records a picture whose download failed in "missing-images.txt" of the cache folder. */
    void AddMissingImage (TCatItem& item, juce::String imageId, bool isPlaceholder, int imageSize, int amountDownloaded);

    /** The most entries and bytes an archive of a product may unpack to. */
    static constexpr int kMaxArchiveEntries = 10000;
    static constexpr juce::int64 kMaxArchiveBytes = 256 * 1024 * 1024;

    /** Whether the text is 64 lower- or upper-case hex digits. */
    static bool IsSha256Text (const juce::String& text);

    /** The name itself when it is a legal last segment of a path (no separator, not "." or "..",
        unchanged by the file system's rules), else the fallback. */
    static juce::String SafeFileName (const juce::String& name, const juce::String& fallback);

    //==============================================================================
    /** The lines of "favorites.txt" in the user's "Settings" folder, untrimmed: its text up to the
        first zero byte, cut at "\r\n", "\n" or "\r"; empty when the file is missing or
        unreadable. No lock. */
    juce::StringArray GetFavorites();

    /** Marks every item whose module package a trimmed line of "favorites.txt" names (the first
        such item); clears no mark. */
    void LoadFavorites();

    /** Rewrites "favorites.txt" from the items' marks: its lines first, as they were, less those
        of unmarked packages, then newly marked packages in catalog order, joined by "\r\n" and
        ended by one zero byte. Lines of packages no item has stay. Written beside and renamed,
        so a failed write keeps the old file. */
    void SaveFavorites();

    /** "customtags.xml" of the user's "Settings" folder as a tree of type "customs", or an
        invalid tree when it is missing, unreadable, not XML or has another root. No lock. */
    juce::ValueTree GetCustomTagsCategories();

    /** Gives the first item of each entry's "package" the entry's "tag" and "customCategory"
        (a missing one as empty text; the last entry of a package wins); a custom category is
        also shown and grouped by. Items without an entry keep theirs. */
    void LoadCustomTagsCategories();

    /** Rewrites "customtags.xml": one entry per item with tags or a custom category, in catalog
        order, then the old file's entries of packages that no item has; no entries delete the
        file. Written beside and renamed; whether the file now says so. */
    bool SaveCustomTagsCategories();

    /** Lists the files of that local products folder of the user and its subfolders (following
        no link) as local products: a file an item already names keeps its ids and its cached
        picture, another valid "localProduct" file becomes a new item with new ids; anything
        else is skipped. Then drops local items whose file is gone and sends
        "catalogLocalUpdate". */
    void ScanFolderForLocalProducts (juce::String folderName);

    /** Another account logged in: nothing the previous one owned counts as owned any more until
        the new library arrives. The caller holds the lock. */
    void ForgetOwnership();

    /** The most elements a page may hold; the store sends a hundred. */
    static constexpr int kMaxPageElements = 10000;

    /** The most items and bytes a catalog file holds: far above any store's product count, low
        enough that a forged file cannot make the reader build millions of items. The reader
        refuses a larger file, so the sync adds no product beyond the item count and no larger
        file is written. */
    static constexpr int kMaxCatalogItems = 50000;
    static constexpr size_t kMaxCatalogFileBytes = (size_t) 64 * 1024 * 1024;

    /** Whether the text can be a store product id: 1 to 18 decimal digits. */
    static bool IsStoreProductId (const juce::String& id);

    /** Whether the place is a file, or a folder with a file somewhere inside it: a preset pack's
        folder that was emptied counts as gone. */
    static bool HoldsAFile (const juce::File& place);

    /** A JSON number or text as an int, held at int's limits instead of overflowing. */
    static int IntFromVar (const juce::var& value);

    /** A rating from JSON; not-a-number and infinities read as 0. */
    static float RatingFromVar (const juce::var& value);

    /** A price text such as "$12.99" in cents, read exactly: digits with at most two decimals
        after an optional "$" (more decimals are cut off); false for anything else, a negative
        price or one beyond int's range. */
    static bool ParsePriceInCents (const juce::String& text, int& cents);

    /** Recursive: the store client's thread and the message thread both work on the catalog. */
    juce::CriticalSection lock;

    /** Kept sorted by numeric product id. */
    juce::Array<TCatItem> items;

    /** Product categories in the catalog's order. */
    juce::StringArray categories;

    /** Distinct makers of the items read from the file and received from the store. */
    juce::StringArray manufacturers;

    juce::String catalogUpdateDate;
    /** The newest "timestamp" of a merged page: the store dates its catalog pages only, and a
        sync may complete on a library or price page. */
    juce::String lastPageTimestamp;
    juce::String catalogEmail;

    /** Categories of local products. */
    juce::StringArray localCategories;

    /** Product ids the store reported owned in this session, no repeats. */
    juce::StringArray ownedIds;
    /** Every id returned for a catalog element, in arrival order, repeats included. */
    juce::StringArray receivedIds;
    juce::StringArray missingImageLines;

    juce::File moduleFolder, imageCacheFolder, soundsFolder;

    /** Set from the setting bAskToUpdateModules by the main interface. */
    bool bAskBeforeUpdate = false;
    /** Copied from the Java engine's started state; the destructor writes the file only then. */
    bool bEngineReady = false;
    bool bOwnedReceived = false;
    bool bCatalogReceived = false;
    bool bStoreViewReceived = false;
    /** The catalog's own product objects carried prices, so the user's prices are not needed. */
    bool bCatalogHasPrices = false;

    /** The arguments DownloadAllPurchasedProducts was called with, first first. */
    juce::Array<bool> downloadAllCalls;

    /** The folder name under the application-data areas for everything of the catalog. */
    juce::String productBaseFolderName { "Zephrin" };

private:
    /** An item's category upper-cased for comparisons that ignore case, kept with the text it
        was made from: while the item still shares that text (the copy here keeps it from being
        changed in place or freed), the key stands. */
    struct FoldedText
    {
        juce::String text;
        std::u32string key;
    };

    /** By item position; made again for a position whose category text is another. Under the lock. */
    std::vector<FoldedText> foldedCategories;
    const std::u32string& foldedCategoryOf (int position);

    juce::File favoritesFile();
    juce::File customTagsFile();

    /** One file of a local products folder into its item, when it is a local product. */
    void scanLocalProductFile (const juce::File& file);

    /** Streams the catalog file's bytes for the items held now: the value tree of the file's
        format, written without building it. Returns false, having stopped, on a failed write or
        with tooLarge set when they would pass kMaxCatalogFileBytes. The caller holds the lock. */
    bool writeCatalogBytes (juce::OutputStream& out, bool& tooLarge) const;

    /** An item from its child of the catalog file, starting from a default item. */
    static TCatItem itemFromTree (const juce::ValueTree& child);

    /** Reads the catalog file into the emptied catalog; whether it held a list of items. */
    bool loadCatalogFile (const juce::File& file);

    /** Adds the items of the file's "data" child in numeric id order, with their makers and
        categories. */
    void addItemsFromTree (const juce::ValueTree& data);

    /** Copies the machine-level catalog to the user's missing one; the shared install starts from it. */
    void seedFromMachineCatalog (const juce::File& userFile);

    /** Deletes what saves cut short by a crash left in the catalog's own folders: the catalog
        file's, the caches', the modules' and the user's settings'. */
    void removeStaleTemporaries (const juce::File& catalogFile);

    /** The index of the first item whose numeric id is not below the value. */
    int firstIndexOfNumericId (juce::int64 value) const;

    /** The stored item of the id to merge into (index set), or fresh with the id (index -1), or
        null when the catalog holds its most items (counted in itemsLeftOut). The caller holds
        the lock and stores fresh with storeNewItem. */
    TCatItem* itemToMerge (const juce::String& id, TCatItem& fresh, int& index);

    /** Replaces the item at the index, or inserts it in id order when the index is -1. */
    void storeItem (const TCatItem& item, int index);

    /** Moves a new item to its place in id order, after items of equal value. */
    void storeNewItem (TCatItem&& item);

    /** New products of the page being merged that the item limit left out. */
    int itemsLeftOut = 0;

    /** One element of the user's library. */
    juce::String mergeOwnedProduct (const juce::var& element);

    /** After a complete sync: drops ownership the library no longer reports and items neither
        owned, local nor in the store's catalog. */
    void reconcile();

    /** Takes the pages the web client holds for the mode and merges them. */
    void takePages (TCatalogUpdateMode mode);

    /** The installation of each kind; the lock is held. Whether the product was stored; why not
        in a few words for the user, and whether the bytes themselves were refused (a bad archive). */
    bool installModule (TCatItem& item, const juce::MemoryBlock& data, bool zipped, juce::String& why, bool& refused);
    bool installPresetPack (TCatItem& item, const juce::MemoryBlock& data, juce::String& why, bool& refused);
    bool installOtherProduct (TCatItem& item, const juce::MemoryBlock& data, bool zipped, const juce::String& fileName,
                              juce::String& why, bool& refused);

    /** A build that failed: the product, its compatible build and checksum, why, and whether its
        bytes were refused (kept in the file) or the transfer failed (this session only). */
    struct TDownloadFailure
    {
        juce::String productID;
        int build = 0;
        juce::String sha256, reason;
        bool refusedBytes = false;
    };

    /** Failed builds, read from "failed-downloads.xml" of the cache folder on first use; under the lock. */
    juce::Array<TDownloadFailure> downloadFailures;
    bool downloadFailuresRead = false;
    void readDownloadFailures();
    void writeDownloadFailures();
    /** Drops the product's failure; whether it had one. The caller holds the lock. */
    bool forgetDownloadFailure (const juce::String& productID);

    /** Counts the owned updates and asks, or starts the downloads; then "initiated_user_downloads". */
    void startPurchasedProducts();

    /** The index of the item with exactly that id, or -1. The caller holds the lock. */
    int indexOfItem (const juce::String& productID) const;

    struct OfferSearch;
    /** Indices of the items offering the product, in catalog order; with firstOnly, the first. */
    void findOffers (const juce::String& productID, bool skipOwned, bool firstOnly, juce::Array<int>& out, OfferSearch& search);
    /** The first unowned bundle offering a bundle sold only inside others, or -1. */
    int firstOfferFor (const juce::String& bundleID, OfferSearch& search);
    void appendRequired (const juce::String& productID, juce::Array<TCatItem>& products, bool expandBundles,
                         juce::StringArray& path);

    /** Mirrors of ownedIds and receivedIds, so that a sync of many products stays linear. */
    std::unordered_set<juce::String> ownedIdSet, receivedIdSet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Catalog)
};

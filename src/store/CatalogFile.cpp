#include "store/Catalog.h"

#include "core/CheckedTreeReader.h"
#include "core/ZephrinConstants.h"
#include "settings/ZephrinPrefs.h"

#include <unordered_set>

namespace
{
/** Far above any store's product count, low enough that a forged file cannot make the reader
    build millions of items or spend minutes sorting them. */
constexpr int maxCatalogItems = 50000;

const CheckedTreeReader::Limits catalogFileLimits { (size_t) 64 * 1024 * 1024, maxCatalogItems + 2, 256 };

struct StoreModes
{
    bool writeSharedLogin = false; // this run keeps the machine-level catalog
    bool sharedInstall = false;    // this run starts from and follows the machine-level catalog
};

StoreModes currentStoreModes()
{
    StoreModes modes;

    ZephrinPrefs::callIfAlive ([&modes] (ZephrinPrefs& prefs)
    {
        modes.writeSharedLogin = prefs.bWriteSharedLogin;
        modes.sharedInstall = prefs.ShouldUseCommonMachineLevelArea() && ! modes.writeSharedLogin;
    });

    return modes;
}

juce::String joinList (const juce::StringArray& list)
{
    return list.joinIntoString (",");
}

juce::StringArray splitList (const juce::String& text)
{
    juce::StringArray list;

    if (text.isNotEmpty())
        list.addTokens (text, ",", {});

    return list;
}

juce::Time timeFrom (const juce::var& value)
{
    const auto text = value.toString();
    return text.isEmpty() ? juce::Time() : juce::Time::fromISO8601 (text);
}

namespace fileKeys
{
    // Made once: a name made from text each time goes through the process's string pool.
    const juce::Identifier productID { "productID" };
    const juce::Identifier name { "name" };
    const juce::Identifier productType { "productType" };
    const juce::Identifier description { "description" };
    const juce::Identifier marketing_price { "marketing_price" };
    const juce::Identifier base_price { "base_price" };
    const juce::Identifier manufacturer { "manufacturer" };
    const juce::Identifier priceInUSCents { "priceInUSCents" };
    const juce::Identifier localizedDisplayPrice { "localizedDisplayPrice" };
    const juce::Identifier ratings { "ratings" };
    const juce::Identifier num_reviews { "num_reviews" };
    const juce::Identifier bOwnedByUser { "bOwnedByUser" };
    const juce::Identifier bIsUnderDevelopment { "bIsUnderDevelopment" };
    const juce::Identifier bIsInBeta { "bIsInBeta" };
    const juce::Identifier bNeedsApproval { "bNeedsApproval" };
    const juce::Identifier revisionNumber { "revisionNumber" };
    const juce::Identifier compatibleBuild { "compatibleBuild" };
    const juce::Identifier buildSha256 { "buildSha256" };
    const juce::Identifier revisionNumberOnServer { "revisionNumberOnServer" };
    const juce::Identifier localProduct { "localProduct" };
    const juce::Identifier not_sold_individually { "not_sold_individually" };
    const juce::Identifier category { "category" };
    const juce::Identifier serverCategory { "serverCategory" };
    const juce::Identifier modulePackageName { "modulePackageName" };
    const juce::Identifier fullyQualifiedPackage { "fullyQualifiedPackage" };
    const juce::Identifier url { "url" };
    const juce::Identifier help_url { "help_url" };
    const juce::Identifier filePath { "filePath" };
    const juce::Identifier relatedProducts { "relatedProducts" };
    const juce::Identifier keywords { "keywords" };
    const juce::Identifier imageID { "imageID" };
    const juce::Identifier sounds { "sounds" };
    const juce::Identifier placeholder_id { "placeholder_id" };
    const juce::Identifier manufacturerID { "manufacturerID" };
    const juce::Identifier isNewProduct { "isNewProduct" };
    const juce::Identifier release_build { "release_build" };
    const juce::Identifier bHideProduct { "bHideProduct" };
    const juce::Identifier downloadURL { "downloadURL" };
    const juce::Identifier downloadDate { "downloadDate" };
    const juce::Identifier is_upgrade { "is_upgrade" };
    const juce::Identifier is_on_sale { "is_on_sale" };
    const juce::Identifier sale_name { "sale_name" };
    const juce::Identifier sale_end_date { "sale_end_date" };
    const juce::Identifier acquiredDate { "acquiredDate" };
}

/** A time as the file keeps it; the zero time, which most items carry, is written once. */
juce::String timeText (juce::Time time)
{
    static const auto zero = juce::Time().toISO8601 (true);
    return time.toMilliseconds() == 0 ? zero : time.toISO8601 (true);
}

bool namesExistingPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).exists();
}

/** Adds the item's maker and category to the catalog's lists, as the file and the store bring them. */
class MakerAndCategoryLists
{
public:
    MakerAndCategoryLists (juce::StringArray& makersToFill, juce::StringArray& categoriesToFill)
        : makers (makersToFill), categories (categoriesToFill),
          knownMakers (makers.begin(), makers.end()), knownCategories (categories.begin(), categories.end())
    {
    }

    void add (const TCatItem& item)
    {
        if (item.manufacturer.isNotEmpty() && knownMakers.insert (item.manufacturer).second)
            makers.add (item.manufacturer);

        // Local products have categories of their own; a bundle's stand-in category is no category.
        if (! item.localProduct && item.category.isNotEmpty() && item.category != "Bundles"
            && knownCategories.insert (item.category).second)
            categories.add (item.category);
    }

private:
    juce::StringArray& makers;
    juce::StringArray& categories;
    std::unordered_set<juce::String> knownMakers, knownCategories;
};
} // namespace

//==============================================================================
juce::ValueTree Catalog::itemToTree (const TCatItem& item, int index)
{
    juce::ValueTree child ("i" + juce::String (index));

    const auto set = [&child] (const juce::Identifier& name, const juce::var& value) { child.setProperty (name, value, nullptr); };

    set (fileKeys::productID, item.productID);
    set (fileKeys::name, item.name);
    set (fileKeys::productType, item.productType);
    set (fileKeys::description, item.description);
    set (fileKeys::marketing_price, item.marketing_price);
    set (fileKeys::base_price, item.base_price);
    set (fileKeys::manufacturer, item.manufacturer);
    set (fileKeys::priceInUSCents, item.priceInUSCents);
    set (fileKeys::localizedDisplayPrice, item.localizedDisplayPrice);
    set (fileKeys::ratings, (double) item.ratings);
    set (fileKeys::num_reviews, item.num_reviews);
    set (fileKeys::bOwnedByUser, item.bOwnedByUser);
    set (fileKeys::bIsUnderDevelopment, item.bIsUnderDevelopment);
    set (fileKeys::bIsInBeta, item.bIsInBeta);
    set (fileKeys::bNeedsApproval, item.bNeedsApproval);
    set (fileKeys::revisionNumber, item.revisionNumber);
    set (fileKeys::compatibleBuild, item.compatibleBuild);
    set (fileKeys::revisionNumberOnServer, item.revisionNumberOnServer);
    set (fileKeys::localProduct, item.localProduct);
    set (fileKeys::not_sold_individually, item.not_sold_individually);
    set (fileKeys::category, item.category);
    set (fileKeys::serverCategory, item.serverCategory);
    set (fileKeys::modulePackageName, item.modulePackageName);
    set (fileKeys::fullyQualifiedPackage, item.fullyQualifiedPackage);
    set (fileKeys::url, item.url);
    set (fileKeys::help_url, item.help_url);
    set (fileKeys::filePath, item.filePath);
    set (fileKeys::relatedProducts, joinList (item.relatedProducts));
    set (fileKeys::keywords, joinList (item.keywords));
    set (fileKeys::imageID, item.imageID);
    set (fileKeys::sounds, joinList (item.sounds));
    set (fileKeys::placeholder_id, item.placeholder_id);
    set (fileKeys::manufacturerID, item.manufacturerID);
    set (fileKeys::isNewProduct, item.isNewProduct);
    set (fileKeys::release_build, item.release_build);
    set (fileKeys::bHideProduct, item.bHideProduct);
    set (fileKeys::downloadURL, item.downloadURL);
    set (fileKeys::downloadDate, timeText (item.downloadDate));
    set (fileKeys::is_upgrade, item.is_upgrade);
    set (fileKeys::is_on_sale, item.is_on_sale);
    set (fileKeys::sale_name, item.sale_name);
    set (fileKeys::sale_end_date, timeText (item.sale_end_date));

    if (item.bOwnedByUser)
        set (fileKeys::acquiredDate, timeText (item.acquiredDate));

    // Only products whose build the store vouched for carry it.
    if (item.buildSha256.isNotEmpty())
        set (fileKeys::buildSha256, item.buildSha256);

    return child;
}

TCatItem Catalog::itemFromTree (const juce::ValueTree& child)
{
    TCatItem item;

    const auto text = [&child] (const char* name) { return child[name].toString(); };
    const auto flag = [&child] (const char* name) { return (bool) child[name]; };
    const auto number = [&child] (const char* name) { return Catalog::IntFromVar (child[name]); };

    item.productID = text ("productID");
    item.name = text ("name");
    item.productType = text ("productType");
    item.description = text ("description");
    item.manufacturer = text ("manufacturer");
    item.manufacturerID = number ("manufacturerID");
    item.url = text ("url");
    item.help_url = text ("help_url");
    item.priceInUSCents = number ("priceInUSCents");
    item.localizedDisplayPrice = text ("localizedDisplayPrice");
    item.marketing_price = text ("marketing_price");
    item.base_price = text ("base_price");
    item.ratings = Catalog::RatingFromVar (child["ratings"]);
    item.num_reviews = number ("num_reviews");
    item.imageID = text ("imageID");
    item.placeholder_id = text ("placeholder_id");
    item.sounds = splitList (text ("sounds"));
    item.keywords = splitList (text ("keywords"));
    item.bOwnedByUser = flag ("bOwnedByUser");
    item.bIsUnderDevelopment = flag ("bIsUnderDevelopment");
    item.bIsInBeta = flag ("bIsInBeta");
    item.bNeedsApproval = flag ("bNeedsApproval");
    item.bHideProduct = flag ("bHideProduct");
    item.not_sold_individually = flag ("not_sold_individually");
    item.revisionNumber = number ("revisionNumber");
    item.revisionNumberOnServer = number ("revisionNumberOnServer");
    item.compatibleBuild = number ("compatibleBuild");
    item.buildSha256 = Catalog::IsSha256Text (text ("buildSha256")) ? text ("buildSha256").toLowerCase() : juce::String();
    item.isNewProduct = flag ("isNewProduct");

    if (child.hasProperty ("acquiredDate"))
        item.acquiredDate = timeFrom (child["acquiredDate"]);

    item.downloadDate = timeFrom (child["downloadDate"]);
    item.release_build = text ("release_build");
    item.bIsFavorite = flag ("bIsFavorite");
    item.metaTags = text ("metaTags");
    item.customCategory = text ("customCategory");
    item.serverCategory = text ("serverCategory");
    item.localProduct = flag ("localProduct");
    item.category = text ("category");
    item.modulePackageName = text ("modulePackageName");
    item.fullyQualifiedPackage = text ("fullyQualifiedPackage");
    item.filePath = text ("filePath");
    item.relatedProducts = splitList (text ("relatedProducts"));
    item.downloadURL = text ("downloadURL");
    item.is_on_sale = flag ("is_on_sale");
    item.sale_name = text ("sale_name");
    item.sale_end_date = timeFrom (child["sale_end_date"]);
    item.is_upgrade = flag ("is_upgrade");
    return item;
}

//==============================================================================
bool Catalog::WriteCatalog()
{
    const auto modes = currentStoreModes();
    const juce::ScopedLock sl (lock);

    juce::ValueTree root ("catalog");
    root.setProperty ("catalog_update_date", catalogUpdateDate, nullptr);
    root.setProperty ("catalog_email", catalogEmail, nullptr);
    juce::ValueTree data ("data");
    root.appendChild (data, nullptr);

    for (int i = 0; i < items.size(); ++i)
        data.appendChild (itemToTree (items.getReference (i), i), nullptr);

    const juce::File file (GetProductCatalogCacheFile (modes.writeSharedLogin));

    if (! file.getParentDirectory().createDirectory())
        return false;

    juce::MemoryOutputStream bytes;
    root.writeToStream (bytes);
    return writeFileAtomically (file, bytes.getData(), bytes.getDataSize());
}

void Catalog::ReadCatalog()
{
    juce::Logger::writeToLog ("Catalog::ReadCatalog() - Enter ");

    const auto modes = currentStoreModes();
    const juce::ScopedLock sl (lock);
    Clear();

    const juce::File userFile (GetProductCatalogCacheFile (modes.writeSharedLogin));
    bool mergeMachineModules = modes.sharedInstall;

    if (mergeMachineModules && ! userFile.existsAsFile())
    {
        seedFromMachineCatalog (userFile);
        mergeMachineModules = false;
    }

    if (loadCatalogFile (userFile))
    {
        if (mergeMachineModules)
            MergeCatalogModules (juce::File (GetProductCatalogCacheFile (true)));

        // The catalog file keeps none of the user's marks: they come from the user's own files.
        LoadFavorites();
        LoadCustomTagsCategories();
        sendActionMessage (PARTIAL_CATALOG_READY);
    }

    categories.sortNatural();
    juce::Logger::writeToLog ("Catalog::ReadCatalog() - Exit ");
}

void Catalog::seedFromMachineCatalog (const juce::File& userFile)
{
    const juce::File machineFile (GetProductCatalogCacheFile (true));

    if (! machineFile.existsAsFile())
    {
        juce::Logger::writeToLog ("Catalog::ReadCatalog() -> in machine level mode, but no catalog exists!!!");
        return;
    }

    juce::Logger::writeToLog ("Catalog::ReadCatalog() -> in machine level mode, Copying catalog to user area");
    userFile.getParentDirectory().createDirectory();

    if (! machineFile.copyFileTo (userFile))
        juce::Logger::writeToLog ("Catalog::ReadCatalog() -> in machine level mode, Failed to copy machine catalog '"
                                  + machineFile.getFullPathName() + "' to user catalog -> '" + userFile.getFullPathName());
}

bool Catalog::loadCatalogFile (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    const auto root = CheckedTreeReader::read (in, catalogFileLimits);

    const auto refuse = [&file]
    {
        juce::Logger::writeToLog ("Catalog::ReadCatalog() -> '" + file.getFullPathName()
                                  + "' is not a readable catalog; nothing was loaded from it");
        return false;
    };

    if (! root.isValid())
        return refuse();

    catalogUpdateDate = root["catalog_update_date"].toString();
    catalogEmail = root["catalog_email"].toString();

    const auto data = root.getChildWithName ("data");

    if (! data.isValid())
        return refuse();

    addItemsFromTree (data);
    return true;
}

void Catalog::addItemsFromTree (const juce::ValueTree& data)
{
    juce::Array<TCatItem> read;
    read.ensureStorageAllocated (data.getNumChildren());
    MakerAndCategoryLists lists (manufacturers, categories);

    for (const auto& child : data)
    {
        auto item = itemFromTree (child);

        if (item.filePath.isNotEmpty() && ! namesExistingPath (item.filePath))
            item.filePath = {};

        lists.add (item);
        read.add (std::move (item));
    }

    // The sorted insertion runs on positions with their parsed keys: whole items would each move
    // every later one, which a file in reverse order would make quadratic in item copies.
    juce::Array<juce::int64> keys;
    keys.ensureStorageAllocated (read.size());

    for (const auto& item : read)
        keys.add (item.productID.getLargeIntValue());

    struct ByKeyOfPosition
    {
        const juce::Array<juce::int64>& keys;

        int compareElements (int first, int second) const
        {
            const auto a = keys.getUnchecked (first), b = keys.getUnchecked (second);
            return a < b ? -1 : (a > b ? 1 : 0);
        }
    };

    ByKeyOfPosition byKey { keys };
    juce::Array<int> order;
    order.ensureStorageAllocated (read.size());

    for (int i = 0; i < read.size(); ++i)
        order.addSorted (byKey, i);

    jassert (items.isEmpty());
    items.ensureStorageAllocated (read.size());

    for (auto i : order)
        items.add (std::move (read.getReference (i)));
}

void Catalog::MergeCatalogModules (const juce::File& machineCatalog)
{
    const auto path = machineCatalog.getFullPathName();
    juce::Logger::writeToLog ("Catalog::MergeCatalogModules(" + path + ") - enter");

    juce::FileInputStream in (machineCatalog);
    const auto data = in.openedOk() ? CheckedTreeReader::read (in, catalogFileLimits).getChildWithName ("data")
                                    : juce::ValueTree();

    if (data.isValid())
    {
        std::unordered_set<juce::String> machineIds;
        MakerAndCategoryLists lists (manufacturers, categories);

        for (const auto& child : data)
        {
            if (child["productType"].toString() != "modules")
                continue;

            auto machineItem = itemFromTree (child);
            machineIds.insert (machineItem.productID);

            TCatItem userItem;
            const auto index = GetItemByID (machineItem.productID, userItem);

            if (index >= 0)
            {
                machineItem.bIsFavorite = userItem.bIsFavorite;
                machineItem.customCategory = userItem.customCategory;
                machineItem.category = userItem.category;
                machineItem.metaTags = userItem.metaTags;
                items.set (index, machineItem);
            }
            else
            {
                lists.add (machineItem);
                InsertItem (machineItem);
                juce::Logger::writeToLog ("Adding '" + machineItem.name + "' to user database");
            }
        }

        juce::Logger::writeToLog ("Scanning current database to remove items no longer in it.");

        for (int i = items.size(); --i >= 0;)
        {
            const auto& item = items.getReference (i);

            if (item.productType == "modules" && machineIds.count (item.productID) == 0)
            {
                juce::Logger::writeToLog ("Machine level catalog no longer contains product: " + item.name + " so we are removing it.");
                items.remove (i);
            }
        }

        juce::Logger::writeToLog ("Finished Scanning current database to remove items no longer in it.");
    }

    juce::Logger::writeToLog ("Catalog::MergeCatalogModules(" + path + ") - exit");
}

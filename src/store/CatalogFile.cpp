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

    const auto set = [&child] (const char* name, const juce::var& value) { child.setProperty (name, value, nullptr); };

    set ("productID", item.productID);
    set ("name", item.name);
    set ("productType", item.productType);
    set ("description", item.description);
    set ("marketing_price", item.marketing_price);
    set ("base_price", item.base_price);
    set ("manufacturer", item.manufacturer);
    set ("priceInUSCents", item.priceInUSCents);
    set ("localizedDisplayPrice", item.localizedDisplayPrice);
    set ("ratings", (double) item.ratings);
    set ("num_reviews", item.num_reviews);
    set ("bOwnedByUser", item.bOwnedByUser);
    set ("bIsUnderDevelopment", item.bIsUnderDevelopment);
    set ("bIsInBeta", item.bIsInBeta);
    set ("bNeedsApproval", item.bNeedsApproval);
    set ("revisionNumber", item.revisionNumber);
    set ("compatibleBuild", item.compatibleBuild);
    set ("revisionNumberOnServer", item.revisionNumberOnServer);
    set ("localProduct", item.localProduct);
    set ("not_sold_individually", item.not_sold_individually);
    set ("category", item.category);
    set ("serverCategory", item.serverCategory);
    set ("modulePackageName", item.modulePackageName);
    set ("fullyQualifiedPackage", item.fullyQualifiedPackage);
    set ("url", item.url);
    set ("help_url", item.help_url);
    set ("filePath", item.filePath);
    set ("relatedProducts", joinList (item.relatedProducts));
    set ("keywords", joinList (item.keywords));
    set ("imageID", item.imageID);
    set ("sounds", joinList (item.sounds));
    set ("placeholder_id", item.placeholder_id);
    set ("manufacturerID", item.manufacturerID);
    set ("isNewProduct", item.isNewProduct);
    set ("release_build", item.release_build);
    set ("bHideProduct", item.bHideProduct);
    set ("downloadURL", item.downloadURL);
    set ("downloadDate", item.downloadDate.toISO8601 (true));
    set ("is_upgrade", item.is_upgrade);
    set ("is_on_sale", item.is_on_sale);
    set ("sale_name", item.sale_name);
    set ("sale_end_date", item.sale_end_date.toISO8601 (true));

    if (item.bOwnedByUser)
        set ("acquiredDate", item.acquiredDate.toISO8601 (true));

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

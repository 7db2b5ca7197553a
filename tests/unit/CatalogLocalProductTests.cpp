/*
 * Exercises a Catalog directly, with no scan and no message pump: items are inserted, found and
 * removed in memory, folder paths are compared with the user's application data directory, and the
 * cache file is written and read back as a ValueTree. Each test gets a new Catalog from the
 * fixture, on top of the folders TempFoldersTest supplies. The cache test depends on its order of
 * steps: a good write first, then a copy of its bytes, then a write that has to fail.
 */
#include "store/Catalog.h"
#include "store/TCatItem.h"
#include "support/ScopedFullDisk.h"
#include "support/TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the rack needs of the catalog for local products: look-ups, order, folders and the cache file.

namespace
{
class CatalogLocalProducts : public TempFoldersTest
{
protected:
    static TCatItem item (const juce::String& id, const juce::String& path = {})
    {
        TCatItem i;
        i.productID = id;
        i.name = "item " + id;
        i.filePath = path;
        return i;
    }

    // Declared before the catalog, so JUCE is running when the catalog is built and still running
    // when it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    Catalog catalog;
};

TEST_F (CatalogLocalProducts, ItemsGoInNumericIDOrderAndAreFoundByPathAndRemoved)
{
    // The id "3" comes twice on purpose: an insertion keeps duplicates and replaces nothing.
    for (auto id : { "20", "3", "100", "3" })
        catalog.InsertItem (item (id, "/tmp/" + juce::String (id) + ".cabinet"));

    juce::StringArray ids;

    for (auto& i : catalog.items)
        ids.add (i.productID);

    EXPECT_EQ (ids, juce::StringArray ({ "3", "3", "20", "100" })) << "numeric, not text order";

    TCatItem found;
    // The result is the index in the sorted list: after 3 and 3, the item 20 stands at index 2.
    EXPECT_EQ (catalog.GetItemByFilePath ("/tmp/20.cabinet", found), 2);
    EXPECT_EQ (found.productID, "20");
    EXPECT_EQ (catalog.GetItemByFilePath ("/tmp/none.cabinet", found), -1);

    EXPECT_TRUE (catalog.RemoveItem ("20", false));
    EXPECT_FALSE (catalog.RemoveItem ("20", false));
    EXPECT_EQ (catalog.items.size(), 3);

    catalog.AddCategory ("Utility");
    catalog.AddCategory ("Utility");
    EXPECT_EQ (catalog.categories, juce::StringArray ({ "Utility" }));
}

TEST_F (CatalogLocalProducts, FoldersLieInTheUsersApplicationData)
{
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName() + "/Zephrin/";
    EXPECT_EQ (catalog.GetLocalProductFolder ("cabinets", false), base + "cabinets/");
    EXPECT_EQ (catalog.GetImageFolder().getFullPathName(), base + "Cache/Images");
    EXPECT_EQ (catalog.GetProductCatalogCacheFile (false), base + "Cache/ZephrinCatalog.db");
    EXPECT_TRUE (catalog.GetLocalProductFolder ("cabinets", false).startsWith (home().getFullPathName()));
}

TEST_F (CatalogLocalProducts, TheCacheFileIsReplacedWholeOrNotAtAll)
{
    catalog.InsertItem (item ("7", "/tmp/seven.cabinet"));
    ASSERT_TRUE (catalog.WriteCatalog());

    const juce::File file (catalog.GetProductCatalogCacheFile (false));
    juce::FileInputStream in (file);
    const auto tree = juce::ValueTree::readFromStream (in);
    EXPECT_EQ (tree.getType().toString(), "catalog");
    const auto data = tree.getChildWithName ("data");
    ASSERT_EQ (data.getNumChildren(), 1);
    EXPECT_EQ (data.getChild (0).getType().toString(), "i0");
    EXPECT_EQ (data.getChild (0)["filePath"].toString(), "/tmp/seven.cabinet");

    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    // Ids 100 to 299 make the catalog much larger than the one on disk, so even a partial write
    // would change the bytes compared below.
    for (int i = 0; i < 200; ++i)
        catalog.InsertItem (item (juce::String (100 + i)));

    {
        // The inner block ends the disk's full state before the file is read again.
        const ScopedFullDisk full;
        EXPECT_FALSE (catalog.WriteCatalog());
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before) << "a failed write leaves the old file";
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "no temporary file left";
}
} // namespace

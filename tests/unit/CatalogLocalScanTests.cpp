/*
 * Writes product files into temporary folders, lets Catalog::ScanFolderForLocalProducts find them,
 * and inspects the items and cached pictures that result. The scan reports its end with a
 * CATALOG_LOCAL_UPDATE message, which the LocalUpdates listener counts; scan() pumps the message
 * loop until that count has risen by one. Only then do the tests look at catalog.items, by path or
 * by sorted names, because new products get ids that a test can't predict. Tests that scan again
 * check what is kept, re-read, added or dropped by comparing with copies made earlier.
 */
#include "core/ZephrinConstants.h"
#include "store/Catalog.h"
#include "store/TCatItem.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <unistd.h>

// Saved product files in the user's local product folders are listed as the user's own products
// at start and on Refresh: once with new ids, afterwards by their path, gone when their file is.

namespace
{
// Counts the scan's completion messages and ignores other catalog messages, so the count can serve
// as a signal that one particular scan is over.
struct LocalUpdates : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override
    {
        if (message == CATALOG_LOCAL_UPDATE)
            ++count;
    }

    int count = 0;
};

// Encodes a square of one colour as PNG. The same colour and size give the same bytes within a
// run, so a test can call this again to get the expected content of a cached picture.
juce::MemoryBlock pngOf (juce::Colour colour, int size = 8)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

class CatalogLocalScan : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        catalog.addActionListener (&updates);
    }

    void TearDown() override
    {
        // The listener has to go before the members are destroyed: updates is declared after
        // catalog and so dies first, while the broadcaster keeps a plain pointer to it.
        catalog.removeActionListener (&updates);
        TempFoldersTest::TearDown();
    }

    // Only names the folder; one test relies on its not being created by this call.
    juce::File cabinets()  { return juce::File (catalog.GetLocalProductFolder ("cabinets", false)); }

    /** A product file as the rack saves it. */
    static void writeProduct (const juce::File& file, const juce::String& name, const juce::String& category,
                              const juce::MemoryBlock& image = {}, const juce::String& type = "localProduct")
    {
        juce::ValueTree product (type);
        product.setProperty ("data", juce::MemoryBlock ("cabinet", 7), nullptr);
        product.setProperty ("category", category, nullptr);
        product.setProperty ("name", name, nullptr);
        product.setProperty ("productType", "cabinets", nullptr);

        // Without picture bytes the property is left out altogether, which is how a product
        // without a picture is made.
        if (! image.isEmpty())
            product.setProperty ("image", image, nullptr);

        // Creates the missing parent folders as well, so a caller may pass a nested path such as
        // Live/Deep/Pads.cabinet.
        file.getParentDirectory().createDirectory();
        juce::MemoryOutputStream bytes;
        product.writeToStream (bytes);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));
    }

    /** Scans "cabinets" and waits for its message. */
    void scan()
    {
        // The count is taken before the scan begins, so the message can't slip past unnoticed, and
        // the check works for a second scan of the same test too.
        const auto before = updates.count;
        catalog.ScanFolderForLocalProducts ("cabinets");
        EXPECT_TRUE (pumpMessagesUntil ([&] { return updates.count == before + 1; }));
    }

    // The pointer leads into catalog.items and is good only until that array changes. Copy the
    // item if it is needed after another scan.
    const TCatItem* byPath (const juce::File& file) const
    {
        for (const auto& item : catalog.items)
            if (item.filePath == file.getFullPathName())
                return &item;

        return nullptr;
    }

    // Sorted with regard to letter case, so the comparisons don't depend on where the generated
    // ids place the items in the catalog.
    juce::StringArray names() const
    {
        juce::StringArray list;

        for (const auto& item : catalog.items)
            list.add (item.name);

        list.sort (false);
        return list;
    }

    // The cache names a picture after the item's imageID, not after its productID or the product
    // file.
    juce::File cachedPicture (const TCatItem& item) const
    {
        return Catalog::GetImageCacheFolder().getChildFile (item.imageID + ".png");
    }

    juce::ScopedJuceInitialiser_GUI juce;
    Catalog catalog;
    LocalUpdates updates;
};

TEST_F (CatalogLocalScan, ValidFilesOfTheFolderAndItsSubfoldersBecomeNewLocalProducts)
{
    const auto top = cabinets().getChildFile ("Bass Rig.cabinet");
    const auto nested = cabinets().getChildFile ("Live/Deep/Pads.cabinet");
    writeProduct (top, "Bass Rig", "Bass", pngOf (juce::Colours::red));
    writeProduct (nested, "Pads", "");
    writeProduct (cabinets().getChildFile ("Other.cabinet"), "Other", "Other", {}, "somethingElse");
    cabinets().getChildFile ("notes.txt").replaceWithText ("not a product");

    juce::MemoryOutputStream truncated;
    // A proper product tree that loses its last three bytes on the way to disk: the root type is
    // right, but the data ends too early.
    juce::ValueTree ("localProduct").setProperty ("name", "Cut", nullptr).writeToStream (truncated);
    cabinets().getChildFile ("Cut.cabinet").replaceWithData (truncated.getData(), truncated.getDataSize() - 3);

    // Taken before the scan as the lower bound for acquiredDate; the check further down allows one
    // second of slack.
    const auto started = juce::Time::getCurrentTime();
    scan();

    ASSERT_EQ (names(), juce::StringArray ({ "Bass Rig", "Pads" })) << "anything but a whole product tree is skipped";

    const auto* bass = byPath (top);
    ASSERT_NE (bass, nullptr);
    EXPECT_TRUE (bass->localProduct);
    EXPECT_TRUE (bass->bOwnedByUser);
    EXPECT_TRUE (bass->isNewProduct);
    EXPECT_EQ (bass->productType, "cabinets");
    EXPECT_EQ (bass->category, "Bass");
    // A generated id is 32 lower-case hexadecimal digits, without dashes or braces.
    EXPECT_TRUE (bass->productID.containsOnly ("0123456789abcdef") && bass->productID.length() == 32) << bass->productID;
    EXPECT_TRUE (bass->imageID.containsOnly ("0123456789abcdef") && bass->imageID.length() == 32) << bass->imageID;
    EXPECT_NE (bass->productID, bass->imageID);
    EXPECT_GE (bass->acquiredDate.toMilliseconds(), started.toMilliseconds() - 1000);

    const auto picture = cachedPicture (*bass);
    juce::MemoryBlock stored;
    ASSERT_TRUE (picture.loadFileAsData (stored)) << "the product's picture goes into the picture cache";
    EXPECT_EQ (stored, pngOf (juce::Colours::red));

    const auto* pads = byPath (nested);
    ASSERT_NE (pads, nullptr);
    EXPECT_NE (pads->productID, bass->productID);
    EXPECT_FALSE (cachedPicture (*pads).exists()) << "no picture in the file, none stored";
    // Pads has an empty category and Other was skipped, so neither adds an entry here.
    EXPECT_EQ (catalog.localCategories, juce::StringArray ({ "Bass" }));
    EXPECT_TRUE (catalog.categories.isEmpty()) << "the store's categories are not the user's";
}

TEST_F (CatalogLocalScan, ARescanKeepsIdsAndPicturesAndFollowsTheFiles)
{
    const auto kept = cabinets().getChildFile ("Kept.cabinet");
    const auto gone = cabinets().getChildFile ("Gone.cabinet");
    const auto spoiled = cabinets().getChildFile ("Spoiled.cabinet");
    writeProduct (kept, "Kept", "Keys", pngOf (juce::Colours::red));
    writeProduct (gone, "Gone", "");
    writeProduct (spoiled, "Spoiled", "");
    scan();
    ASSERT_EQ (catalog.items.size(), 3);

    // Copies, not pointers, since the second scan may move or replace the items in the array.
    const auto before = *byPath (kept);
    const auto spoiledBefore = *byPath (spoiled);
    // The text takes the place of the PNG so that storing the picture again would overwrite it and
    // show up in the check after the rescan.
    ASSERT_TRUE (cachedPicture (before).replaceWithText ("the cached picture")) << "a stand-in for a picture the cache holds";

    // Name, category and picture all change while the path stays. The path alone ties the file to
    // its item, so the ids have to survive.
    writeProduct (kept, "Renamed", "Leads", pngOf (juce::Colours::blue));
    ASSERT_TRUE (gone.deleteFile());
    spoiled.replaceWithText ("no longer a product");
    const auto added = cabinets().getChildFile ("Added.cabinet");
    writeProduct (added, "Added", "");
    scan();

    ASSERT_EQ (names(), juce::StringArray ({ "Added", "Renamed", "Spoiled" }));

    const auto* after = byPath (kept);
    ASSERT_NE (after, nullptr);
    EXPECT_EQ (after->productID, before.productID);
    EXPECT_EQ (after->imageID, before.imageID);
    EXPECT_EQ (after->category, "Leads") << "the file's texts are read again";
    EXPECT_EQ (cachedPicture (*after).loadFileAsString(), "the cached picture") << "a cached picture is not stored again";

    const auto* spoiledAfter = byPath (spoiled);
    ASSERT_NE (spoiledAfter, nullptr) << "an item whose file no longer reads stays as it was";
    EXPECT_EQ (spoiledAfter->productID, spoiledBefore.productID);

    EXPECT_NE (byPath (added)->productID, before.productID);
    EXPECT_EQ (byPath (gone), nullptr);
}

TEST_F (CatalogLocalScan, AMissingFolderStillDropsLocalItemsWhoseFilesAreGone)
{
    const auto elsewhere = home().getChildFile ("elsewhere/Saved.cabinet");
    writeProduct (elsewhere, "Saved", "");

    // Puts an item straight into memory without a product file of its own. Its name equals its id,
    // so names() shows directly which of the items remain.
    const auto local = [] (const juce::String& id, const juce::String& path, bool isLocal)
    {
        TCatItem item;
        item.productID = id;
        item.name = id;
        item.filePath = path;
        item.localProduct = isLocal;
        return item;
    };

    // One item for each case: an absolute path to a missing file, an empty path, a relative path,
    // an existing file outside the scanned folder, and a store item whose file is missing. The
    // first three are dropped, the fourth stays because its file exists, and the fifth stays
    // because localProduct is false.
    catalog.InsertItem (local ("a-missing", home().getChildFile ("nowhere.cabinet").getFullPathName(), true));
    catalog.InsertItem (local ("b-empty", {}, true));
    catalog.InsertItem (local ("c-relative", "relative/path.cabinet", true));
    catalog.InsertItem (local ("d-elsewhere", elsewhere.getFullPathName(), true));
    catalog.InsertItem (local ("e-store", home().getChildFile ("nowhere.module").getFullPathName(), false));
    // Guards the premise: the product above was written to another folder, so the scan really
    // meets a missing one.
    ASSERT_FALSE (cabinets().exists());

    scan();

    EXPECT_EQ (names(), juce::StringArray ({ "d-elsewhere", "e-store" })) << "only local items, from any folder";
    EXPECT_FALSE (cabinets().exists()) << "the scan creates nothing";
}

TEST_F (CatalogLocalScan, NoLinkIsFollowed)
{
    const auto real = cabinets().getChildFile ("Real.cabinet");
    const auto outside = home().getChildFile ("outside/Outside.cabinet");
    writeProduct (real, "Real", "");
    writeProduct (outside, "Outside", "");

    // Three links that would each cause trouble if followed: "up" leads to the parent folder,
    // "self" leads back into the scanned folder and so round in a loop, and Link.cabinet names a
    // valid product that only its being a link keeps out.
    ASSERT_EQ (::symlink ("..", cabinets().getChildFile ("up").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (cabinets().getFullPathName().toRawUTF8(), cabinets().getChildFile ("self").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), cabinets().getChildFile ("Link.cabinet").getFullPathName().toRawUTF8()), 0);

    // The second scan would show an item listed twice, or one that a link brought in late.
    scan();
    scan();

    EXPECT_EQ (names(), juce::StringArray ({ "Real" }));
}

TEST_F (CatalogLocalScan, HostileFilesAreSkippedOrKeptOutOfTheCache)
{
    const auto big = cabinets().getChildFile ("Big.cabinet");
    ASSERT_TRUE (cabinets().createDirectory());
    ASSERT_TRUE (big.create());
    // The cast makes the whole multiplication run in off_t. Setting the length this way writes no
    // data, so the test needs hardly any disk space.
    ASSERT_EQ (::truncate (big.getFullPathName().toRawUTF8(), (off_t) 1024 * 1024 * 1024), 0) << "a sparse file of 1 GB";

    // A PNG whose header states 100,000 by 100,000 pixels.
    auto vast = pngOf (juce::Colours::green);
    auto* header = static_cast<juce::uint8*> (vast.getData());

    // Width and height start at bytes 16 and 20 of a PNG, after the 8-byte signature and the
    // 4-byte length and type of the first chunk. Both are big-endian: 00 01 86 a0 is 100,000. At
    // four bytes a pixel, the decoded picture would take 40 GB.
    for (int offset : { 16, 20 })
    {
        header[offset] = 0;
        header[offset + 1] = 0x01;
        header[offset + 2] = 0x86;
        header[offset + 3] = 0xa0;
    }

    const auto huge = cabinets().getChildFile ("Vast.cabinet");
    writeProduct (huge, "Vast", "", vast);

    scan();

    // The two limits act separately: too large a file keeps the product out of the list, while too
    // large a picture costs the product only its cached picture.
    EXPECT_EQ (names(), juce::StringArray ({ "Vast" })) << "a file beyond any saved product is not read";
    ASSERT_NE (byPath (huge), nullptr);
    EXPECT_FALSE (cachedPicture (*byPath (huge)).exists()) << "a picture of that size is not cached";
}
} // namespace

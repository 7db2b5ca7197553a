/*
 * Runs Catalog::BumpProduct on a store prepared for each case and compares two queues afterwards:
 * the images asked for and the downloads waiting. The catalog holds one product, "42", whose
 * pictures may already lie in the image cache as files. The image queue is held and the download
 * pool gets no slots before the call, so both queues keep what the bump put there until the test
 * reads them.
 */
#include "store/Catalog.h"
#include "store/TCatItem.h"
#include "store/ZephrinWeb.h"
#include "support/CaseName.h"
#include "support/TestFolders.h"
#include "support/ZephrinWebTestAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A product the user opens or uses jumps the queue: its missing pictures are asked for, and an
// owned product that needs its file has its download queued, or put first when it waits already.

namespace
{
// bumped is the id handed to BumpProduct, which need not be in the catalog. The last two fields
// are the expected queues, in order.
struct BumpCase
{
    const char* name;
    const char* bumped;
    bool local;
    bool owned;
    bool waiting;          // its download waits in the pool
    bool pictureCached;
    bool placeholderCached;
    juce::StringArray requested;
    juce::StringArray pool;
};

// Lets gtest print a case as its description, from which CaseName then makes the test's name.
void PrintTo (const BumpCase& c, std::ostream* os)  { *os << c.name; }

class CatalogBumpProduct : public TempFoldersTest, public ::testing::WithParamInterface<BumpCase>
{
protected:
    void TearDown() override
    {
        // The store goes before the base class removes the temporary folders it works in.
        ZephrinWeb::deleteInstance();
        TempFoldersTest::TearDown();
    }

    // Puts a tiny valid PNG where the catalog looks for a cached image, under the name made from
    // the image id. The folder is created first because the output stream does not do so, and the
    // stream closes the file when the function ends.
    static void cache (const juce::String& imageId)
    {
        const auto file = Catalog::GetImageCacheFolder().getChildFile (imageId + ".png");
        file.getParentDirectory().createDirectory();
        juce::Image picture (juce::Image::ARGB, 4, 4, true);
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_P (CatalogBumpProduct, AsksForMissingPicturesAndPutsAnOwnedWaitingDownloadFirst)
{
    const auto c = GetParam();
    auto* web = ZephrinWeb::getInstance();
    // Held before the product is added, so no image id can leave the queue before it is compared.
    ZephrinWebTestAccess::holdImageQueue (*web);

    TCatItem product;
    product.productID = "42";
    product.name = "Forty-two";
    product.productType = "modules";
    product.imageID = "img42";
    product.placeholder_id = "ph42";
    product.localProduct = c.local;
    product.bOwnedByUser = c.owned;
    product.compatibleBuild = 3;
    web->catalog->items.add (product);

    if (c.pictureCached)
        cache ("img42");

    if (c.placeholderCached)
        cache ("ph42");

    {
        // No slot: what is queued stays in the waiting list, where the test reads it.
        const juce::ScopedLock sl (*web);
        web->downloadPool.SetMaxDownloads (0);

        // "42" waits in the middle, so moving to the front, moving to the end and staying put all
        // give different lists. The lock is the store's own, which guards the pool against its
        // thread.
        for (auto id : c.waiting ? juce::StringArray ({ "7", "42", "9" }) : juce::StringArray ({ "7", "9" }))
        {
            TCatItem waiting;
            waiting.productID = id;
            web->downloadPool.waiting.add (waiting);
        }
    }

    web->catalog->BumpProduct (c.bumped);

    juce::StringArray pool;

    {
        // The ids are copied out under the lock and compared after it is released.
        const juce::ScopedLock sl (*web);

        for (auto& item : web->downloadPool.waiting)
            pool.add (item.productID);
    }

    EXPECT_EQ (ZephrinWebTestAccess::queuedImages (*web), c.requested);
    EXPECT_EQ (pool, c.pool);
}

// Ownership affects only the download: a product not owned still has its pictures asked for, the
// picture ahead of the placeholder. An owned one that waits already turns 7, 42, 9 into 42, 7, 9;
// one that does not wait is added behind, giving 7, 9, 42.
INSTANTIATE_TEST_SUITE_P (Cases, CatalogBumpProduct, ::testing::Values (
    BumpCase { "an unknown product changes nothing", "99", false, true, true, false, false, {}, { "7", "42", "9" } },
    BumpCase { "a local product changes nothing", "42", true, true, true, false, false, {}, { "7", "42", "9" } },
    BumpCase { "an owned waiting product without pictures", "42", false, true, true, false, false, { "img42", "ph42" }, { "42", "7", "9" } },
    BumpCase { "a cached picture is not asked for again", "42", false, true, true, true, false, { "ph42" }, { "42", "7", "9" } },
    BumpCase { "both pictures cached", "42", false, true, true, true, true, {}, { "42", "7", "9" } },
    BumpCase { "a product not owned keeps its place", "42", false, false, true, false, false, { "img42", "ph42" }, { "7", "42", "9" } },
    BumpCase { "an owned product that waits for nothing is queued last", "42", false, true, false, false, true, { "img42" }, { "7", "9", "42" } },
    BumpCase { "a product not owned is never queued", "42", false, false, false, false, false, { "img42", "ph42" }, { "7", "9" } }), CaseName());
} // namespace

/*
 * Checks a catalog item as a value on its own, then how a catalog tells items apart. The first
 * tests work on bare items: fresh, copied and moved from. The identity tests insert items into a
 * Catalog and look at lookups and order, where the product id counts as text and not as a number.
 */
#include "store/Catalog.h"
#include "store/TCatItem.h"
#include "support/TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A catalog item is a plain value: its defaults, its copies and its identity.

namespace
{
TEST (CatItem, ADefaultItemRatesFiveAndHoldsNothingElse)
{
    const TCatItem item;
    EXPECT_EQ (item.ratings, 5.0f);

    // The members are listed by hand here and below, so a new one is checked only once it is added
    // to its list.
    for (int number : { item.manufacturerID, item.priceInUSCents, item.num_reviews, item.revisionNumber,
                        item.revisionNumberOnServer, item.compatibleBuild })
        EXPECT_EQ (number, 0);

    for (bool flag : { item.bOwnedByUser, item.bIsUnderDevelopment, item.bIsInBeta, item.bNeedsApproval, item.bHideProduct,
                       item.not_sold_individually, item.isNewProduct, item.bIsFavorite, item.localProduct, item.is_on_sale,
                       item.is_upgrade })
        EXPECT_FALSE (flag);

    // A default juce::Time is the epoch, 0 milliseconds, which here stands for no date.
    for (auto time : { item.acquiredDate, item.downloadDate, item.sale_end_date })
        EXPECT_EQ (time.toMilliseconds(), 0);

    EXPECT_TRUE (item.productID.isEmpty() && item.filePath.isEmpty() && item.editURL.isEmpty());
    EXPECT_TRUE (item.sounds.isEmpty() && item.keywords.isEmpty() && item.relatedProducts.isEmpty());
}

TEST (CatItem, ChangingACopyLeavesTheOriginalAsItWas)
{
    TCatItem original;
    original.name = "Original";
    original.keywords = { "a" };
    original.sounds = { "s" };
    original.relatedProducts = { "1" };

    // The three lists are changed in different ways, by growing, clearing and replacing an
    // element, so storage shared with the original would show in any of them.
    auto copy = original;
    copy.name = "Copy";
    copy.keywords.add ("b");
    copy.sounds.clear();
    copy.relatedProducts.set (0, "2");

    EXPECT_EQ (original.name, "Original");
    EXPECT_EQ (original.keywords, juce::StringArray ({ "a" }));
    EXPECT_EQ (original.sounds, juce::StringArray ({ "s" }));
    EXPECT_EQ (original.relatedProducts, juce::StringArray ({ "1" }));
}

TEST (CatItem, AMovedFromItemHasEmptyTextsAndListsAndKeepsItsNumbers)
{
    TCatItem source;
    source.productID = "12";
    source.keywords = { "a" };
    source.relatedProducts = { "3" };
    source.revisionNumber = 4;
    source.ratings = 2.5f;

    // The source is read after the move on purpose. JUCE's strings and arrays hand over their
    // contents and are left empty, while moving a plain number merely copies it.
    const auto target = std::move (source);
    EXPECT_EQ (target.productID, "12");
    EXPECT_TRUE (source.productID.isEmpty());
    EXPECT_TRUE (source.keywords.isEmpty());
    EXPECT_TRUE (source.relatedProducts.isEmpty());
    EXPECT_EQ (source.revisionNumber, 4);
    EXPECT_EQ (source.ratings, 2.5f);
}

class CatItemIdentity : public TempFoldersTest
{
protected:
    static TCatItem withId (const juce::String& id)
    {
        TCatItem item;
        item.productID = id;
        return item;
    }

    // Declared before the catalog, so JUCE is running when the catalog is built and until after it
    // is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    Catalog catalog;
};

TEST_F (CatItemIdentity, IdsOfEqualValueAreDifferentProducts)
{
    // Both ids are 12 when read as numbers; a lookup or insertion comparing them that way would
    // merge the two.
    catalog.InsertItem (withId ("12"));
    catalog.InsertItem (withId ("012"));

    TCatItem found;
    EXPECT_GE (catalog.GetItemByID ("12", found), 0);
    EXPECT_EQ (found.productID, "12");
    EXPECT_GE (catalog.GetItemByID ("012", found), 0);
    EXPECT_EQ (found.productID, "012");
    EXPECT_EQ (catalog.items.size(), 2);
}

TEST_F (CatItemIdentity, ALocalProductWithALetteredIdSortsBeforeStoreProducts)
{
    catalog.InsertItem (withId ("5"));
    catalog.InsertItem (withId ("1"));
    // Inserted last but expected first. "1" was also inserted after "5" and is expected ahead of
    // it, so the position follows from the id and not from the order of insertion.
    catalog.InsertItem (withId ("c0ffee00-0000-4000-8000-000000000000"));

    EXPECT_EQ (catalog.items.getReference (0).productID, "c0ffee00-0000-4000-8000-000000000000");
    EXPECT_EQ (catalog.items.getReference (1).productID, "1");
}
} // namespace

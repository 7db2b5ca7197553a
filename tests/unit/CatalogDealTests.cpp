/*
 * Builds small catalogs by hand and checks three kinds of answer: what a bundle contains, which
 * bundles offer a product, and the best deal for a set of products. Containment and offers are
 * followed through nested bundles, down and up, and have to end on rings. The deal search is
 * checked against a table, against a brute-force search written here that goes through the same
 * catalog queries, and at its limits on candidates and prices. The fixture keeps one Catalog per
 * test; table tests reset its items between cases.
 */
#include "store/Catalog.h"
#include "store/PackageDealSortByPriceAndNumProds.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <random>

// The catalog answers which bundles offer a product, what a product requires or a bundle holds,
// and the cheapest purchasable way to get a set of products, also from store data whose bundles
// hold each other or nest a thousand deep.

namespace
{
// The default price of 1000 makes two products cost 2000 singly, the sum that most deals below are
// measured against.
TCatItem product (const juce::String& id, int price = 1000, juce::StringArray related = {}, const juce::String& type = "modules")
{
    TCatItem item;
    item.productID = id;
    item.name = "item " + id;
    item.productType = type;
    item.priceInUSCents = price;
    item.relatedProducts = related;
    return item;
}

// Only the type sets a bundle apart. For a bundle the related ids are its contents, for other
// products they are what the product requires.
TCatItem bundle (const juce::String& id, int price, juce::StringArray related)
{
    return product (id, price, related, "bundles");
}

juce::StringArray idsOf (const juce::Array<TCatItem>& list)
{
    juce::StringArray ids;

    for (auto& item : list)
        ids.add (item.productID);

    return ids;
}

/** The deal search as the store's rules put it: every subset of the candidates built as a deal,
    a stable sort, the first purchasable deal; kept only when it holds bundles and costs less than
    buying singly (or buying singly is impossible). */
bool referenceDeal (Catalog& catalog, juce::Array<TCatItem> wanted, TPackageDeal& out)
{
    // Candidates are collected in the order of the wanted products and of their offers, each
    // bundle once. That order decides which bit each gets below and so which deal wins a tie.
    juce::Array<TCatItem> candidates;

    for (auto& w : wanted)
    {
        // What the user owns brings in no bundles and, further down, adds nothing to a deal's
        // price.
        if (w.bOwnedByUser)
            continue;

        juce::Array<TCatItem> offers;
        catalog.GetBundlesContainingProduct (w.productID, offers, true);

        for (auto& b : offers)
            if (! idsOf (candidates).contains (b.productID))
                candidates.add (b);
    }

    if (candidates.isEmpty())
        return false;

    juce::Array<TPackageDeal> deals;

    // Bit j of the mask picks candidate j. Two candidates give masks 0 to 3: none, the first, the
    // second, both. The number of deals doubles with each candidate, so this suits only small
    // catalogs.
    for (int mask = 0; mask < (1 << candidates.size()); ++mask)
    {
        TPackageDeal deal;

        for (int j = 0; j < candidates.size(); ++j)
            if ((mask & (1 << j)) != 0)
                deal.bundles.add (candidates[j]);

        for (auto& w : wanted)
        {
            if (w.bOwnedByUser)
                continue;

            // A product is covered when one of the chosen bundles holds it, directly or through a
            // nested bundle. Whatever is not covered must be bought singly, and a single item not
            // sold that way spoils the whole deal.
            bool covered = false;

            for (auto& b : deal.bundles)
                covered = covered || catalog.BundleContainsProduct (b, w.productID, false);

            if (! covered)
            {
                deal.items.add (w);
                deal.bNotPurchasable = deal.bNotPurchasable || w.not_sold_individually;
            }
        }

        for (auto& b : deal.bundles)
        {
            deal.priceInUSCents += b.priceInUSCents;
            // Counts the ids a bundle lists, wanted or not. A nested bundle counts as one, and a
            // product listed by two chosen bundles counts twice.
            deal.numProds += b.relatedProducts.size();
        }

        for (auto& i : deal.items)
        {
            deal.priceInUSCents += i.priceInUSCents;
            deal.numProds += 1;
        }

        deals.add (deal);
    }

    // Mask 0 holds no bundle: every wanted product bought on its own.
    const auto singly = deals.getFirst();
    // Sorting moves deal 0 away from the front, which is why it was copied above.
    PackageDealSortByPriceAndNumProds order;
    // The second argument keeps equal deals in their order, so of two with the same price and
    // count the one with the lower mask wins.
    deals.sort (order, true);

    // The first purchasable deal settles the answer either way: the list is sorted by price, so if
    // this one does not beat buying singly, no later one can.
    for (auto& deal : deals)
    {
        if (! deal.bNotPurchasable)
        {
            // Only bundles that make it strictly cheaper, or that are the only way, are a deal.
            if (deal.bundles.isEmpty() || (! singly.bNotPurchasable && deal.priceInUSCents >= singly.priceInUSCents))
                return false;

            out = deal;
            return true;
        }
    }

    return false;
}
}

class CatalogDeals : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        juce::MessageManager::getInstance();
        // Made here and not as a plain member, so that the temporary folders and the message
        // manager are in place first; TearDown drops it before the folders go.
        catalog = std::make_unique<Catalog>();
    }

    void TearDown() override
    {
        catalog.reset();
        TempFoldersTest::TearDown();
    }

    void add (const TCatItem& item)  { catalog->InsertItem (item); }

    // A missing id fails the test but does not stop it; the caller then gets a default item.
    TCatItem get (const juce::String& id)
    {
        TCatItem item;
        EXPECT_GE (catalog->GetItemByID (id, item), 0) << id;
        return item;
    }

    std::unique_ptr<Catalog> catalog;
};

//==============================================================================
TEST_F (CatalogDeals, BundlesContainProductsAtAnyDepthAndRingsEnd)
{
    // Without a note of the bundles already visited, 20 and 21 would lead to each other forever.
    // 31 lists itself ahead of "1", so the repeat has to be skipped and the rest of the list still
    // read.
    add (product ("1"));
    add (bundle ("10", 0, { "11" }));                 // lists a bundle that lists 1
    add (bundle ("11", 0, { "1" }));
    add (bundle ("20", 0, { "21" }));                 // a ring without 1
    add (bundle ("21", 0, { "20" }));
    add (bundle ("30", 0, { "30" }));                 // lists itself
    add (bundle ("31", 0, { "31", "1" }));
    add (product ("40", 0, { "1" }));                 // a pack requiring 1 is no bundle

    const struct { const char* bundleId; bool contains; } cases[] = {
        { "10", true }, { "11", true }, { "20", false }, { "21", false }, { "30", false }, { "31", true },
    };

    for (const auto& c : cases)
    {
        auto b = get (c.bundleId);
        EXPECT_EQ (catalog->BundleContainsProduct (b, "1", false), c.contains) << c.bundleId;
    }

    // The outer bundle is not in the catalog; it is passed in directly. The search enters 40 only
    // if it is a bundle, and it is a module that requires "1".
    auto outer = bundle ("50", 0, { "40" });
    EXPECT_FALSE (catalog->BundleContainsProduct (outer, "1", true)) << "a required product is not contained";
}

TEST_F (CatalogDeals, OffersOfAProductAsTable)
{
    add (product ("1"));
    add (bundle ("10", 500, { "11" }));
    add (bundle ("11", 400, { "1" }));
    add (bundle ("12", 300, { "1" }));

    // change edits the catalog's items by index. They are sorted by id, so 0 is "1", 1 is "10", 2
    // is "11" and 3 is "12".
    struct Case
    {
        const char* name;
        std::function<void (juce::Array<TCatItem>&)> change;
        bool skipOwned;
        juce::StringArray offers;
    };

    // When 11 is not sold alone, the search climbs to 10, which lists it, and offers that instead,
    // giving 10 and 12. An owned direct bundle is offered when skipOwned is false, but an owned
    // outer one does not stand in for its inner bundle even then.
    const Case cases[] = {
        { "direct bundles only", [] (auto&) {}, true, { "11", "12" } },
        { "inner not sold alone: the outer offers it", [] (auto& items) { items.getReference (2).not_sold_individually = true; },
          true, { "10", "12" } },
        { "hidden never offered", [] (auto& items) { items.getReference (3).bHideProduct = true; }, false, { "11" } },
        { "owned left out with skipOwned", [] (auto& items) { items.getReference (3).bOwnedByUser = true; }, true, { "11" } },
        { "owned offered without skipOwned", [] (auto& items) { items.getReference (3).bOwnedByUser = true; }, false, { "11", "12" } },
        { "not sold alone, no outer: left out",
          [] (auto& items) { items.getReference (2).not_sold_individually = true; items.getReference (1).bOwnedByUser = true; },
          false, { "12" } },
        { "not sold alone in a ring ends",
          [] (auto& items)
          {
              // 10 and 11 now list each other and neither is sold alone, so climbing from one
              // leads back to the other. The search has to give up there and keep only 12.
              items.getReference (1).not_sold_individually = true;
              items.getReference (2).not_sold_individually = true;
              items.getReference (1).relatedProducts = { "11" };
              items.getReference (2).relatedProducts = { "1", "10" };
          },
          true, { "12" } },
    };

    for (const auto& c : cases)
    {
        // The items are put back after each case, so no change carries over to the next.
        const auto saved = catalog->items;
        c.change (catalog->items);

        // The entry placed in the list beforehand must still be first afterwards: offers are
        // appended, and the caller's list is not cleared.
        juce::Array<TCatItem> offers { product ("kept") };
        EXPECT_TRUE (catalog->GetBundlesContainingProduct ("1", offers, c.skipOwned)) << c.name;
        offers.remove (0);
        EXPECT_EQ (idsOf (offers), c.offers) << c.name;

        catalog->items = saved;
    }

    juce::Array<TCatItem> none;
    EXPECT_FALSE (catalog->GetBundlesContainingProduct ("999", none, false));
    EXPECT_TRUE (none.isEmpty());
}

TEST_F (CatalogDeals, RequiredProductsAndBundleContentsAsTable)
{
    add (product ("1"));
    add (product ("2"));
    add (product ("3", 1000, { "1", "77", "10" }));     // a pack: one id the catalog lacks, one bundle
    add (bundle ("10", 0, { "2", "11" }));
    add (bundle ("11", 0, { "1", "10" }));              // a ring back to 10

    // Expanding "3" gives 1, skips the unknown 77 and opens 10 into 2 and 11. Then 11 gives 1
    // again and its way back to 10 is cut off, so the result is 1, 2, 1: bundles are opened once,
    // but products may repeat.
    const struct { const char* id; bool expand; juce::StringArray ids; } cases[] = {
        { "3", false, { "1", "10" } },
        { "3", true,  { "1", "2", "1" } },
        { "10", true, { "2", "1" } },
        { "10", false, { "2", "11" } },
        { "1", true, {} },
        { "404", true, {} },
    };

    for (const auto& c : cases)
    {
        juce::Array<TCatItem> out;
        // The return value has to be true exactly when something was found; a product without a
        // list and an unknown id both give false.
        EXPECT_EQ (catalog->GetProductsRequiredFor (c.id, out, c.expand), ! c.ids.isEmpty()) << c.id;
        EXPECT_EQ (idsOf (out), c.ids) << c.id << (c.expand ? " expanded" : "");
    }
}

TEST_F (CatalogDeals, AThousandDeepChainOfBundlesIsFollowedToItsEnd)
{
    constexpr int depth = 1000;
    add (product ("1"));

    for (int i = 0; i < depth; ++i)
    {
        // Bundle 10000 lists 10001 and so on down to 10999, the only one that lists "1" itself.
        // Only the first is sold alone.
        auto b = bundle (juce::String (10000 + i), 100, { i + 1 < depth ? juce::String (10000 + i + 1) : juce::String ("1") });
        b.not_sold_individually = i > 0;
        add (b);
    }

    auto top = get ("10000");
    EXPECT_TRUE (catalog->BundleContainsProduct (top, "1", false));

    juce::Array<TCatItem> required;
    ASSERT_TRUE (catalog->GetProductsRequiredFor ("10000", required, true));
    EXPECT_EQ (idsOf (required), juce::StringArray ("1"));

    // Only the top of the chain is sold on its own: it offers the product at the bottom.
    juce::Array<TCatItem> offers;
    // The question is about 10999, the lowest bundle, so the search climbs through 10998 to 10001,
    // none of them sold alone, before it reaches 10000.
    ASSERT_TRUE (catalog->GetBundlesContainingProduct (juce::String (10000 + depth - 1), offers, true));
    EXPECT_EQ (idsOf (offers), juce::StringArray ("10000"));
}

//==============================================================================
TEST_F (CatalogDeals, BestDealAsTable)
{
    struct Case
    {
        const char* name;
        std::vector<TCatItem> catalogItems;
        juce::StringArray wanted;
        bool found;
        juce::StringArray bundles, items;
        juce::int64 price;
        int numProds;
    };

    // Both helpers take the item by value and return the changed copy, so they can be nested
    // around product() and bundle() inside the table.
    auto owned = [] (TCatItem item) { item.bOwnedByUser = true; return item; };
    auto alone = [] (TCatItem item) { item.not_sold_individually = true; return item; };

    // In the case of the skipped cheapest deal, bundle 10 with product 2 would cost 1100, but 2 is
    // not sold alone. Bundle 11 with product 1 costs 6000 and both bundles 5100, so the pair wins.
    // In the cases of equal cheaper deals the products cost 1500 each, so that 2000 beats 3000 and
    // the tie is decided by count, then by order.
    const Case cases[] = {
        { "no bundle offers them", { product ("1"), product ("2") }, { "1", "2" }, false, {}, {}, 0, 0 },
        { "all wanted owned", { owned (product ("1")), owned (product ("2")), bundle ("10", 1, { "1", "2" }) },
          { "1", "2" }, false, {}, {}, 0, 0 },
        { "X at 1500 covers both", { product ("1"), product ("2"), bundle ("10", 1500, { "1", "2" }) },
          { "1", "2" }, true, { "10" }, {}, 1500, 2 },
        { "X at 2500: one by one is no deal", { product ("1"), product ("2"), bundle ("10", 2500, { "1", "2" }) },
          { "1", "2" }, false, {}, {}, 0, 0 },
        { "cheapest not purchasable is skipped",
          { product ("1"), alone (product ("2")), bundle ("10", 100, { "1" }), bundle ("11", 5000, { "2" }) },
          { "1", "2" }, true, { "10", "11" }, {}, 5100, 2 },
        { "every deal unpurchasable", { alone (product ("1")), product ("2"), bundle ("10", 100, { "2" }) },
          { "1", "2" }, false, {}, {}, 0, 0 },
        { "a bundle as dear as buying singly is no deal", { product ("1"), product ("2"), bundle ("10", 2000, { "1", "2" }) },
          { "1", "2" }, false, {}, {}, 0, 0 },
        { "as dear with more products is no deal either",
          { product ("1"), product ("2"), product ("3"), bundle ("10", 2000, { "1", "2", "3" }) },
          { "1", "2" }, false, {}, {}, 0, 0 },
        { "a cent cheaper is a deal", { product ("1"), product ("2"), bundle ("10", 1999, { "1", "2" }) },
          { "1", "2" }, true, { "10" }, {}, 1999, 2 },
        { "a bundle for one product, with the other bought singly",
          { product ("1"), product ("2"), bundle ("10", 900, { "1" }) },
          { "1", "2" }, true, { "10" }, { "2" }, 1900, 2 },
        { "a bundle for one product at its own price is no deal",
          { product ("1"), product ("2"), bundle ("10", 1000, { "1" }) },
          { "1", "2" }, false, {}, {}, 0, 0 },
        { "as dear, but a product is not sold alone: the bundle is the way",
          { product ("1"), alone (product ("2")), bundle ("10", 2000, { "1", "2" }) },
          { "1", "2" }, true, { "10" }, {}, 2000, 2 },
        { "equal cheaper deals: more products first",
          { product ("1", 1500), product ("2", 1500), product ("3"), bundle ("10", 2000, { "1", "2" }),
            bundle ("11", 2000, { "1", "2", "3" }) },
          { "1", "2" }, true, { "11" }, {}, 2000, 3 },
        { "equal cheaper deals, equal count: the earlier bundle",
          { product ("1", 1500), product ("2", 1500), bundle ("10", 2000, { "1", "2" }), bundle ("11", 2000, { "2", "1" }) },
          { "1", "2" }, true, { "10" }, {}, 2000, 2 },
        { "an owned wanted product takes no part",
          { owned (product ("1")), product ("2"), bundle ("10", 900, { "1", "2" }) },
          { "1", "2" }, true, { "10" }, {}, 900, 2 },
        { "an owned bundle is no candidate",
          { product ("1"), product ("2"), owned (bundle ("10", 10, { "1", "2" })), bundle ("11", 1200, { "1", "2" }) },
          { "1", "2" }, true, { "11" }, {}, 1200, 2 },
        { "nested bundle covers", { product ("1"), product ("2"), bundle ("10", 1500, { "11", "2" }), alone (bundle ("11", 1, { "1" })) },
          { "1", "2" }, true, { "10" }, {}, 1500, 2 },
    };

    for (const auto& c : cases)
    {
        catalog->items.clear();

        for (const auto& item : c.catalogItems)
            add (item);

        juce::Array<TCatItem> wanted;

        // Wanted items are fetched from the catalog after it is filled, so they carry the owned
        // and not-sold-alone flags of the case.
        for (const auto& id : c.wanted)
            wanted.add (get (id));

        TPackageDeal deal;
        // No real deal has a negative count, so finding -7 again shows that a failed search did
        // not write to the deal.
        deal.numProds = -7;
        EXPECT_EQ (catalog->FindBetterDeal (wanted, deal), c.found) << c.name;

        if (! c.found)
        {
            EXPECT_EQ (deal.numProds, -7) << c.name << ": the deal is left alone";
            continue;
        }

        EXPECT_EQ (idsOf (deal.bundles), c.bundles) << c.name;
        EXPECT_EQ (idsOf (deal.items), c.items) << c.name;
        EXPECT_EQ (deal.priceInUSCents, c.price) << c.name;
        EXPECT_EQ (deal.numProds, c.numProds) << c.name;
        EXPECT_FALSE (deal.bNotPurchasable) << c.name;
    }
}

TEST_F (CatalogDeals, SearchGivesTheAnswerOfTryingEveryDealInOrder)
{
    // The fixed seed and the plain modulo give the same rounds with every standard library; its
    // distribution classes would not promise that.
    std::mt19937 random (58);

    for (int round = 0; round < 60; ++round)
    {
        catalog->items.clear();
        // Two to seven products and one to seven bundles, so the reference builds at most 128
        // deals a round.
        const int products = 2 + (int) (random() % 6);
        const int bundles = 1 + (int) (random() % 7);
        juce::StringArray wantedIds;

        for (int p = 0; p < products; ++p)
        {
            auto item = product (juce::String (1 + p), 100 * (int) (1 + random() % 20));
            item.not_sold_individually = random() % 5 == 0;
            item.bOwnedByUser = random() % 6 == 0;
            add (item);
            wantedIds.add (item.productID);
        }

        for (int b = 0; b < bundles; ++b)
        {
            juce::StringArray listed;

            for (int p = 0; p < products; ++p)
                if (random() % 3 == 0)
                    listed.add (juce::String (1 + p));

            // Only bundles made earlier are listed, so these catalogs nest but hold no rings. The
            // check of b also keeps the modulo from dividing by zero.
            if (b > 0 && random() % 4 == 0)
                listed.add (juce::String (100 + (int) (random() % (unsigned) b)));   // an earlier bundle inside

            auto item = bundle (juce::String (100 + b), 100 * (int) (1 + random() % 30), listed);
            item.not_sold_individually = random() % 6 == 0;
            item.bOwnedByUser = random() % 8 == 0;
            add (item);
        }

        juce::Array<TCatItem> wanted;

        for (const auto& id : wantedIds)
            wanted.add (get (id));

        TPackageDeal expected, got;
        // Both searches see the same catalog and the same wanted list. When there is no deal, only
        // that answer is compared.
        const auto expectedFound = referenceDeal (*catalog, wanted, expected);
        ASSERT_EQ (catalog->FindBetterDeal (wanted, got), expectedFound) << "round " << round;

        if (expectedFound)
        {
            EXPECT_EQ (idsOf (got.bundles), idsOf (expected.bundles)) << "round " << round;
            EXPECT_EQ (idsOf (got.items), idsOf (expected.items)) << "round " << round;
            EXPECT_EQ (got.priceInUSCents, expected.priceInUSCents) << "round " << round;
            EXPECT_EQ (got.numProds, expected.numProds) << "round " << round;
        }
    }
}

TEST_F (CatalogDeals, FortyCandidatesAreCutToTheFirstSixteen)
{
    juce::Array<TCatItem> wanted;

    for (int i = 0; i < 40; ++i)
    {
        // Every product has a bundle of its own that is 100 cheaper, so an unlimited search would
        // take all forty. Trying every subset of forty would mean 2 to the power of 40 deals;
        // sixteen candidates leave 65536.
        add (product (juce::String (1 + i), 1000));
        add (bundle (juce::String (1000 + i), 900, { juce::String (1 + i) }));
        wanted.add (get (juce::String (1 + i)));
    }

    TPackageDeal deal;
    ASSERT_TRUE (catalog->FindBetterDeal (wanted, deal));
    ASSERT_EQ (deal.bundles.size(), Catalog::kMaxDealCandidates);
    EXPECT_EQ (deal.bundles.getFirst().productID, "1000");
    EXPECT_EQ (deal.bundles.getLast().productID, "1015");
    // The 24 products whose bundles were cut off are bought singly, starting with "17", although
    // their bundles would be cheaper.
    EXPECT_EQ (deal.items.size(), 40 - Catalog::kMaxDealCandidates);
    EXPECT_EQ (deal.items.getFirst().productID, "17");
    EXPECT_EQ (deal.priceInUSCents, 16 * 900 + 24 * 1000);
}

TEST_F (CatalogDeals, PricesPastTheIntRangeAddUpWithoutWrapping)
{
    add (product ("1", std::numeric_limits<int>::max()));
    add (product ("2", std::numeric_limits<int>::max()));
    // One cent below the product's own price, which just makes it a deal. The total of 4294967293
    // cents does not fit an int, so both this sum and the comparison with buying singly need 64
    // bits.
    add (bundle ("10", std::numeric_limits<int>::max() - 1, { "1" }));

    TPackageDeal deal;
    ASSERT_TRUE (catalog->FindBetterDeal ({ get ("1"), get ("2") }, deal));
    EXPECT_EQ (deal.priceInUSCents, 2 * (juce::int64) std::numeric_limits<int>::max() - 1);
}

TEST (PackageDeal, CopyTakesBothListsAndTheCounts)
{
    TPackageDeal a;
    a.bundles.add (bundle ("10", 5, { "1" }));
    a.items.add (product ("2"));
    a.numProds = 2;
    a.priceInUSCents = 1005;
    a.bNotPurchasable = true;

    TPackageDeal b;
    // Assigned in a statement of its own, so that the assignment operator runs and not the copy
    // constructor.
    b = a;
    EXPECT_EQ (idsOf (b.bundles), juce::StringArray ("10"));
    EXPECT_EQ (idsOf (b.items), juce::StringArray ("2"));
    EXPECT_EQ (b.numProds, 2);
    EXPECT_EQ (b.priceInUSCents, 1005);
    EXPECT_TRUE (b.bNotPurchasable);

    auto& same = b;
    // The reference makes this a self-assignment; an operator that cleared its lists before
    // copying would end up with none.
    b = same;
    EXPECT_EQ (b.bundles.size(), 1) << "a self-copy leaves the lists alone";
}

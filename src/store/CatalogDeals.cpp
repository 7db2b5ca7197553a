/*
 * Answers questions about bundles from the catalog's items: what offers a product, what a product
 * brings with it, and whether bundles make a list of wanted products cheaper. Links are followed
 * through relatedProducts ids, so an id the catalog does not hold leads nowhere. FindBetterDeal
 * builds on two of the other queries: GetBundlesContainingProduct supplies the candidates,
 * BundleContainsProduct tells what each one covers, and then the subsets are priced. The public
 * methods hold the recursive lock to their end, because the helpers pass around indices into
 * items, which an insertion or removal would shift.
 */
#include "store/Catalog.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace
{
    const juce::String bundleType ("bundles");

    bool holdsId (const juce::Array<TCatItem>& list, const juce::String& productID)
    {
        for (const auto& item : list)
            if (item.productID == productID)
                return true;

        return false;
    }
}

/** One offer search: what each bundle sold only inside others resolved to, and the ids being
    searched on the way, so that bundles listing each other are not followed round. */
struct Catalog::OfferSearch
{
    // Bundle id to an index into items; -1 is remembered too, so a bundle without an offer is not
    // searched for again.
    std::unordered_map<juce::String, int> firstOffer;
    std::unordered_set<juce::String> onPath;
};

bool Catalog::BundleContainsProduct (TCatItem& bundle, juce::String productID, bool)
{
    const juce::ScopedLock sl (lock);

    // Store data may nest bundles in a ring or a long chain: each bundle is opened once, and
    // without recursion.
    std::unordered_set<juce::String> opened { bundle.productID };
    // The search starts from the list of the item passed in, not from the catalog's stored copy;
    // deeper bundles are read from items.
    std::vector<juce::StringArray> toOpen { bundle.relatedProducts };

    while (! toOpen.empty())
    {
        // Moved out before the pop, since the push_back below may reallocate the vector. Taking
        // the last list first is fine: the order cannot change a yes or no answer.
        const auto listed = std::move (toOpen.back());
        toOpen.pop_back();

        if (listed.contains (productID))
            return true;

        for (const auto& id : listed)
        {
            if (opened.count (id) != 0)
                continue;

            const auto index = indexOfItem (id);

            if (index >= 0 && items.getReference (index).productType == bundleType)
            {
                opened.insert (id);
                toOpen.push_back (items.getReference (index).relatedProducts);
            }
        }
    }

    return false;
}

bool Catalog::GetBundlesContainingProduct (juce::String productID, juce::Array<TCatItem>& bundles, bool skipOwned)
{
    const juce::ScopedLock sl (lock);
    OfferSearch search;
    juce::Array<int> found;
    findOffers (productID, skipOwned, false, found, search);

    for (const auto index : found)
        bundles.add (items.getReference (index));

    return ! bundles.isEmpty();
}

void Catalog::findOffers (const juce::String& productID, bool skipOwned, bool firstOnly, juce::Array<int>& out,
                          OfferSearch& search)
{
    // Marks the id only while its own search runs; the erase at the end lets another branch look
    // for it again.
    search.onPath.insert (productID);

    for (int i = 0; i < items.size(); ++i)
    {
        const auto& item = items.getReference (i);

        if (item.productType != bundleType || item.bHideProduct || (skipOwned && item.bOwnedByUser)
             || ! item.relatedProducts.contains (productID))
            continue;

        if (! item.not_sold_individually)
        {
            out.add (i);
        }
        else
        {
            // If X lists the product but is sold only inside Y, Y's index goes out in place of
            // X's. That lookup skips owned bundles whatever skipOwned says here.
            const auto offer = firstOfferFor (item.productID, search);

            if (offer >= 0)
                out.add (offer);
        }

        // A bundle that resolved to -1 leaves out empty, so the scan goes on to the next one. This
        // relies on the caller passing an empty array together with firstOnly.
        if (firstOnly && ! out.isEmpty())
            break;
    }

    search.onPath.erase (productID);
}

int Catalog::firstOfferFor (const juce::String& bundleID, OfferSearch& search)
{
    if (const auto known = search.firstOffer.find (bundleID); known != search.firstOffer.end())
        return known->second;

    if (search.onPath.count (bundleID) != 0)
        return -1;

    juce::Array<int> found;
    findOffers (bundleID, true, true, found, search);
    const auto offer = found.isEmpty() ? -1 : found.getFirst();
    search.firstOffer[bundleID] = offer;
    return offer;
}

bool Catalog::GetProductsRequiredFor (juce::String productID, juce::Array<TCatItem>& products, bool expandBundles)
{
    const juce::ScopedLock sl (lock);
    juce::StringArray path;
    appendRequired (productID, products, expandBundles, path);
    return ! products.isEmpty();
}

// Depth first, with path holding the chain of products being opened. Only that chain is guarded,
// not everything seen: when B and C both list bundle D, D's contents are appended twice.
void Catalog::appendRequired (const juce::String& productID, juce::Array<TCatItem>& products, bool expandBundles,
                              juce::StringArray& path)
{
    const auto index = indexOfItem (productID);

    if (index < 0)
        return;

    path.add (productID);
    // A copy, so that the ids handed by reference to the recursive calls stay valid on their own.
    const auto listed = items.getReference (index).relatedProducts;

    for (const auto& id : listed)
    {
        const auto relatedIndex = indexOfItem (id);

        if (relatedIndex < 0)
            continue;

        const auto& related = items.getReference (relatedIndex);

        if (! expandBundles || related.productType != bundleType)
            products.add (related);
        else if (! path.contains (id))
            appendRequired (id, products, true, path);
    }

    path.remove (path.size() - 1);
}

bool Catalog::FindBetterDeal (juce::Array<TCatItem> wanted, TPackageDeal& deal)
{
    const juce::ScopedLock sl (lock);

    juce::Array<TCatItem> candidates;
    juce::Array<int> unowned;

    for (int i = 0; i < wanted.size(); ++i)
    {
        const auto& product = wanted.getReference (i);

        if (product.bOwnedByUser)
            continue;

        unowned.add (i);
        juce::Array<TCatItem> offers;
        GetBundlesContainingProduct (product.productID, offers, true);

        // Several wanted products often share a bundle; each may take only one bit of the masks
        // below.
        for (const auto& bundle : offers)
            if (! holdsId (candidates, bundle.productID))
                candidates.add (bundle);
    }

    // Every subset is tried: beyond a few bundles that would never end.
    if (candidates.size() > kMaxDealCandidates)
        candidates.removeRange (kMaxDealCandidates, candidates.size() - kMaxDealCandidates);

    const auto n = candidates.size();

    if (n == 0)
        return false;

    // Wanted products offered by the same bundles are covered or not together: one group each.
    struct Group
    {
        // Bit j is set when candidate j contains the products: 5 means bundles 0 and 2. Zero means
        // no kept candidate does, so the group is bought singly in every subset.
        juce::uint32 coveredBy;
        juce::int64 price;
        int count;
        bool notSoldAlone;
    };

    std::vector<Group> groups;
    std::vector<juce::uint32> coveredByOf;

    for (const auto i : unowned)
    {
        auto& product = wanted.getReference (i);
        juce::uint32 coveredBy = 0;

        // Searched at any depth, because a candidate may stand in for a bundle nested in it and
        // not list the product itself.
        for (int j = 0; j < n; ++j)
            if (BundleContainsProduct (candidates.getReference (j), product.productID, false))
                coveredBy |= 1u << j;

        coveredByOf.push_back (coveredBy);
        auto group = std::find_if (groups.begin(), groups.end(), [coveredBy] (const Group& g) { return g.coveredBy == coveredBy; });

        if (group == groups.end())
            groups.push_back ({ coveredBy, product.priceInUSCents, 1, product.not_sold_individually });
        else
            *group = { coveredBy, group->price + product.priceInUSCents, group->count + 1, group->notSoldAlone || product.not_sold_individually };
    }

    // Each subset's bundle price and product count from the subset without its lowest bundle.
    const auto end = (juce::uint32) 1 << n;
    std::vector<juce::int64> bundlePrice (end, 0);
    std::vector<int> bundleCount (end, 0);

    for (juce::uint32 mask = 1; mask < end; ++mask)
    {
        // Isolates the lowest set bit. For mask 6 that is 2, so j is 1, and the rest is mask 4,
        // whose sums are already filled in because it is smaller.
        const auto j = juce::findHighestSetBit (mask & (~mask + 1));
        const auto& bundle = candidates.getReference (j);
        bundlePrice[mask] = bundlePrice[mask & (mask - 1)] + bundle.priceInUSCents;
        bundleCount[mask] = bundleCount[mask & (mask - 1)] + bundle.relatedProducts.size();
    }

    // Masks in increasing order, keeping only a strictly better one: among deals of equal price
    // and product count the smallest mask wins, as a stable sort of all of them would rank it.
    juce::int64 bestPrice = 0;
    int bestCount = 0;
    juce::int64 best = -1;

    // Mask 0 is buying everything singly. Example: A costs 1000, B 1500, C 800; bundle 0 lists A
    // and B for 2000, bundle 1 lists B and C for 1900. The masks give 3300, 2800, 2900 and 3900,
    // so mask 1 wins, with C bought alone.
    for (juce::uint32 mask = 0; mask < end; ++mask)
    {
        auto price = bundlePrice[mask];
        auto count = bundleCount[mask];
        bool purchasable = true;

        for (const auto& group : groups)
        {
            if ((group.coveredBy & mask) == 0)
            {
                price += group.price;
                count += group.count;
                purchasable = purchasable && ! group.notSoldAlone;
            }
        }

        if (purchasable && (best < 0 || price < bestPrice || (price == bestPrice && count > bestCount)))
        {
            best = mask;
            bestPrice = price;
            bestCount = count;
        }
    }

    // Happens when some product is not sold alone and no kept candidate covers it.
    if (best < 0)
        return false;

    // Buying the products one by one is no deal, and neither are bundles that cost what they
    // would: only a strictly cheaper offer counts, or the only one when some product is not sold alone.
    juce::int64 singlyPrice = 0;
    bool singlyPurchasable = true;

    for (const auto& group : groups)
    {
        singlyPrice += group.price;
        singlyPurchasable = singlyPurchasable && ! group.notSoldAlone;
    }

    // The price test is still needed when best is not 0: at equal price a bundle with more
    // products beats mask 0 above. When a product is not sold alone, the bundles stand even if
    // they cost more than the single prices added up.
    if (best == 0 || (singlyPurchasable && bestPrice >= singlyPrice))
        return false;

    TPackageDeal chosen;

    for (int j = 0; j < n; ++j)
        if ((best & ((juce::int64) 1 << j)) != 0)
            chosen.bundles.add (candidates.getReference (j));

    // coveredByOf runs parallel to unowned, so k leads back to the product's place in wanted.
    for (size_t k = 0; k < coveredByOf.size(); ++k)
        if ((coveredByOf[k] & (juce::uint32) best) == 0)
            chosen.items.add (wanted.getReference (unowned[(int) k]));

    chosen.numProds = bestCount;
    chosen.priceInUSCents = bestPrice;
    deal = chosen;
    return true;
}

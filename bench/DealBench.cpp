#include "store/Catalog.h"

#include <benchmark/benchmark.h>

// The deal search over its largest case: 16 candidate bundles offering 50 wanted products, so
// all 65,536 subsets are tried (goal: 20 ms), beside a plain loop that only sums the prices of
// the same subsets, the least any search over them costs.

namespace
{
/** 50 wanted products at 10 to 59 dollars; bundle j holds the products j, j + 16 and j + 32. */
struct DealCatalog
{
    DealCatalog()
    {
        for (int p = 0; p < 50; ++p)
        {
            TCatItem item;
            item.productID = juce::String (1 + p);
            item.productType = "modules";
            item.priceInUSCents = 1000 + 100 * p;
            catalog.InsertItem (item);
            wanted.add (item);
        }

        for (int j = 0; j < 16; ++j)
        {
            TCatItem bundle;
            bundle.productID = juce::String (1000 + j);
            bundle.productType = "bundles";
            bundle.priceInUSCents = 2500 + 300 * j;

            for (int p = j; p < 50; p += 16)
                bundle.relatedProducts.add (juce::String (1 + p));

            catalog.InsertItem (bundle);
            bundlePrices.push_back (bundle.priceInUSCents);
        }
    }

    Catalog catalog;
    juce::Array<TCatItem> wanted;
    std::vector<juce::int64> bundlePrices;
};

void findBetterDeal (benchmark::State& state)
{
    DealCatalog deals;

    for (auto _ : state)
    {
        TPackageDeal deal;
        benchmark::DoNotOptimize (deals.catalog.FindBetterDeal (deals.wanted, deal));
        benchmark::DoNotOptimize (deal.priceInUSCents);
    }
}

void sumEverySubset (benchmark::State& state)
{
    DealCatalog deals;

    for (auto _ : state)
    {
        juce::int64 cheapest = std::numeric_limits<juce::int64>::max();

        for (juce::uint32 mask = 0; mask < (1u << 16); ++mask)
        {
            juce::int64 price = 0;

            for (int j = 0; j < 16; ++j)
                if ((mask & (1u << j)) != 0)
                    price += deals.bundlePrices[(size_t) j];

            cheapest = juce::jmin (cheapest, price);
        }

        benchmark::DoNotOptimize (cheapest);
    }
}
}

BENCHMARK (findBetterDeal)->Unit (benchmark::kMillisecond);
BENCHMARK (sumEverySubset)->Unit (benchmark::kMillisecond);

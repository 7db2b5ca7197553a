/*
 * Times two uses of a large module catalog: building the popup menu and fetching the owned modules
 * sorted by name. Both benchmarks fill the catalog of the ZephrinWeb singleton through
 * OwnedModules before timing starts, and its destructor deletes that singleton, so neither run
 * inherits the other's items.
 */
#include "rack/CabinetMgr.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"

#include <benchmark/benchmark.h>

namespace
{
/** A catalog of owned, installed modules in six categories, one in ten a favourite, named in no
    particular order. */
struct OwnedModules
{
    explicit OwnedModules (int count)
    {
        auto& catalog = *ZephrinWeb::getInstance()->catalog;
        const juce::StringArray categories { "Source", "Processor", "Effect", "Controller", "Utility", "Cv Processors" };

        for (const auto& category : categories)
            catalog.AddCategory (category);

        // The fixed seed gives the same names on each run, so timings stay comparable.
        juce::Random random (42);

        for (int i = 0; i < count; ++i)
        {
            TCatItem item;
            item.productID = juce::String (1000 + i);
            // Numbers are drawn from 0 to count - 1 with repeats, so names can be equal and the
            // sort then has ties to settle; productID stays unique.
            item.name = "Module " + juce::String (random.nextInt (count));
            item.manufacturer = "Maker " + juce::String (i % 17);
            item.productType = "modules";
            item.category = categories[i % categories.size()];
            item.bOwnedByUser = true;
            item.bIsFavorite = i % 10 == 0;
            item.filePath = "/modules/" + item.productID + ".module";
            catalog.InsertItem (item);
        }
    }

    ~OwnedModules()  { ZephrinWeb::deleteInstance(); }
};

void BM_CreateModulePopupMenu (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Declared after gui, so the catalog is deleted while JUCE is still initialised.
    OwnedModules modules ((int) state.range (0));

    for (auto _ : state)
    {
        auto menu = CabinetMgr::CreateModulePopupMenu (1000);
        benchmark::DoNotOptimize (menu.getNumItems());
    }
}

void BM_GetItemsSortedOwnedModules (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    OwnedModules modules ((int) state.range (0));
    auto& catalog = *ZephrinWeb::getInstance()->catalog;

    TCatItemFilter filter;
    filter.wantProductType = "modules";
    filter.useOwned = filter.wantOwned = true;
    filter.useLocal = true;

    juce::Array<TCatItem> out;

    for (auto _ : state)
        benchmark::DoNotOptimize (catalog.GetItemsSorted (out, catSortNameAtoZ, &filter, {}));
}
}

BENCHMARK (BM_CreateModulePopupMenu)->Arg (500)->Arg (5000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GetItemsSortedOwnedModules)->Arg (500)->Arg (5000)->Unit (benchmark::kMillisecond);

#include "store/Catalog.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

// Catalog listings and the store sync. GetItemsSorted lists 10,000 products through a filter
// and a two-term search (about a quarter of them match) in each of the sixteen orders (goal:
// 20 ms each). The sync merges 100
// pages of 100 products and 100 library pages of 100 owned products, reconciles and writes the
// file, beside parsing the same pages with juce::JSON alone (goal: at most twice as long).
// SaveFavorites and LoadCustomTagsCategories over 10,000 products with 5,000 entries in the
// user's files, beside reading and parsing those files alone.

namespace
{
/** HOME points at a temporary folder while a benchmark runs, so the catalog file goes there; the
    folder is deleted afterwards (each run's catalog file is ten megabytes). */
struct ScopedBenchHome
{
    ScopedBenchHome()
    {
        if (const auto* old = std::getenv ("HOME"))
            previous = old;

        static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getNonexistentChildFile ("zephrin-catalog-bench", {});
        home = folder;
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedBenchHome()
    {
        if (previous.isNotEmpty())
            ::setenv ("HOME", previous.toRawUTF8(), 1);

        home.deleteRecursively();
    }

    juce::String previous;
    juce::File home;
};

const char* const words[] = { "Analog", "Filter", "Warm", "Delay", "Drum", "Bass", "Lead", "Pad", "Reverb", "Sequencer" };

juce::String productJson (int id)
{
    juce::Random random (id);
    const auto word = [&random] { return juce::String (words[random.nextInt (10)]); };
    const auto name = word() + " " + word() + " " + juce::String (id);

    return "{\"id\": " + juce::String (id) + ", \"name\": \"" + name + "\", \"type\": \"modules\","
           " \"description\": \"A module of the bench, number " + juce::String (id) + "\","
           " \"regular_price\": \"$" + juce::String (random.nextInt (100)) + ".99\", \"category\": \"" + word() + "\","
           " \"package_name\": \"com.bench.m" + juce::String (id) + "\", \"class_name\": \"Module" + juce::String (id) + "\","
           " \"icon_id\": " + juce::String (id * 2) + ", \"placeholder_id\": " + juce::String (id * 2 + 1) + ","
           " \"manufacturer_name\": \"Maker " + juce::String (id % 40) + "\", \"manufacturer_id\": " + juce::String (id % 40) + ","
           " \"current_build\": 3, \"avg_rating\": " + juce::String (random.nextInt (50) / 10.0) + ","
           " \"sounds\": [" + juce::String (id * 3) + "],"
           " \"settings\": {\"keywords\": \"" + word() + "," + word() + "\", \"release_build\": \"1.0.0\"}}";
}

/** The texts of 100 pages of 100 products and of 100 library pages of 100 owned products. */
struct SyncPages
{
    SyncPages()
    {
        for (int page = 0; page < 100; ++page)
        {
            juce::StringArray products, owned;

            for (int i = 1; i <= 100; ++i)
            {
                const auto id = page * 100 + i;
                products.add (productJson (id));
                owned.add ("{\"id\": " + juce::String (id) + ", \"compatible_build\": 3, \"purchase_date\": \"2021-05-06 07:08:09\"}");
            }

            const auto meta = ", \"meta\": {\"current_page\": " + juce::String (page + 1) + ", \"last_page\": 100}";
            catalogPages.add ("{\"data\": [" + products.joinIntoString (",") + "]" + meta + ", \"timestamp\": \"2026-01-01T00:00:00Z\"}");
            libraryPages.add ("{\"data\": [" + owned.joinIntoString (",") + "]" + meta + "}");
        }
    }

    static const SyncPages& get()
    {
        static const SyncPages pages;
        return pages;
    }

    juce::StringArray catalogPages, libraryPages;
};

void CatalogSyncParseOnly (benchmark::State& state)
{
    const auto& pages = SyncPages::get();

    for (auto _ : state)
    {
        for (const auto& text : pages.catalogPages)
            benchmark::DoNotOptimize (juce::JSON::parse (text));

        for (const auto& text : pages.libraryPages)
            benchmark::DoNotOptimize (juce::JSON::parse (text));
    }
}

/** Merges every page; with complete, the last ones complete the sync (reconciliation, file). */
void runSync (benchmark::State& state, bool complete)
{
    const ScopedBenchHome home;
    const auto& pages = SyncPages::get();

    for (auto _ : state)
    {
        // Making and freeing the catalog is not the sync's.
        state.PauseTiming();
        auto catalog = std::make_unique<Catalog>();
        state.ResumeTiming();

        for (int i = 0; i < pages.catalogPages.size(); ++i)
            catalog->UpdateCatalog (juce::JSON::parse (pages.catalogPages[i]), Catalog::updateFullCatalog, complete && i == 99);

        for (int i = 0; i < pages.libraryPages.size(); ++i)
            catalog->UpdateCatalog (juce::JSON::parse (pages.libraryPages[i]), Catalog::updateOwnedProducts, complete && i == 99);

        state.PauseTiming();

        if (catalog->items.size() != 10000 || catalog->ownedIds.size() != 10000)
            state.SkipWithError ("the sync did not take every product");

        catalog.reset();
        state.ResumeTiming();
    }
}

void CatalogSyncComplete (benchmark::State& state)   { runSync (state, true); }
void CatalogSyncMergeOnly (benchmark::State& state)  { runSync (state, false); }

/** A catalog of 10,000 products, filled once. */
Catalog& listedCatalog()
{
    static const ScopedBenchHome home;
    static Catalog catalog;

    if (catalog.items.isEmpty())
    {
        const juce::ScopedLock sl (catalog.lock);

        for (int id = 1; id <= 10000; ++id)
            catalog.UpdateOneItemCatalog (juce::JSON::parse (productJson (id)));
    }

    return catalog;
}

void CatalogGetItemsSorted (benchmark::State& state)
{
    auto& catalog = listedCatalog();
    TCatItemFilter filter;
    filter.useHidden = true;
    filter.wantHidden = false;
    filter.wantProductType = "modules";
    juce::Array<TCatItem> out;

    for (auto _ : state)
        benchmark::DoNotOptimize (catalog.GetItemsSorted (out, (TCatSortType) state.range (0), &filter, "maker 1"));

    state.SetLabel (juce::String (out.size()).toStdString() + " of 10000 listed, " + catSortMenuTexts[state.range (0)]);
}

/** The catalog of 10,000 products with every other one a favourite and every second one of
    those tagged, and the user's files of 5,000 entries each. */
Catalog& userFilesCatalog()
{
    auto& catalog = listedCatalog();
    static bool prepared = false;

    if (! prepared)
    {
        const juce::ScopedLock sl (catalog.lock);

        for (int i = 0; i < catalog.items.size(); ++i)
        {
            auto& item = catalog.items.getReference (i);
            item.bIsFavorite = (i % 2) == 0;

            if ((i % 2) == 0)
            {
                item.metaTags = "warm pad " + juce::String (i);
                item.customCategory = "Mine " + juce::String (i % 7);
            }
        }

        catalog.SaveFavorites();
        catalog.SaveCustomTagsCategories();
        prepared = true;
    }

    return catalog;
}

juce::File userFile (Catalog& catalog, const char* name)
{
    return juce::File (catalog.GetLocalProductFolder ("Settings", false)).getChildFile (name);
}

void CatalogSaveFavorites (benchmark::State& state)
{
    auto& catalog = userFilesCatalog();

    for (auto _ : state)
        catalog.SaveFavorites();

    state.SetLabel (juce::String (catalog.GetFavorites().size()).toStdString() + " entries over 10000 items");
}

/** The favourites file read in one piece and split into lines, as saving and loading read it;
    a stream's string reader would take one system call per byte. */
void CatalogFavoritesParseOnly (benchmark::State& state)
{
    const auto file = userFile (userFilesCatalog(), "favorites.txt");

    for (auto _ : state)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        juce::StringArray lines;
        lines.addLines (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));
        benchmark::DoNotOptimize (lines);
    }
}

void CatalogLoadCustomTagsCategories (benchmark::State& state)
{
    auto& catalog = userFilesCatalog();

    for (auto _ : state)
        catalog.LoadCustomTagsCategories();

    state.SetLabel (juce::String (catalog.GetCustomTagsCategories().getNumChildren()).toStdString() + " entries over 10000 items");
}

void CatalogCustomTagsParseOnly (benchmark::State& state)
{
    const auto file = userFile (userFilesCatalog(), "customtags.xml");

    for (auto _ : state)
        benchmark::DoNotOptimize (juce::ValueTree::fromXml (file.loadFileAsString()));
}
} // namespace

BENCHMARK (CatalogSaveFavorites)->Unit (benchmark::kMillisecond);
BENCHMARK (CatalogFavoritesParseOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (CatalogLoadCustomTagsCategories)->Unit (benchmark::kMillisecond);
BENCHMARK (CatalogCustomTagsParseOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (CatalogSyncParseOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (CatalogSyncComplete)->Unit (benchmark::kMillisecond);
BENCHMARK (CatalogSyncMergeOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (CatalogGetItemsSorted)->DenseRange (0, 15)->Unit (benchmark::kMillisecond);

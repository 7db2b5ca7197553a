/*
 * Times building, filling and destroying a store page against a catalog that one process-wide
 * corpus prepares. The first PageCorpus::get() points HOME at a temporary folder, inserts two
 * modules and 30 bundles, and saves a picture for each catalog item. The benchmark picks a module
 * by its argument and, after the loop, checks the last page's tile count against that argument.
 */
#include "core/ZephrinObjects.h"
#include "interface/BuyModuleDialog.h"
#include "settings/ZephrinPrefs.h"
#include "store/CookieCrumb.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <benchmark/benchmark.h>

// A module's store page made, given its trail and shown over the main interface as the interface
// opens it, then deleted: for a product that 30 bundles offer (30 tiles, each with its cached
// picture) beside one that no bundle offers. No store session: nothing goes over the network.

namespace
{
class PageCorpus
{
public:
    static PageCorpus& get()
    {
        static PageCorpus corpus;
        return corpus;
    }

    TCatItem product (const juce::String& id)
    {
        TCatItem item;
        ZephrinWeb::getInstance()->catalog->GetItemByID (id, item);
        return item;
    }

    ZephrinObjects objects;
    juce::Component parent;
    static constexpr const char* filterId = "9000011";
    static constexpr const char* oscillatorId = "9000012";

private:
    PageCorpus()
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zephrin-page-bench", {});
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        // HOME is already changed here, so whatever the preferences and the store look up through
        // it from now on lands in the temporary folder.
        ZephrinPrefs::addInstanceReference();

        // Ids far above the library benchmarks' own, which share the catalog in one program.
        auto& catalog = *ZephrinWeb::getInstance()->catalog;
        catalog.InsertItem (item (filterId, "Filter", "modules"));
        catalog.InsertItem (item (oscillatorId, "Oscillator", "modules"));

        for (int b = 0; b < 30; ++b)
        {
            auto bundle = item (juce::String (9000100 + b), "Bundle " + juce::String (b + 1), "bundles");
            // The bundles, ids 9000100 to 9000129, all name filterId and none names oscillatorId,
            // which gives the benchmark its 30 and 0 cases.
            bundle.relatedProducts = { filterId, "9000013" };
            catalog.InsertItem (bundle);
        }

        // Runs over the whole catalog, so items that were there before this constructor get a
        // picture too.
        for (int i = 0; i < catalog.items.size(); ++i)
            savePicture (catalog, catalog.items.getReference (i).imageID, i);

        parent.setSize (1200, 900);
        parent.setLookAndFeel (ZephrinLookAndFeel::Init());
    }

    ~PageCorpus()
    {
        // The parent outlives this body, so it must let go of the look before the look is deleted.
        parent.setLookAndFeel (nullptr);
        ZephrinLookAndFeel::deleteInstance();
        ZephrinWeb::deleteInstance();
        ZephrinPrefs::releaseInstanceReference();
        // Goes last, after the singletons that ran with HOME pointing here.
        home.deleteRecursively();
    }

    static TCatItem item (const juce::String& id, const juce::String& name, const juce::String& type)
    {
        TCatItem made;
        made.productID = id;
        made.name = name;
        made.productType = type;
        made.priceInUSCents = 4900;
        made.localizedDisplayPrice = "$49";
        // The same key savePicture stores under: product 9000011 has picture "img9000011".
        made.imageID = "img" + id;
        made.ratings = 4.5f;
        made.num_reviews = 12;
        made.description = "A product described in a sentence long enough to wrap over a few lines of its tab.";
        return made;
    }

    static void savePicture (Catalog& catalog, const juce::String& imageId, int shade)
    {
        juce::Image picture (juce::Image::RGB, 360, 360, true);
        // The temporary Graphics ends with this statement, so drawing is finished before the image
        // is encoded. The hue is shade / 40: item 10 gets 0.25.
        juce::Graphics (picture).fillAll (juce::Colour::fromHSV ((float) shade / 40.0f, 0.6f, 0.5f, 1.0f));
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (picture, png);
        // Reads png's memory without copying it, so png must stay alive until SaveImage returns.
        juce::MemoryInputStream in (png.getData(), png.getDataSize(), false);
        catalog.SaveImage (imageId, in);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File home;
};
}

// The argument is the number of bundles offering the product: 0 or 30.
static void BM_ProductPageShow (benchmark::State& state)
{
    auto& corpus = PageCorpus::get();
    auto shown = corpus.product (state.range (0) > 0 ? PageCorpus::filterId : PageCorpus::oscillatorId);
    int tiles = 0;

    for (auto _ : state)
    {
        BuyModuleDialog page (&corpus.objects);
        page.SetCrumbTrail (CookieCrumb (shown));
        page.Show (shown, &corpus.parent);
        // Read inside the loop because the page is destroyed at the end of each iteration, within
        // the timing.
        tiles = page.tiles.size();
        benchmark::DoNotOptimize (tiles);
    }

    // A wrong count turns the run into an error instead of a misleading time.
    if (tiles != state.range (0))
        state.SkipWithError ("the page shows another number of bundles");
}
BENCHMARK (BM_ProductPageShow)->Arg (0)->Arg (30)->Unit (benchmark::kMillisecond);

#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/SVNCache.h"
#include "ui/foundation/SkinObj.h"
#include "ui/foundation/StateImage.h"
#include "ui/foundation/ZephrinLookAndFeel.h"
#include "widgets/ZephrinComponent.h"

#include <benchmark/benchmark.h>

#include <utility>

namespace
{
juce::String svgText (int index)
{
    const auto colour = juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) index * 0x10305u)).toDisplayString (false);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"37\" height=\"37\" viewBox=\"0 0 37 37\">"
           "<circle cx=\"18.5\" cy=\"18.5\" r=\"17\" fill=\"#" + colour + "\"/>"
           "<circle cx=\"18.5\" cy=\"18.5\" r=\"7\" fill=\"#101010\" stroke=\"#a0a0a0\" stroke-width=\"2\"/></svg>";
}

/** A drawing cache and resource manager of the benchmark's own for its lifetime: the look and feel
    that later benchmarks paint with holds drawings of the shared ones, which must outlive it. */
struct OwnCaches
{
    OwnCaches() = default;
    OwnCaches (const OwnCaches&) = delete;

    ~OwnCaches()
    {
        delete ResourceManager::rezMgrPtr;
        delete SVNCache::svnc;
        ResourceManager::rezMgrPtr = keptResources;
        SVNCache::svnc = keptDrawings;
    }

    SVNCache* keptDrawings = std::exchange (SVNCache::svnc, nullptr);
    ResourceManager* keptResources = std::exchange (ResourceManager::rezMgrPtr, nullptr);
};

/** 300 distinct drawings in the cache, each held once. */
struct FilledCache
{
    FilledCache()
    {
        for (int i = 0; i < 300; ++i)
        {
            const auto text = svgText (i);
            sources.emplace_back (text.toRawUTF8(), text.getNumBytesAsUTF8());
            SVNCache::getFromMemory (sources.back().getData(), (int) sources.back().getSize());
        }
    }

    OwnCaches own;
    std::vector<juce::MemoryBlock> sources;
};

struct BenchWidget : public juce::Component, public ZephrinComponent
{
    explicit BenchWidget (ZephrinObjects* objects) : ZephrinComponent (objects, this) {}
};
}

// Taking and returning one use of a cached drawing; the argument picks the entry (the scan is linear).
static void BM_SVNCacheUse300 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FilledCache cache;
    const auto& source = cache.sources[(size_t) state.range (0)];

    for (auto _ : state)
    {
        auto* drawing = SVNCache::getFromMemory (source.getData(), (int) source.getSize());
        benchmark::DoNotOptimize (drawing);
        SVNCache::remove (drawing);
    }
}
BENCHMARK (BM_SVNCacheUse300)->Arg (0)->Arg (150)->Arg (299);

// Parsing 300 drawings into an empty cache and releasing them again.
static void BM_SVNCacheFill300 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;

    for (auto _ : state)
    {
        FilledCache cache;
        benchmark::DoNotOptimize (SVNCache::svnc->getNumEntries());
    }

    state.SetItemsProcessed (state.iterations() * 300);
}
BENCHMARK (BM_SVNCacheFill300)->Unit (benchmark::kMillisecond);

// One paint of a 64-pixel widget whose rack zoom changes by a step each time, so that the
// cached rendering is made anew on every paint.
static void BM_StateImageRerenderAtZoomStep (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ZephrinLookAndFeel::Init();  // with the shared drawings, before this benchmark takes its own
    OwnCaches own;
    ZephrinObjects context;
    ZephrinInterface mainInterface (&context, "bench", nullptr, {});
    juce::Component rackView;
    rackView.setComponentID ("CABINET_MGR");
    mainInterface.setBounds (0, 0, 400, 400);
    rackView.setBounds (0, 0, 400, 400);
    mainInterface.addAndMakeVisible (rackView);
    BenchWidget widget (&context);
    widget.setBounds (0, 0, 64, 64);
    rackView.addAndMakeVisible (widget);

    const auto svg = svgText (1);
    const juce::Uuid pictureId ("11111111111111111111111111111111"), skinId ("22222222222222222222222222222222");
    auto* picture = new ZephResource();
    picture->id = pictureId;
    picture->type = ZephResource::typeFileData;
    picture->data = juce::MemoryBlock (svg.toRawUTF8(), svg.getNumBytesAsUTF8());
    ResourceManager::InsertResource (picture);

    juce::ValueTree tree ("skin"), sections ("Sections"), section ("led"), item ("normal");
    tree.setProperty ("ID", skinId.toString(), nullptr);
    item.setProperty ("Type", "image", nullptr);
    item.setProperty ("ID", pictureId.toString(), nullptr);
    section.appendChild (item, nullptr);
    sections.appendChild (section, nullptr);
    tree.appendChild (sections, nullptr);
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    auto* skinResource = new ZephResource();
    skinResource->id = skinId;
    skinResource->type = ZephResource::typeSkin;
    skinResource->data = stream.getMemoryBlock();
    ResourceManager::InsertResource (skinResource);

    {
        SkinObj skin;
        skin.LoadSkin (skinId);
        StateImage image (&widget, {});
        image.Load (skin, "led");
        image.cacheRenderings = true;

        juce::Image target (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (target);
        const float zooms[] { 1.0f, 1.25f };
        int step = 0;

        for (auto _ : state)
        {
            rackView.setTransform (juce::AffineTransform::scale (zooms[step++ & 1]));
            image.Paint (g, StateImage::normal);
            benchmark::DoNotOptimize (image.mainSlots[0].rendering.get());
        }
    }
}
BENCHMARK (BM_StateImageRerenderAtZoomStep);

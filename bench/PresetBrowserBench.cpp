#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "settings/ZephrinPrefs.h"
#include "ui/foundation/MultiColumnListBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "SlowestStep.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// The preset browser over 10,000 presets in 200 categories: the lists rebuilt for each typed
// character against sorting the 10,000 names with the browser's comparison, and the preset
// list's relayout against one plain list box of as many rows.

namespace
{
constexpr int numCollections = 10, categoriesPerCollection = 20, presetsPerCategory = 50;
constexpr int numPresets = numCollections * categoriesPerCollection * presetsPerCategory;

/** A temporary HOME holding the presets, entered in the database as saves enter them; made once. */
class BrowserCorpus
{
public:
    static BrowserCorpus& get()
    {
        static BrowserCorpus corpus;
        return corpus;
    }

    PresetManager& manager()  { return *presets; }
    const juce::StringArray& names() const  { return allNames; }

private:
    BrowserCorpus()
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zephrin-browser-bench", {});
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        ZephrinPrefs::addInstanceReference();
        presets = std::make_unique<PresetManager> (nullptr);
        auto* db = PresetManager::presetDB;
        const auto root = home.getChildFile ("Presets");
        const juce::StringArray words { "warm", "bright", "dark", "wide", "soft" };

        for (int c = 0; c < numCollections; ++c)
            for (int k = 0; k < categoriesPerCollection; ++k)
                for (int p = 0; p < presetsPerCategory; ++p)
                {
                    TPresetStruct record;
                    record.collection = "Collection " + juce::String (c);
                    record.category = "Category " + juce::String (k);
                    record.name = record.displayName = "Preset " + juce::String (c * 1000 + k * 50 + p);
                    record.keywords = words[p % words.size()];
                    record.presetType = (TPresetType) (1 + p % 2);
                    record.presetID = "id-" + record.name;
                    const auto file = root.getChildFile (record.collection).getChildFile (record.category)
                                          .getChildFile (record.name + ".zephrinpreset");
                    file.getParentDirectory().createDirectory();
                    file.replaceWithText ("a preset");
                    record.location = file.getFullPathName();
                    db->AddPreset (record);
                    allNames.add (record.displayName);
                }
    }

    ~BrowserCorpus()
    {
        presets.reset();
        ZephrinPrefs::releaseInstanceReference();
        home.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File home;
    std::unique_ptr<PresetManager> presets;
    juce::StringArray allNames;
};

/** A model of as many empty rows, for the plain list box. */
struct Rows : public juce::ListBoxModel
{
    int getNumRows() override  { return numPresets; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
};
}

static void BM_PresetBrowserRebuildPerKeystroke (benchmark::State& state)
{
    auto& manager = BrowserCorpus::get().manager();
    const juce::String texts[] = { "w", "wa", "war", "warm" };
    int i = 0;

    for (auto _ : state)
        manager.SetSearchString (texts[i++ % 4]);

    manager.SetSearchString ({});
}
BENCHMARK (BM_PresetBrowserRebuildPerKeystroke)->Unit (benchmark::kMillisecond);

/** Typing "warm" and deleting it letter by letter, each keystroke's lists painted into an image of
    the browser's size: the slowest keystroke is what a user feels (goal: 50 ms). */
static void BM_PresetBrowserKeystrokesPainted (benchmark::State& state)
{
    auto& manager = BrowserCorpus::get().manager();
    auto& browser = manager.dropList;
    browser.setSize (browser.preferredWidth, browser.preferredHeight);
    manager.SetSearchString ({});
    // As the browser stands once the database has told it of its last scan.
    manager.RebuildAll (manager.CurrentCollection());
    juce::Image image (juce::Image::ARGB, browser.getWidth(), browser.getHeight(), true);
    const juce::String texts[] = { "w", "wa", "war", "warm", "war", "wa", "w", "" };
    SlowestStep keystrokes;

    for (auto _ : state)
    {
        for (const auto& text : texts)
        {
            keystrokes.time ([&]
            {
                manager.SetSearchString (text);
                juce::Graphics g (image);
                browser.paintEntireComponent (g, false);
            });
        }
    }

    keystrokes.report (state);
}
BENCHMARK (BM_PresetBrowserKeystrokesPainted)->Unit (benchmark::kMillisecond);

static void BM_PresetBrowserSortTheNames (benchmark::State& state)
{
    const auto& names = BrowserCorpus::get().names();

    for (auto _ : state)
    {
        auto copy = names;
        copy.sortNatural();
        benchmark::DoNotOptimize (copy.getReference (0));
    }
}
BENCHMARK (BM_PresetBrowserSortTheNames)->Unit (benchmark::kMillisecond);

/** Resizes the list between two heights that hold another number of rows per column, so each
    pass lays the rows out anew. */
template <typename List, typename Relayout>
static void resizeBackAndForth (benchmark::State& state, List& list, Relayout relayout)
{
    int height = 500;
    list.setSize (900, height);

    for (auto _ : state)
    {
        height = height == 500 ? 480 : 500;
        list.setSize (900, height);
        relayout (list);
    }
}

static void BM_PresetBrowserRelayoutOfTheList (benchmark::State& state)
{
    BrowserCorpus::get();
    Rows rows;
    MultiColumnListBox list (&rows, 200, 20);
    resizeBackAndForth (state, list, [] (MultiColumnListBox& l) { l.OnNewSize(); });
}
BENCHMARK (BM_PresetBrowserRelayoutOfTheList)->Unit (benchmark::kMicrosecond);

static void BM_PresetBrowserRelayoutOfAPlainListBox (benchmark::State& state)
{
    BrowserCorpus::get();
    Rows rows;
    juce::ListBox list ({}, &rows);
    list.setRowHeight (20);
    resizeBackAndForth (state, list, [] (juce::ListBox& l) { l.updateContent(); });
}
BENCHMARK (BM_PresetBrowserRelayoutOfAPlainListBox)->Unit (benchmark::kMicrosecond);

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "library/LibraryTable.h"
#include "library/LibraryTableView.h"
#include "library/ZephLibrary.h"
#include "settings/ZephrinPrefs.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"

#include "SlowestStep.h"

#include <benchmark/benchmark.h>

// The library tabs over 10,000 owned modules in 30 categories, grouped by category: one rebuild
// of the Modules tab per keystroke of "osc fil" (goal: 50 ms a keystroke), beside one
// GetItemsSorted of the same search (goal: 20 ms); the three tabs on one "catalog_ready"; and
// painting the tab with its open panel.

namespace
{
class LibraryCorpus
{
public:
    static LibraryCorpus& get()
    {
        static LibraryCorpus corpus;
        return corpus;
    }

    ZephLibrary& tab (int type)  { return *tabs[type]; }

private:
    LibraryCorpus()
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zephrin-library-bench", {});
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ZephrinPrefs::addInstanceReference();

        auto& catalog = *ZephrinWeb::getInstance()->catalog;
        const char* const kinds[] = { "Osc", "Filter", "Delay", "Env", "Mixer", "Osc Filter", "Noise" };

        for (int c = 0; c < 30; ++c)
            catalog.AddCategory ("Category " + juce::String (c));

        for (int id = 1; id <= 10000; ++id)
        {
            TCatItem item;
            item.productID = juce::String (id);
            item.name = juce::String (kinds[id % 7]) + " " + juce::String (id);
            item.productType = "modules";
            item.category = "Category " + juce::String (id % 30);
            item.manufacturer = "Maker " + juce::String (id % 40);
            item.bOwnedByUser = true;
            item.revisionNumber = 1;
            item.compatibleBuild = 1;
            catalog.items.add (item);
        }

        for (auto type : { ZEPH_LIB_STORE, ZEPH_LIB_MODULES, ZEPH_LIB_CABINETS })
        {
            tabs.add (new ZephLibrary (nullptr, type));
            tabs.getLast()->setSize (320, 700);
        }
    }

    ~LibraryCorpus()
    {
        tabs.clear();
        ZephrinWeb::deleteInstance();
        ZephrinPrefs::releaseInstanceReference();
        home.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File home;
    juce::OwnedArray<ZephLibrary> tabs;
};

const juce::String keystrokes[] = { "o", "os", "osc", "osc ", "osc f", "osc fi", "osc fil" };
}

static void BM_LibraryModulesRebuildPerKeystroke (benchmark::State& state)
{
    auto& modules = LibraryCorpus::get().tab (ZEPH_LIB_MODULES);
    auto& editor = modules.searchHeader.searchBox->editor;
    int i = 0;

    // The editor tells the header on the message loop, which the benchmark does not run: the
    // keystroke's own work (the new search text, then the rebuild it asks for) is done here.
    for (auto _ : state)
    {
        const auto& text = keystrokes[i++ % 7];
        editor.setText (text, juce::dontSendNotification);
        modules.searchHeader.searchText = text;
        modules.UpdatePanels();
    }

    editor.setText ({}, juce::dontSendNotification);
    modules.searchHeader.searchText = {};
    modules.UpdatePanels();
}
BENCHMARK (BM_LibraryModulesRebuildPerKeystroke)->Unit (benchmark::kMillisecond);

static void BM_LibraryGetItemsSortedOfTheSameSearch (benchmark::State& state)
{
    LibraryCorpus::get();
    auto& catalog = *ZephrinWeb::getInstance()->catalog;
    auto filter = ZephLibrary::BaseFilter (ZEPH_LIB_MODULES);
    juce::Array<TCatItem> out;
    int i = 0;

    for (auto _ : state)
        benchmark::DoNotOptimize (catalog.GetItemsSorted (out, catSortNameAtoZ, &filter, keystrokes[i++ % 7]));
}
BENCHMARK (BM_LibraryGetItemsSortedOfTheSameSearch)->Unit (benchmark::kMillisecond);

static void BM_LibraryThreeTabsOnCatalogReady (benchmark::State& state)
{
    auto& corpus = LibraryCorpus::get();

    // As the catalog's broadcaster hands the message to each tab.
    for (auto _ : state)
        for (int type = 0; type < 3; ++type)
            corpus.tab (type).actionListenerCallback (CATALOG_READY);
}
BENCHMARK (BM_LibraryThreeTabsOnCatalogReady)->Unit (benchmark::kMillisecond);

static void BM_LibraryPaintTheOpenPanel (benchmark::State& state)
{
    auto& modules = LibraryCorpus::get().tab (ZEPH_LIB_MODULES);
    juce::Image image (juce::Image::ARGB, modules.getWidth(), modules.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        modules.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_LibraryPaintTheOpenPanel)->Unit (benchmark::kMillisecond);

/** The Modules tab's table of all 10,000 modules, every column shown, 900 by 700. */
static LibraryTable& allColumnsTable()
{
    static LibraryTable* table = nullptr;

    if (table == nullptr)
    {
        auto& modules = LibraryCorpus::get().tab (ZEPH_LIB_MODULES);
        modules.SetFilterType (ZEPH_FILTER_NONE);
        modules.SetViewType (LIB_VIEW_TABLE);

        // The tab leaves out the store's hidden ids: the panel holds a few less than the corpus.
        table = modules.panels["All"].table.getComponent();

        for (int id = 1; id <= LibraryTable::kNumColumns; ++id)
            table->getHeader().setColumnVisible (id, true);

        table->setSize (900, 700);
    }

    return *table;
}

static void BM_LibraryTablePaintOnePage (benchmark::State& state)
{
    auto& table = allColumnsTable();
    juce::Image image (juce::Image::ARGB, table.getWidth(), table.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        table.paintEntireComponent (g, false);
    }

    state.SetLabel (juce::String (table.getNumRowsOnScreen()).toStdString() + " rows of " + juce::String (table.getNumRows()).toStdString());
}
BENCHMARK (BM_LibraryTablePaintOnePage)->Unit (benchmark::kMillisecond);

/** The same rows' texts drawn from a plain array at the same places, beside the table. */
static void BM_LibraryTablePlainTexts (benchmark::State& state)
{
    auto& table = allColumnsTable();
    auto& header = table.getHeader();
    const auto rows = table.getNumRowsOnScreen();
    auto* model = table.GetModel();
    juce::StringArray texts;

    for (int row = 0; row < rows; ++row)
    {
        TCatItem item;
        model->library->GetItemOnList (model->panelName, row, item);

        for (int i = 0; i < header.getNumColumns (true); ++i)
            texts.add (LibraryTableView::CellText (item, header.getColumnIdOfIndex (i, true)));
    }

    juce::Image image (juce::Image::ARGB, table.getWidth(), table.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        int t = 0;

        for (int row = 0; row < rows; ++row)
        {
            for (int i = 0; i < header.getNumColumns (true); ++i)
            {
                const auto area = header.getColumnPosition (i);
                g.drawText (texts[t++], area.getX() + 1, 20 + row * 22, area.getWidth() - 2, 22, juce::Justification::centredLeft, true);
            }
        }
    }
}
BENCHMARK (BM_LibraryTablePlainTexts)->Unit (benchmark::kMillisecond);

//==============================================================================
// What a user waits for in the Modules tab at 10,000 modules, each step laid out and painted
// into an image of the tab's size: the slowest and the mean keystroke of typing "osc fil" and
// deleting it again (goal: 50 ms the slowest), a sort chosen by a table header (goal: 100 ms)
// and the switch between tiles and table.

namespace
{
/** The Modules tab as a user finds it: tiles grouped by category, sorted by name, no search. */
ZephLibrary& modulesTabAsFound()
{
    auto& modules = LibraryCorpus::get().tab (ZEPH_LIB_MODULES);
    modules.setSize (320, 700);
    modules.setVisible (true);
    modules.searchHeader.searchBox->editor.setText ({}, juce::dontSendNotification);
    modules.searchHeader.searchText = {};
    modules.SetViewType (LIB_VIEW_TILES);
    modules.SetFilterType (ZEPH_FILTER_CATEGORY);
    modules.SetSortType (catSortNameAtoZ, false);
    modules.UpdatePanels();
    return modules;
}

/** What the message loop does after a change: the tab's own deferred work, then the paint. */
void layOutAndPaint (ZephLibrary& tab, juce::Image& image)
{
    tab.handleUpdateNowIfNeeded();
    juce::Graphics g (image);
    tab.paintEntireComponent (g, false);
}

/** A keystroke in the search field: the field's new text, and the rebuild its "onSearch" asks for. */
void typeInto (ZephLibrary& tab, const juce::String& text)
{
    tab.searchHeader.searchBox->editor.setText (text, juce::dontSendNotification);
    tab.searchHeader.searchText = text;
    tab.actionListenerCallback ("onSearch");
}

/** The texts after each keystroke of typing a word and deleting it letter by letter. */
juce::StringArray typingAndDeleting (const juce::String& word)
{
    juce::StringArray texts;

    for (int i = 1; i <= word.length(); ++i)
        texts.add (word.substring (0, i));

    for (int i = word.length(); --i >= 0;)
        texts.add (word.substring (0, i));

    return texts;
}
}

static void BM_LibraryKeystrokesPainted (benchmark::State& state)
{
    auto& modules = modulesTabAsFound();
    juce::Image image (juce::Image::ARGB, modules.getWidth(), modules.getHeight(), true);
    layOutAndPaint (modules, image);
    const auto texts = typingAndDeleting ("osc fil");
    SlowestStep keystrokes;

    for (auto _ : state)
        for (const auto& text : texts)
            keystrokes.time ([&] { typeInto (modules, text); layOutAndPaint (modules, image); });

    keystrokes.report (state);
    state.SetLabel (juce::String (texts.size()).toStdString() + " keystrokes an iteration");
}
BENCHMARK (BM_LibraryKeystrokesPainted)->Unit (benchmark::kMillisecond);

static void BM_LibraryTableHeaderSortsPainted (benchmark::State& state)
{
    auto& modules = modulesTabAsFound();
    modules.SetViewType (LIB_VIEW_TABLE);
    juce::Image image (juce::Image::ARGB, modules.getWidth(), modules.getHeight(), true);
    layOutAndPaint (modules, image);
    SlowestStep sorts;

    // The orders the Modules tab's header offers, ending where it began.
    const TCatSortType orders[] = { catSortNameZtoA, catSortManufacturerAtoZ, catSortManufacturerZtoA,
                                    catSortDateNewestToOldest, catSortTagsAtoZ, catSortNameAtoZ };

    for (auto _ : state)
        for (auto order : orders)
            sorts.time ([&] { modules.SetSortType (order, true); layOutAndPaint (modules, image); });

    sorts.report (state);
    modules.SetViewType (LIB_VIEW_TILES);
}
BENCHMARK (BM_LibraryTableHeaderSortsPainted)->Unit (benchmark::kMillisecond);

static void BM_LibraryViewSwitchesPainted (benchmark::State& state)
{
    auto& modules = modulesTabAsFound();
    juce::Image image (juce::Image::ARGB, modules.getWidth(), modules.getHeight(), true);
    layOutAndPaint (modules, image);
    SlowestStep toTable, toTiles;

    for (auto _ : state)
    {
        toTable.time ([&] { modules.SetViewType (LIB_VIEW_TABLE); layOutAndPaint (modules, image); });
        toTiles.time ([&] { modules.SetViewType (LIB_VIEW_TILES); layOutAndPaint (modules, image); });
    }

    toTable.report (state, "to_table_");
    toTiles.report (state, "to_tiles_");
}
BENCHMARK (BM_LibraryViewSwitchesPainted)->Unit (benchmark::kMillisecond);

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "library/LibraryTable.h"
#include "library/LibraryTableView.h"
#include "library/ZephLibrary.h"
#include "performance/TabbedPanel.h"
#include "rack/CabinetMgr.h"
#include "settings/ZephrinPrefs.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/WaitingWindowEvents.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include "BenchInstance.h"
#include "SlowestStep.h"
#include "jvm/support/ScreenPointer.h"
#include "support/MessageLoop.h"
#include "support/WindowManagerAtoms.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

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

//==============================================================================
// What a person waits for at the screen: keys pressed at the X server, as a keyboard's are, into
// the Modules tab's search field of a main interface in a real window over the same 10,000
// modules, each timed from the key's press until the first frame that shows its list has reached
// the screen (goal: 50 ms the slowest). That frame is the window's first paint after the tab
// rebuilt for the new text; it marks one pixel of what it paints, and a thread of its own reads
// the screen until that pixel shows.

namespace
{
using Clock = std::chrono::steady_clock;

/** Laid over the whole window, so that it is painted with every frame the window paints. It marks
    the first frame that shows what it was told to wait for with one pixel of a colour of the
    wait's own, at the top left of what the frame paints. */
class FrameMark : public juce::Component
{
public:
    FrameMark()  { setInterceptsMouseClicks (false, false); }

    /** From now on, the first frame for which shows() holds carries the colour. */
    void await (std::function<bool()> shows, juce::Colour colour)
    {
        condition = std::move (shows);
        markColour = colour;
    }

    /** Where the mark of the awaited frame was painted, in screen pixels; empty until then. */
    std::optional<juce::Point<int>> markedAt;

    void paint (juce::Graphics& g) override
    {
        if (condition == nullptr || ! condition())
            return;

        // A frame's region may be several rectangles: the mark goes where this one paints.
        const auto clip = g.getClipBounds();
        std::optional<juce::Point<int>> spot;

        for (auto p : { clip.getTopLeft(), clip.getCentre(), clip.getBottomRight() - juce::Point<int> (1, 1) })
            if (! spot && g.clipRegionIntersects ({ p.x, p.y, 1, 1 }))
                spot = p;

        for (int y = clip.getY(); ! spot && y < clip.getBottom(); y += 8)
            for (int x = clip.getX(); ! spot && x < clip.getRight(); x += 8)
                if (g.clipRegionIntersects ({ x, y, 1, 1 }))
                    spot = juce::Point<int> (x, y);

        if (! spot)
            return;

        condition = nullptr;
        const auto at = *spot;
        g.setColour (markColour);
        g.fillRect (at.x, at.y, 1, 1);
        markedAt = localPointToGlobal (at);
    }

private:
    std::function<bool()> condition;
    juce::Colour markColour;
};

/** Reads one pixel of the screen through a connection of its own, on a thread of its own, until
    it shows the colour; the time it did. */
class ScreenWatch
{
public:
    ScreenWatch() : thread ([this] { run(); }) {}

    ~ScreenWatch()
    {
        {
            const std::lock_guard<std::mutex> hold (mutex);
            quit = true;
        }

        wake.notify_all();
        thread.join();
    }

    void watch (juce::Point<int> pixel, juce::Colour colour)
    {
        {
            const std::lock_guard<std::mutex> hold (mutex);
            target = pixel;
            wanted = colour;
            seen = false;
            watching = true;
        }

        wake.notify_all();
    }

    /** The time the pixel showed the colour, once it has. */
    std::optional<Clock::time_point> seenAt()
    {
        const std::lock_guard<std::mutex> hold (mutex);
        return seen ? std::optional<Clock::time_point> (when) : std::nullopt;
    }

private:
    void run()
    {
        ScreenPointer screen;

        for (;;)
        {
            juce::Point<int> pixel;
            juce::Colour colour;

            {
                std::unique_lock<std::mutex> hold (mutex);
                wake.wait (hold, [this] { return quit || watching; });

                if (quit)
                    return;

                pixel = target;
                colour = wanted;
            }

            // A read is a round trip to the server; a short nap between reads leaves the cores to
            // the program that is measured.
            while (screen.grab ({ pixel.x, pixel.y, 1, 1 }).getPixelAt (0, 0).withAlpha ((juce::uint8) 255) != colour)
            {
                std::this_thread::sleep_for (std::chrono::microseconds (200));

                const std::lock_guard<std::mutex> hold (mutex);

                if (quit || ! watching)
                    break;
            }

            const std::lock_guard<std::mutex> hold (mutex);

            if (watching && target == pixel)
            {
                when = Clock::now();
                seen = true;
                watching = false;
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    juce::Point<int> target;
    juce::Colour wanted;
    bool watching = false, seen = false, quit = false;
    Clock::time_point when;
    std::thread thread;
};

/** A main interface over the library corpus in a window on the screen, its Modules tab in front
    and its search field clicked by the screen's pointer, which stays there. */
class LibraryScreen
{
public:
    static LibraryScreen& get()
    {
        static LibraryScreen screen;
        return screen;
    }

    bool usable() const  { return ready; }

    /** Why the last key was not timed. */
    juce::String why;
    ZephLibrary& modules()  { return *ui->GetLibraryTab (ZEPH_LIB_MODULES); }

    /** Presses and releases the key; the milliseconds from the press until the first frame that
        shows the tab rebuilt for the text had reached the screen, or a negative number when it
        never did. */
    double timeKey (const char* key, const juce::String& text, int number)
    {
        auto& tab = modules();
        const auto buildsBefore = tab.panelBuilds;
        const auto colour = juce::Colour ((juce::uint8) 1, (juce::uint8) (7 + number % 200), (juce::uint8) (251 - number % 200));
        mark.markedAt.reset();
        mark.await ([&tab, buildsBefore, text]
        {
            return tab.searchHeader.searchText == text && tab.panelBuilds > buildsBefore && ! tab.isUpdatePending();
        }, colour);

        const auto pressed = Clock::now();
        keys.tap (key);

        if (! pumpMessagesUntil ([this] { return mark.markedAt.has_value(); }, 20000))
        {
            why = "the field holds \"" + tab.searchHeader.searchBox->editor.getText() + "\", the tab searched \""
                + tab.searchHeader.searchText + "\", " + juce::String (tab.panelBuilds - buildsBefore) + " builds since the key, "
                + (tab.isUpdatePending() ? "an update pending" : "no update pending")
                + (tab.searchHeader.searchBox->editor.hasKeyboardFocus (true) ? "" : ", the field without the keyboard focus");
            return -1.0;
        }

        watch.watch (*mark.markedAt, colour);
        std::optional<Clock::time_point> seen;

        if (! pumpMessagesUntil ([&] { return (seen = watch.seenAt()).has_value(); }, 20000))
        {
            why = "the marked frame never reached the screen";
            return -1.0;
        }

        const auto ms = std::chrono::duration<double, std::milli> (*seen - pressed).count();

        // Settled before the next key: a person types no faster than a list answers.
        pumpMessagesUntil ([&tab] { return ! tab.isUpdatePending(); }, 20000);
        pumpMessages (60);
        return ms;
    }

private:
    LibraryScreen()
    {
        LibraryCorpus::get();

        if (! keys.usable())
            return;

        ::setenv ("ZEPHRIN_NO_STORE_SESSION", "1", 1);
        WaitingWindowEvents::WatchTheQueue();
        window.setLookAndFeel (ZephrinLookAndFeel::Init());
        window.setOpaque (true);
        window.setBounds (0, 0, 1265, 900);

        rack = std::make_unique<CabinetMgr> (&objects, false);
        objects.cabinetMgr = rack.get();
        ui = std::make_unique<ZephrinInterface> (&objects, "bench", nullptr, juce::StringArray());
        ui->setBounds (window.getLocalBounds());
        window.addAndMakeVisible (*ui);
        mark.setBounds (window.getLocalBounds());
        window.addAndMakeVisible (mark);
        mark.setAlwaysOnTop (true);

        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        keys.quietErrors();

        if (! pumpMessagesUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }, 20000))
            return;

        ui->tabbedPanel->setCurrentTabIndex (TabbedPanel::libraryTabPosition (ZEPH_LIB_MODULES));

        if (! pumpMessagesUntil ([this] { return modules().isShowing(); }, 20000))
            return;

        // The tab as a user finds it: tiles grouped by category, sorted by name, no search.
        auto& tab = modules();
        tab.SetViewType (LIB_VIEW_TILES);
        tab.SetFilterType (ZEPH_FILTER_CATEGORY);
        tab.SetSortType (catSortNameAtoZ, false);

        auto& field = tab.searchHeader.searchBox->editor;
        const auto centre = field.localPointToGlobal (field.getLocalBounds().getCentre());

        if (! keys.moveUntilHeard (window, centre, 20000))
            return;

        pumpMessages (30);
        keys.click (1, 1);
        ready = pumpMessagesUntil ([&field] { return field.hasKeyboardFocus (true); }, 20000);
        pumpMessages (300);
    }

    ~LibraryScreen()
    {
        ui.reset();
        objects.cabinetMgr = nullptr;
        rack.reset();
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
        ZephrinLookAndFeel::deleteInstance();
    }

    WindowManagerAtoms atoms;
    ScreenPointer keys;
    ScreenWatch watch;
    juce::Component window;
    FrameMark mark;
    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
    std::unique_ptr<ZephrinInterface> ui;
    bool ready = false;
};
}

static void BM_LibraryKeystrokesAtTheScreen (benchmark::State& state)
{
    auto& screen = LibraryScreen::get();

    if (! screen.usable())
    {
        state.SkipWithError ("no screen that takes keys pressed through it");
        return;
    }

    const juce::String word ("osc fil");
    const auto texts = typingAndDeleting (word);
    SlowestStep keystrokes;
    int number = 0;
    double slowestMs = 0.0;
    juce::String slowestText;

    for (auto _ : state)
    {
        for (int i = 0; i < texts.size(); ++i)
        {
            const auto typing = i < word.length();
            const auto letter = word.substring (i, i + 1);
            const auto key = ! typing ? juce::String ("BackSpace") : letter == " " ? juce::String ("space") : letter;
            const auto ms = screen.timeKey (key.toRawUTF8(), texts[i], ++number);

            if (ms < 0.0)
            {
                state.SkipWithError (("no frame showed \"" + texts[i] + "\": " + screen.why).toRawUTF8());
                return;
            }

            keystrokes.add (ms);

            if (ms > slowestMs)
            {
                slowestMs = ms;
                slowestText = texts[i];
            }
        }
    }

    keystrokes.report (state);
    // Which key was slowest tells whether the wide searches or the machine cost the time.
    state.SetLabel (juce::String (texts.size()).toStdString() + " keys an iteration, pressed to shown; slowest showing \""
                    + slowestText.toStdString() + "\"");
}
BENCHMARK (BM_LibraryKeystrokesAtTheScreen)->Iterations (BenchInstance::once() ? 1 : 5)->Unit (benchmark::kMillisecond);

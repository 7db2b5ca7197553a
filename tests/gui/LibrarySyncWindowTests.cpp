#include "LibraryWindowFixture.h"

#include "core/ZephrinConstants.h"
#include "library/SingleClickConcertinaPanelHeader.h"
#include "library/ZephLibrary.h"
#include "performance/TabbedPanel.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <iostream>
#include <thread>

// A large sync from the stand-in store into the library tabs of a real window: the message thread
// keeps answering, measured by probes posted to it every 50 ms, and a click on a tab is answered
// while the sync is under way.

namespace
{
// A loaded machine (the whole suite on a few cores) can take many seconds for what is quick alone.
constexpr int kSyncMs = 120000;

// How often a probe is posted to the message thread, the most of its own work the thread may do
// between two probes, and the longest a probe may wait. The wait also counts the time a machine
// busy with the whole suite keeps the thread (and the screen's server that shows its drawing)
// from running: its limit leaves room for that, far below the freezes of many seconds and
// minutes that a rebuild for every page and a slow repair of a page made.
// The thread's own processor time stretches too on a machine whose cores are shared twice over
// (up to 327 ms for work of 90 to 160 ms with fewer tests beside it), so the work limit is twice
// the 250 ms a person notices: still a tenth of the seconds a freeze took. Each run prints both.
// A sanitized build runs the same work several times slower.
constexpr int kProbeEveryMs = 50;
#if defined (__SANITIZE_ADDRESS__)
constexpr double kLongestWorkMs = 2500.0;
#else
constexpr double kLongestWorkMs = 500.0;
#endif
constexpr double kLongestWaitMs = 5000.0;

/** The processor time the calling thread has used, in milliseconds. */
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

/** Posts a probe to the message thread every 50 ms from a thread of its own and keeps the
    longest time one waited to run, and the most processor time the message thread used between
    two probes running. */
class MessageThreadProbe : private juce::Thread
{
public:
    MessageThreadProbe() : juce::Thread ("message thread probe")
    {
        state->lastCpuMs = threadCpuMs();
        startThread();
    }

    ~MessageThreadProbe() override  { stopThread (10000); }

    /** Stops posting and runs the message loop until every posted probe has run. */
    bool finish()
    {
        stopThread (10000);
        return pumpMessagesUntil ([this] { return state->answered.load() == state->posted.load(); }, kSyncMs);
    }

    double longestWaitMs() const  { return state->longest.load(); }
    double longestWorkMs() const  { return state->longestWork; }
    int answered() const          { return state->answered.load(); }

private:
    struct State
    {
        std::atomic<double> longest { 0.0 };
        std::atomic<int> posted { 0 }, answered { 0 };
        // Read and written on the message thread only.
        double lastCpuMs = 0.0, longestWork = 0.0;
    };

    void run() override
    {
        while (! threadShouldExit())
        {
            const auto sent = juce::Time::getMillisecondCounterHiRes();
            ++state->posted;

            juce::MessageManager::callAsync ([s = state, sent]
            {
                const auto waited = juce::Time::getMillisecondCounterHiRes() - sent;
                auto longest = s->longest.load();

                while (waited > longest && ! s->longest.compare_exchange_weak (longest, waited)) {}

                const auto cpu = threadCpuMs();
                s->longestWork = juce::jmax (s->longestWork, cpu - s->lastCpuMs);
                s->lastCpuMs = cpu;
                ++s->answered;
            });

            wait (kProbeEveryMs);
        }
    }

    std::shared_ptr<State> state = std::make_shared<State>();
};

class LibrarySyncWindow : public LibraryWindowTest
{
protected:
    static bool waitFor (std::function<bool()> condition, int timeoutMs = kSyncMs)
    {
        return pumpMessagesUntil (std::move (condition), timeoutMs);
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (StoreStandInTest::SetUp());

        if (! pointer.usable())
            GTEST_SKIP() << "no screen that takes faked input";

        ASSERT_NO_FATAL_FAILURE (openWindow (kSyncMs));

        // The sync runs into the Modules tab; the Store tab waits out of sight for the click.
        ui->tabbedPanel->setCurrentTabIndex (TabbedPanel::libraryTabPosition (ZEPH_LIB_MODULES));
        ASSERT_TRUE (waitFor ([this] { return ui->GetLibraryTab (ZEPH_LIB_MODULES)->isShowing(); }));
    }

    /** Serves the data. */
    void serve (const juce::var& data)
    {
        store = std::make_unique<StoreStandIn> (home().getChildFile ("sync-store"), data);
        ASSERT_TRUE (store->isRunning());
        pointClientAt (store->baseURL());

        // The store holds one reply back for seconds, which the tests' usual time-out would end.
        web().timeoutMs = 30000;
    }

    /** Starts the first user's session, which syncs the catalog. */
    void beginSession()
    {
        web().SetZephWebVars (anaSession());
        web().Start (ui.get(), true, true, true);
    }

    bool syncDone()
    {
        const juce::ScopedLock sl (web().catalog->lock);
        return catalogMessages.received.contains (CATALOG_READY) && web().catalog->bOwnedReceived
            && web().catalog->bCatalogReceived;
    }

    /** What the sync has reached, for one that did not end. */
    juce::String syncState()
    {
        auto& catalog = *web().catalog;
        const juce::ScopedLock sl (catalog.lock);
        return "catalog: " + catalogMessages.received.joinIntoString (",") + "; items " + juce::String (catalog.items.size())
             + ", catalog in " + juce::String ((int) catalog.bCatalogReceived) + ", owned in " + juce::String ((int) catalog.bOwnedReceived)
             + ", prices in " + juce::String ((int) catalog.bStoreViewReceived) + "; client: " + messages.joinIntoString (",");
    }

    /** Clicks the Store tab's button with the screen's pointer; whether the tab came to the front. */
    ::testing::AssertionResult clickStoreTab()
    {
        auto* button = ui->tabbedPanel->tabs->getTabbedButtonBar().getTabButton (TabbedPanel::libraryTabPosition (ZEPH_LIB_STORE));

        if (button == nullptr)
            return ::testing::AssertionFailure() << "no Store tab button";

        if (! pointer.moveUntilHeard (window, button->getScreenBounds().getCentre(), kSyncMs))
            return ::testing::AssertionFailure() << "the window never heard the pointer over the tab";

        pointer.click (1, 1);

        if (! waitFor ([this] { return ui->GetLibraryTab (ZEPH_LIB_STORE)->isShowing(); }))
            return ::testing::AssertionFailure() << "the Store tab never came to the front";

        return ::testing::AssertionSuccess();
    }

    /** The item count in the header of a tab's panel; -1 without that panel. */
    static int headerCount (ZephLibrary& tab, const juce::String& panel)
    {
        if (! tab.panels.contains (panel))
            return -1;

        auto* header = tab.panels[panel].header.getComponent();
        return header != nullptr ? header->itemCount : -1;
    }

    /** After the sync's last page: waits until the catalog handed the owned products to the
        download pool, then lets the tabs' rebuilds and the first transfers' messages run. */
    ::testing::AssertionResult runPastTheLastPage()
    {
        if (! waitFor ([&] { return catalogMessages.received.contains (INITIATED_USER_DOWNLOADS); }))
            return ::testing::AssertionFailure() << "the owned products were never handed to the download pool; " << syncState();

        pumpMessages (1500);
        return ::testing::AssertionSuccess();
    }

    /** The first user's session syncs the data and runs past its last page, while the message
        thread is probed: no probe waits long, nor does the thread work long between two. */
    void syncAndProbePastTheLastPage (const juce::var& data, const char* what)
    {
        ASSERT_NO_FATAL_FAILURE (serve (data));

        MessageThreadProbe probe;
        beginSession();

        ASSERT_TRUE (waitFor ([&] { return syncDone(); })) << syncState();
        ASSERT_TRUE (runPastTheLastPage());

        ASSERT_TRUE (probe.finish());
        report (what, probe);
        EXPECT_LE (probe.longestWorkMs(), kLongestWorkMs);
        EXPECT_LE (probe.longestWaitMs(), kLongestWaitMs);
    }

    /** How many owned modules the catalog holds without their file: each one to download. */
    int ownedModulesNotInstalled()
    {
        TCatItemFilter owned;
        owned.useOwned = true;
        owned.wantOwned = true;
        owned.wantProductType = "modules";
        juce::Array<TCatItem> items;
        web().catalog->GetItems (items, &owned);
        return (int) std::count_if (items.begin(), items.end(), [] (const TCatItem& item) { return item.filePath.isEmpty(); });
    }

    void report (const char* what, const MessageThreadProbe& probe)
    {
        std::cout << what << ": longest message-thread wait " << juce::roundToInt (probe.longestWaitMs()) << " ms, most work between probes "
                  << juce::roundToInt (probe.longestWorkMs()) << " ms, over "
                  << probe.answered() << " probes; panel builds: Store " << ui->GetLibraryTab (ZEPH_LIB_STORE)->panelBuilds
                  << ", Modules " << ui->GetLibraryTab (ZEPH_LIB_MODULES)->panelBuilds << ", Cabinets "
                  << ui->GetLibraryTab (ZEPH_LIB_CABINETS)->panelBuilds << std::endl;
    }

};

/** The stand-in's generated catalog of count products, a hundred of them owned: what a large
    library of owned modules costs (each one to download) is not what these tests measure. */
juce::var largeCatalog (int count)
{
    auto data = StoreStandIn::libraryData (count, 6, 40);

    if (auto* owned = data["library"]["ana@example.com"].getArray())
        owned->removeRange (100, owned->size());

    return data;
}

/** The stand-in's generated catalog of count modules, each with pictures of its own, every one
    owned and none installed: the first sync hands them all to the download pool and asks for
    their pictures (the stand-in has neither files nor pictures for them). */
juce::var ownedCatalog (int count)
{
    auto data = StoreStandIn::libraryData (count, 6, 40);
    juce::Array<juce::var> owned;

    for (auto& product : *data["products"].getArray())
    {
        product.getDynamicObject()->setProperty ("icon_id", "icon-" + product["id"].toString());
        product.getDynamicObject()->setProperty ("placeholder_id", "panel-" + product["id"].toString());
    }

    for (int id = 1; id <= count; ++id)
        owned.add (juce::JSON::parse ("{\"id\": " + juce::String (id) + ", \"compatible_build\": 1}"));

    data["library"].getDynamicObject()->setProperty ("ana@example.com", owned);
    return data;
}

/** The catalog with a description for each product, so that the page weighs what a store's does. */
juce::var describedCatalog (int count, int descriptionLength)
{
    auto data = largeCatalog (count);

    if (auto* products = data["products"].getArray())
        for (auto& product : *products)
            product.getDynamicObject()->setProperty ("description", juce::String::repeatedString ("A warm voice. ", descriptionLength / 14));

    return data;
}

const juce::String emojiName = "Keys " + juce::String::charToString (0x1f3b9) + " 77";
} // namespace

//==============================================================================
TEST_F (LibrarySyncWindow, TenThousandProductsPageByPageKeepTheWindowAnswering)
{
    // 10,002 products in pages of a hundred; the last page comes late, so the sync still runs
    // when the tab is clicked.
    const auto data = largeCatalog (10000);
    ASSERT_NO_FATAL_FAILURE (serve (data));
    const auto products = data["products"].size();
    const auto lastPage = (products + 99) / 100;
    ASSERT_TRUE (store->control (StoreStandIn::fault ("/api/products", { { "page", lastPage }, { "delay", 8000 } })));

    MessageThreadProbe probe;
    beginSession();

    ASSERT_TRUE (waitFor ([&] { return catalogMessages.received.size() >= 20 || syncDone(); })) << syncState();
    ASSERT_FALSE (syncDone()) << "the sync ended before the tab was clicked";
    ASSERT_TRUE (clickStoreTab());
    EXPECT_FALSE (syncDone()) << "the click was answered only after the sync";

    ASSERT_TRUE (waitFor ([&] { return syncDone(); })) << syncState();
    ASSERT_TRUE (runPastTheLastPage());

    ASSERT_TRUE (probe.finish());
    report ("paged sync", probe);
    EXPECT_LE (probe.longestWorkMs(), kLongestWorkMs);
    EXPECT_LE (probe.longestWaitMs(), kLongestWaitMs);

    // The coalesced builds caught up: the tab lists what a tab made now lists.
    auto& storeTab = *ui->GetLibraryTab (ZEPH_LIB_STORE);
    const auto expected = headerCount (*std::make_unique<ZephLibrary> (&objects, ZEPH_LIB_STORE), "All");
    EXPECT_GT (expected, 7000);
    EXPECT_TRUE (waitFor ([&] { return headerCount (storeTab, "All") == expected; })) << headerCount (storeTab, "All");
}

TEST_F (LibrarySyncWindow, OneEmojiInAWholeCatalogPageKeepsTheWindowAnswering)
{
    // 9,990 products (under the most a page may hold) in one page of over 3.7 MB, one of them
    // with an emoji in its name, which the store escapes as a pair of halves.
    auto data = describedCatalog (9990, 140);
    data.getDynamicObject()->setProperty ("page_size", 20000);

    for (auto& product : *data["products"].getArray())
        if ((int) product["id"] == 77)
            product.getDynamicObject()->setProperty ("name", emojiName);

    ASSERT_GT (juce::JSON::toString (data["products"], true).getNumBytesAsUTF8(), (size_t) 3700000);
    ASSERT_NO_FATAL_FAILURE (serve (data));

    // The user's library comes late, so the sync still runs when the tab is clicked.
    ASSERT_TRUE (store->control (StoreStandIn::fault ("/api/library", { { "delay", 8000 } })));

    MessageThreadProbe probe;
    beginSession();

    // Asked from a thread of its own: the stand-in answers only once it has written the page,
    // and a call from the message thread would stall it in the test's stead.
    std::atomic<bool> pageAsked { false };
    std::thread watcher ([&]
    {
        for (int i = 0; i < kSyncMs / 20 && ! pageAsked; ++i)
            if (store->requestsTo ("/api/products").size() >= 1)
                pageAsked = true;
            else
                juce::Thread::sleep (20);
    });

    const auto asked = waitFor ([&] { return pageAsked.load(); });
    watcher.join();
    ASSERT_TRUE (asked);
    ASSERT_TRUE (clickStoreTab());
    EXPECT_FALSE (syncDone()) << "the click was answered only after the sync";

    ASSERT_TRUE (waitFor ([&] { return syncDone(); })) << syncState();
    ASSERT_TRUE (runPastTheLastPage());

    TCatItem item;
    ASSERT_GE (web().catalog->GetItemByID ("77", item), 0);
    EXPECT_EQ (item.name, emojiName);

    ASSERT_TRUE (probe.finish());
    report ("one-page sync", probe);
    EXPECT_LE (probe.longestWorkMs(), kLongestWorkMs);
    EXPECT_LE (probe.longestWaitMs(), kLongestWaitMs);
}

TEST_F (LibrarySyncWindow, TenThousandOwnedModulesPageByPageKeepTheWindowAnsweringPastTheLastPage)
{
    // Every module owned and none installed: after the last page the catalog hands all of them
    // to the download pool, while the Modules tab shows them.
    ASSERT_NO_FATAL_FAILURE (syncAndProbePastTheLastPage (ownedCatalog (10000), "paged sync of owned modules"));
    EXPECT_GE (ownedModulesNotInstalled(), 9900) << "the fixture: owned modules without their file";
}

TEST_F (LibrarySyncWindow, AOnePageFirstSyncOfTenThousandOwnedModulesKeepsTheWindowAnswering)
{
    // The catalog and the user's library each in one page, as many as a page of the catalog may hold.
    constexpr int count = 9990;
    auto data = ownedCatalog (count);
    data.getDynamicObject()->setProperty ("page_size", 20000);
    ASSERT_NO_FATAL_FAILURE (syncAndProbePastTheLastPage (data, "one-page first sync of owned modules"));
    EXPECT_GE (ownedModulesNotInstalled(), count - 100) << "the fixture: owned modules without their file";
}

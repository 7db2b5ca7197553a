/*
 * Runs the catalog synchronisation over real requests and, where the order of pages or the content
 * matters, feeds pages straight into the catalog. The client takes named actions from a queue,
 * fetches lists page by page and sends a message for each outcome; the catalog listens, merges the
 * pages on the message thread and broadcasts its own messages. Those arrive later, so tests wait
 * for them before reading items. The client and the catalog have separate locks, and one test
 * shows that a merge does not need the client's. The fixture can swap the store's data in the
 * middle of a test.
 */
#include "core/ZephrinConstants.h"
#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/StoreStandIn.h"

#include <thread>

// After log-in the store's products, the user's library and the user's prices reach the catalog
// page by page over real requests; the catalog reconciles ownership, writes its file and says
// "catalog_ready". Paging, ratings and hostile replies are checked against the stand-in store.

namespace
{
juce::var json (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// Keeps the catalog's own broadcasts in order of arrival, apart from the client's messages, which
// the base fixture collects. Broadcasts are delivered through the message loop, so a test has to
// wait before it reads them.
struct CatalogMessages : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override  { received.add (message); }
    juce::StringArray received;
};

// Stands in for the window that would ask the user. Each entry is one question with the number of
// updates it named, so an empty list means nobody was asked.
struct FocusedStandIn : public ZephrinWeb::TFocusedInterface
{
    void DoAskToDownloadModulesDialog (int count) override  { asked.add (count); }
    juce::Array<int> asked;
};

juce::StringArray pathsOf (const juce::Array<juce::var>& requests)
{
    juce::StringArray paths;

    for (auto& r : requests)
        paths.add (r["path"].toString());

    return paths;
}

class StoreCatalogSync : public StoreStandInTest
{
protected:
    void SetUp() override
    {
        StoreStandInTest::SetUp();
        catalog().addActionListener (&catalogMessages);
    }

    // The listener is a member of this fixture and must be off the catalog before the base tears
    // down. The catalog is reached through the client, so it is touched only while a client
    // instance exists.
    void TearDown() override
    {
        if (ZephrinWeb::mInstance != nullptr)
            catalog().removeActionListener (&catalogMessages);

        StoreStandInTest::TearDown();
    }

    // Looked up through the client on each call instead of being stored, since a test may restart
    // the client.
    Catalog& catalog()  { return *web().catalog; }

    /** Replaces the stand-in's data with the default users plus the given store lists. */
    void serve (const juce::String& listsJson)
    {
        auto data = StoreStandIn::defaultData();
        const auto lists = json (listsJson);

        // A list given here replaces the default of the same name, and names not given, such as
        // the users, stay. The text has to parse to a JSON object, because anything else has no
        // properties to walk.
        for (auto& p : lists.getDynamicObject()->getProperties())
            data.getDynamicObject()->setProperty (p.name, p.value);

        serveData (data);
    }

    /** Replaces the stand-in's data. */
    void serveData (const juce::var& data)
    {
        // The listener is taken off before the client is pointed elsewhere and then registered on
        // whichever catalog web() holds afterwards.
        catalog().removeActionListener (&catalogMessages);
        store = std::make_unique<StoreStandIn> (home().getChildFile ("store2"), data);
        // A fatal assertion here leaves just this helper, not the test that called it. A caller
        // that must stop as well wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE (store->isRunning());
        pointClientAt (store->baseURL());
        catalog().addActionListener (&catalogMessages);
    }

    void logInAsAna()
    {
        ZephrinWeb::TZephWebVars vars;
        vars.username = "ana@example.com";
        vars.accessToken = "tok-ana-1";
        // Stored before the actions start, so that their requests already carry the token.
        web().SetZephWebVars (vars);
    }

    /** Queues the actions with a token and starts the first. */
    void run (juce::StringArray actions)
    {
        logInAsAna();
        {
            const juce::ScopedLock sl (web());
            // Replaces whatever was queued. The lock is released before the first action is
            // started.
            web().actionQueue = actions;
        }
        web().HandleNextAction();
    }

    // Returns a copy made under the lock, so a test can compare it while the client's thread goes
    // on changing the queue.
    juce::StringArray queue()
    {
        const juce::ScopedLock sl (web());
        return web().actionQueue;
    }

    CatalogMessages catalogMessages;
};

// Three products at two per page make two catalog pages, while the library and the prices fit one
// page each. The prices are written as "$9.99", "12.99" and "29" to cover the forms the catalog
// must read, and the user's price of 799 cents for product 9 differs from its base price.
const juce::String sessionLists = R"({
    "page_size": 2,
    "timestamp": "2026-03-04T05:06:07.000+01:00",
    "products": [
        {"id": 9, "name": "Nine", "type": "modules", "package_name": "com.maker.nine", "class_name": "Nine",
         "category": "Filters", "manufacturer_name": "Maker", "base_price": "$9.99", "icon_id": 90},
        {"id": 12, "name": "Twelve", "type": "presets", "category": "Keys", "base_price": "12.99"},
        {"id": 100, "name": "Hundred", "type": "bundles", "products": [9, 12], "base_price": "29"}
    ],
    "library": {"ana@example.com": [
        {"id": 12, "compatible_build": 3, "purchase_date": "2021-05-06 07:08:09", "status": "in_beta",
         "edit_url": "https://example.com/e/12"}
    ]},
    "prices": {"ana@example.com": [
        {"id": 9, "price": 799, "price_in_dollars": "$7.99"}
    ]}
})";
} // namespace

//==============================================================================
TEST_F (StoreCatalogSync, ALogInFillsTheCatalogPageByPageAndASecondProcessReadsItBack)
{
    serve (sessionLists);
    // The ratings say "catalog_ready" too; here they fail, so the sync's own messages are seen.
    ASSERT_TRUE (store->control (StoreStandIn::fault ("/api/products/ratings", { { "status", 500 } })));
    // The token is set before Start, so this session begins as an already logged-in user.
    logInAsAna();
    web().Start (nullptr, true, true, true);

    // Both messages are awaited because the checks below need the merged items as well as the
    // started downloads.
    ASSERT_TRUE (waitFor ([&] { return catalogMessages.received.contains (CATALOG_READY)
                                       && catalogMessages.received.contains (INITIATED_USER_DOWNLOADS); }))
        << catalogMessages.received.joinIntoString (",") << " / " << messages.joinIntoString (",");

    const auto ready = catalogMessages.received.indexOf (CATALOG_READY);
    juce::StringArray before;

    // Only messages that stand for a merged page are counted. Download and refresh messages can
    // fall anywhere between them and would make the comparison depend on timing.
    for (int i = 0; i < ready; ++i)
        if (catalogMessages.received[i] != INITIATED_USER_DOWNLOADS && catalogMessages.received[i] != ZW_REFRESHING_FROM_SERVER)
            before.add (catalogMessages.received[i]);

    // Four pages arrive: two of the catalog, one of the library and one of prices. The one that
    // completes the sync says "ready", so three partial messages come before it, whatever order
    // the lists finish in.
    EXPECT_EQ (before, juce::StringArray (PARTIAL_CATALOG_READY, PARTIAL_CATALOG_READY, PARTIAL_CATALOG_READY));

    // Whole addresses are compared, so the order of the parameters counts too, and the library's
    // differs from that of the other two.
    EXPECT_EQ (pathsOf (store->requestsTo ("/api/products")),
               juce::StringArray ({ "/api/products?server_api=2&ecosystem_id=1&api_version=0&page=1",
                                    "/api/products?server_api=2&ecosystem_id=1&api_version=0&page=2" }));
    EXPECT_EQ (pathsOf (store->requestsTo ("/api/library")),
               juce::StringArray ("/api/library?ecosystem_id=1&api_version=0&server_api=2&page=1"));
    EXPECT_EQ (pathsOf (store->requestsTo ("/api/me/product-prices")),
               juce::StringArray ("/api/me/product-prices?server_api=2&ecosystem_id=1&api_version=0&page=1"));

    // The prefix also takes in the ratings request. The page lists above have already shown that
    // there are requests to check, so the loop cannot pass by finding none.
    for (auto& r : store->requests())
        if (r["path"].toString().startsWith ("/api/products") || r["path"].toString().startsWith ("/api/library"))
            EXPECT_EQ (r["headers"].getProperty ("Authorization", {}).toString(), "Bearer tok-ana-1");

    const auto vars = web().GetZephWebVars();
    EXPECT_GT (vars.lastCatalogCheck.toMilliseconds(), 0) << "set after the catalog's last page";
    EXPECT_GT (vars.lastProductCheck.toMilliseconds(), 0) << "set after the library's last page";

    TCatItem nine, twelve, hundred;
    ASSERT_GE (catalog().GetItemByID ("9", nine), 0);
    ASSERT_GE (catalog().GetItemByID ("12", twelve), 0);
    ASSERT_GE (catalog().GetItemByID ("100", hundred), 0);
    EXPECT_EQ (nine.priceInUSCents, 799) << "the user's price";
    EXPECT_EQ (nine.fullyQualifiedPackage, "com/maker/nine/Nine");
    // The text "12.99" becomes 1299 cents, and "29" without decimals becomes 2900.
    EXPECT_EQ (twelve.priceInUSCents, 1299);
    EXPECT_EQ (hundred.priceInUSCents, 2900);
    EXPECT_TRUE (twelve.bOwnedByUser);
    EXPECT_TRUE (twelve.bIsInBeta);
    EXPECT_EQ (twelve.editURL, "https://example.com/e/12");
    EXPECT_EQ (twelve.compatibleBuild, 3);
    EXPECT_TRUE (twelve.isNewProduct);
    // The store sends a space between date and time, and the result must equal the same moment
    // written with a "T".
    EXPECT_EQ (twelve.acquiredDate, juce::Time::fromISO8601 ("2021-05-06T07:08:09"));
    EXPECT_FALSE (nine.bOwnedByUser);
    // The store's timestamp is kept as text, zone included, because the ratings request sends it
    // back to the store.
    EXPECT_EQ (catalog().catalogUpdateDate, "2026-03-04T05:06:07.000+01:00");
    // Each catalog or library success after both are in starts them again; how many arrive after
    // that point depends on when the message thread takes the pages.
    ASSERT_FALSE (catalog().downloadAllCalls.isEmpty()) << "asked for nothing: downloads start";

    for (const auto skipUpdates : catalog().downloadAllCalls)
        EXPECT_FALSE (skipUpdates) << "asked for nothing: updates too";

    // A second process of the same user reads what the sync wrote.
    juce::Array<TCatItem> first;
    // The items are copied out before the restart, so they can still be compared once the old
    // client is gone.
    catalog().GetItems (first, nullptr);
    catalog().removeActionListener (&catalogMessages);
    restartClient();
    {
        const juce::ScopedLock sl (catalog().lock);
        catalog().ReadCatalog();
    }

    juce::Array<TCatItem> second;
    catalog().GetItems (second, nullptr);
    // Fatal, because the loop below indexes both lists with the same number. Comparing by position
    // also requires that the order of the items survives the file.
    ASSERT_EQ (second.size(), first.size());

    for (int i = 0; i < first.size(); ++i)
    {
        const auto& a = first.getReference (i);
        const auto& b = second.getReference (i);
        EXPECT_EQ (a.productID, b.productID);
        EXPECT_EQ (a.name, b.name);
        EXPECT_EQ (a.priceInUSCents, b.priceInUSCents);
        EXPECT_EQ (a.localizedDisplayPrice, b.localizedDisplayPrice);
        EXPECT_EQ (a.bOwnedByUser, b.bOwnedByUser);
        EXPECT_EQ (a.compatibleBuild, b.compatibleBuild);
        EXPECT_EQ (a.acquiredDate, b.acquiredDate);
        EXPECT_EQ (a.category, b.category);
        EXPECT_EQ (a.relatedProducts, b.relatedProducts);
        EXPECT_EQ (a.fullyQualifiedPackage, b.fullyQualifiedPackage);
        EXPECT_EQ (a.imageID, b.imageID);
    }

    EXPECT_EQ (catalog().catalogUpdateDate, "2026-03-04T05:06:07.000+01:00");
    catalog().addActionListener (&catalogMessages);
}

TEST_F (StoreCatalogSync, ProductObjectsWithPricesMakeTheSyncCompleteWithoutTheUsersPrices)
{
    // The products carry regular_price. With that, the library and the catalog are enough to
    // complete the sync; pages that have just base_price, as in the date test at the end, still
    // wait for the price list.
    serve (R"({"page_size": 5,
        "products": [{"id": 1, "name": "One", "regular_price": "$1.00"}],
        "library": {"ana@example.com": [{"id": 1, "compatible_build": 2}]}})");
    run ({ "getCatalogAndUserProductAtSameTime" });

    ASSERT_TRUE (waitFor ([&] { return catalogMessages.received.contains (CATALOG_READY); }))
        << catalogMessages.received.joinIntoString (",");
    EXPECT_TRUE (store->requestsTo ("/api/me/product-prices").isEmpty());
    // The catalog file must exist as well: the sync counts as complete for writing, not merely for
    // the message.
    EXPECT_TRUE (juce::File (catalog().GetProductCatalogCacheFile (false)).existsAsFile());
}

//==============================================================================
namespace
{
// One paging scenario. Both outcome flags can be true in the same row, since a page that arrives
// reports success before a later one fails; completed tells whether the request as a whole ended
// well.
struct PagingCase
{
    const char* name;
    juce::String lists;                            // the stand-in's lists
    std::vector<juce::var> faults;
    juce::StringArray pages;                       // the page numbers asked, in order
    bool succeeded, failed;                        // catalog_getInfo_success / _fail seen
    bool completed;                                // the action queue advanced
};

// Builds products with the ids 1 to count, so products (3, 1) is served as three pages of one
// product each.
juce::String products (int count, int pageSize)
{
    juce::StringArray items;

    for (int i = 1; i <= count; ++i)
        items.add ("{\"id\": " + juce::String (i) + ", \"name\": \"P" + juce::String (i) + "\"}");

    return "{\"page_size\": " + juce::String (pageSize) + ", \"products\": [" + items.joinIntoString (",") + "]}";
}
}

TEST_F (StoreCatalogSync, PagingFollowsOnlyThePagesTheStoreReallyServes)
{
    // Forges the reply to one page number, with a single product whose id is that number. The meta
    // text is pasted in behind the data list, so it must be empty or begin with a comma.
    const auto page = [] (int asked, const juce::String& meta)
    {
        return StoreStandIn::fault ("/api/products", { { "page", asked }, { "status", 200 },
                                         { "body", "{\"data\": [{\"id\": " + juce::String (asked) + "}]" + meta + "}" } });
    };

    // A missing, mistyped or negative page count means one page, and the request completes. A
    // current page that does not match the one asked ends it as a failure: page 2 answering "1 of
    // 3" stops there instead of being asked for again. A huge last page is followed up to maxPages
    // and then fails too.
    const std::vector<PagingCase> cases {
        { "three pages", products (3, 1), {}, { "1", "2", "3" }, true, false, true },
        { "no meta: page 1 of 1", products (3, 1), { page (1, "") }, { "1" }, true, false, true },
        { "current page stuck", products (3, 1), { page (2, ", \"meta\": {\"current_page\": 1, \"last_page\": 3}") },
          { "1", "2" }, true, true, false },
        { "last page negative", products (3, 1), { page (1, ", \"meta\": {\"current_page\": 1, \"last_page\": -4}") },
          { "1" }, true, false, true },
        { "last page 2^31-1: stops after the most pages", products (3, 1),
          { page (1, ", \"meta\": {\"current_page\": 1, \"last_page\": 2147483647}"),
            page (2, ", \"meta\": {\"current_page\": 2, \"last_page\": 2147483647}"),
            page (3, ", \"meta\": {\"current_page\": 3, \"last_page\": 2147483647}") },
          { "1", "2", "3" }, true, true, false },
        { "refused page 2", products (3, 1), { StoreStandIn::fault ("/api/products", { { "page", 2 }, { "status", 500 } }) },
          { "1", "2" }, true, true, false },
        { "page that is not JSON", products (3, 1), { StoreStandIn::fault ("/api/products", { { "page", 1 }, { "status", 200 }, { "body", "<html>" } }) },
          { "1" }, false, true, false },
        { "page numbers of the wrong type", products (3, 1),
          { page (1, ", \"meta\": {\"current_page\": \"1\", \"last_page\": [3]}") }, { "1" }, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        serve (c.lists);
        // A low limit lets the 2^31-1 row reach it after three pages.
        web().maxPages = 3;

        for (auto& f : c.faults)
            ASSERT_TRUE (store->control (f));

        messages.clear();
        // "next" is a marker and not a real action. A completed request takes it off the queue,
        // and a failed one leaves it there.
        run ({ "getCatalog", "next" });

        // A failing row may report success for its first page, so the wait is for the failure
        // message there. A completed row must also have advanced the queue, which can happen after
        // the success message.
        ASSERT_TRUE (waitFor ([&] { return messages.contains (c.failed ? ZW_CATALOG_FAIL : ZW_CATALOG_SUCCESS)
                                           && (! c.completed || queue().isEmpty()); }))
            << messages.joinIntoString (",");
        // Nothing more is asked once the request has ended.
        pumpMessages (200);

        juce::StringArray asked;

        for (auto& r : store->requestsTo ("/api/products"))
            asked.add (juce::URL ("http://x" + r["path"].toString()).getParameterValues()[3]);

        EXPECT_EQ (asked, c.pages);
        EXPECT_EQ (messages.contains (ZW_CATALOG_SUCCESS), c.succeeded);
        EXPECT_EQ (messages.contains (ZW_CATALOG_FAIL), c.failed);
        EXPECT_TRUE (messages.contains (ZW_RETRIEVING_CATALOG));
        EXPECT_EQ (queue().isEmpty(), c.completed) << "the queue advances only on a completed request";

        // The catalog took the pages on the message thread; what is left waits for the next call.
        EXPECT_TRUE (web().GetCatalogResults().isEmpty());

        {
            // A failed row leaves "next" behind; it is removed so that it cannot carry over into
            // the following row.
            const juce::ScopedLock sl (web());
            web().actionQueue.clear();
        }
    }
}

// The action fetches two lists side by side, and each one that completes takes the next name off
// the queue. "first" and "second" therefore go and "third" stays, and the extra pumping would
// reveal a third step.
TEST_F (StoreCatalogSync, TheCombinedActionAdvancesTheQueueTwice)
{
    serve (products (2, 1));
    run ({ "getCatalogAndUserProductAtSameTime", "first", "second", "third" });

    ASSERT_TRUE (waitFor ([&] { return queue() == juce::StringArray ("third"); })) << queue().joinIntoString (",");
    pumpMessages (200);
    EXPECT_EQ (queue(), juce::StringArray ("third")) << "twice: once per completed list";
}

TEST_F (StoreCatalogSync, ARefusedLibraryPageAsksForTheLogInAndKeepsTheEarlierPage)
{
    serve (R"({"page_size": 1, "library": {"ana@example.com": [{"id": 1}, {"id": 2}]}})");
    ASSERT_TRUE (store->control (StoreStandIn::fault ("/api/library", { { "page", 2 }, { "status", 401 }, { "body", "{}" } })));
    catalog().removeActionListener (&catalogMessages);
    // Without this the catalog would collect the first page as soon as it arrived, and there would
    // be nothing left to examine.
    web().removeActionListener (web().catalog.get());   // the pages stay in the record
    run ({ "getUserProducts" });

    ASSERT_TRUE (waitFor ([&] { return messages.contains (ZW_USER_PRODUCTS_FAIL); })) << messages.joinIntoString (",");
    EXPECT_TRUE (messages.contains (ZW_USER_PRODUCTS_SUCCESS));
    EXPECT_TRUE (web().GetZephWebVars().accessToken.isEmpty()) << "401 ends the session's token";

    // Fetching the results also empties the record, which the second call below confirms. Page 1
    // is still there although page 2 was refused.
    const auto pages = web().GetUserProductResults();
    ASSERT_EQ (pages.size(), 1);
    EXPECT_EQ (pages[0]["data"][0]["id"].toString(), "1");
    EXPECT_TRUE (web().GetUserProductResults().isEmpty());
    web().addActionListener (web().catalog.get());
}

//==============================================================================
TEST_F (StoreCatalogSync, RatingsAskForChangesSinceTheEscapedTimestampAndUpdateKnownItems)
{
    // Holds one good entry, one without an id, one for an unknown product, one with an id as text
    // and unusable numbers, and one that is no object. Just the first and fourth can match the two
    // items inserted below.
    serve (R"({"ratings": [{"product_id": 5, "avg_rating": 3.5, "num_reviews": 7}, {"avg_rating": 1},
                           {"product_id": 999, "avg_rating": 1}, {"product_id": "6", "avg_rating": "x", "num_reviews": 1e20}, 17]})");
    {
        const juce::ScopedLock sl (catalog().lock);
        catalog().catalogUpdateDate = "2026-01-02T03:04:05.000+01:00";
        TCatItem five, six;
        five.productID = "5";
        six.productID = "6";
        catalog().InsertItem (five);
        catalog().InsertItem (six);
    }

    run ({ "getReviews", "after" });
    // The message shows that the ratings were merged, and the empty queue shows that the request
    // completed and took "after" with it.
    ASSERT_TRUE (waitFor ([&] { return catalogMessages.received.contains (CATALOG_READY) && queue().isEmpty(); }));

    const auto asked = store->requestsTo ("/api/products/ratings");
    ASSERT_EQ (asked.size(), 1);
    const auto path = asked[0]["path"].toString();
    // A bare plus in a query is commonly read as a space, which would spoil the time zone. It is
    // therefore escaped as %2B, like the colons as %3A.
    EXPECT_EQ (path, "/api/products/ratings?changes_since=2026-01-02T03%3A04%3A05.000%2B01%3A00");
    EXPECT_EQ (juce::URL::removeEscapeChars (path.fromFirstOccurrenceOf ("=", false, false)), "2026-01-02T03:04:05.000+01:00")
        << "the \"+\" reaches the store as a plus";

    TCatItem five, six;
    catalog().GetItemByID ("5", five);
    catalog().GetItemByID ("6", six);
    EXPECT_FLOAT_EQ (five.ratings, 3.5f);
    EXPECT_EQ (five.num_reviews, 7);
    // The text "x" is read as a rating of 0, and the count of 1e20 is held at the largest 32-bit
    // integer, 2147483647, instead of overflowing.
    EXPECT_FLOAT_EQ (six.ratings, 0.0f);
    EXPECT_EQ (six.num_reviews, 2147483647);
    EXPECT_EQ (catalog().items.size(), 2) << "unknown ids are not added";
}

TEST_F (StoreCatalogSync, RatingsWhoseDataIsNoListChangeNothing)
{
    // The list is replaced by an object that uses the product id as a key, which must not be
    // mistaken for ratings.
    ASSERT_TRUE (store->control (StoreStandIn::fault ("/api/products/ratings", { { "status", 200 }, { "body", "{\"data\": {\"5\": 1}}" } })));
    {
        const juce::ScopedLock sl (catalog().lock);
        TCatItem five;
        five.productID = "5";
        catalog().InsertItem (five);
    }

    run ({ "getReviews", "after" });
    ASSERT_TRUE (waitFor ([&] { return queue().isEmpty(); }));
    // This catalog has no update date yet, so changes_since goes out empty.
    EXPECT_EQ (store->requestsTo ("/api/products/ratings")[0]["path"].toString(), "/api/products/ratings?changes_since=");
    pumpMessages (200);
    EXPECT_FALSE (catalogMessages.received.contains (CATALOG_READY));
    TCatItem five;
    catalog().GetItemByID ("5", five);
    // 5.0 is what a new item starts with, so the rating was not touched. The action still counts
    // as done, because the queue went on.
    EXPECT_FLOAT_EQ (five.ratings, 5.0f);
}

TEST_F (StoreCatalogSync, TheCatalogMergesWhileTheClientLockIsHeldElsewhere)
{
    // The catalog never waits for the client lock while it holds its own: a merge goes through
    // while another thread holds the client lock.
    std::atomic<bool> holding { false }, release { false };
    std::thread holder ([&]
    {
        const juce::ScopedLock sl (web());
        holding = true;

        while (! release)
            juce::Thread::sleep (1);
    });

    // The merge must not begin before the other thread really has the lock, or the test would
    // prove nothing.
    while (! holding)
        juce::Thread::sleep (1);

    std::atomic<bool> merged { false };
    std::thread merger ([&]
    {
        catalog().UpdateCatalog (json (R"({"data": [{"id": 1, "name": "One"}]})"), Catalog::updateFullCatalog, true);
        juce::Array<TCatItem> all;
        catalog().GetItems (all, nullptr);
        TCatItem one;
        catalog().GetItemByID ("1", one);
        merged = true;
    });

    // A merge that blocked on the client lock would wait until release is set. The limit of 20
    // seconds turns that into a failed check instead of a test that hangs.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (! merged && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    // Checked before the lock is let go, since a blocked merge could finish afterwards and hide
    // the problem. It is not fatal, so both threads are still joined; leaving with a joinable
    // std::thread would end the program.
    EXPECT_TRUE (merged.load());
    release = true;
    holder.join();
    merger.join();
}

//==============================================================================
TEST_F (StoreCatalogSync, OwnershipOfTheFirstAccountDoesNotSurviveAnotherAccountsLogIn)
{
    // Each account owns a different product, so a leftover from the first shows at once. The
    // products carry regular_price, which lets both syncs complete without a price list.
    serve (R"({"page_size": 10,
        "products": [{"id": 1, "name": "One", "regular_price": "1"}, {"id": 2, "name": "Two", "regular_price": "2"}],
        "library": {"ana@example.com": [{"id": 1, "compatible_build": 1}], "ben@example.com": [{"id": 2, "compatible_build": 1}]}})");
    run ({ "getCatalogAndUserProductAtSameTime" });
    ASSERT_TRUE (waitFor ([&] { return catalogMessages.received.contains (INITIATED_USER_DOWNLOADS); }));

    TCatItem one;
    catalog().GetItemByID ("1", one);
    ASSERT_TRUE (one.bOwnedByUser);

    // Ben logs in with his password on the same client.
    catalogMessages.received.clear();
    // Ends Ana's session. The cleared queue keeps actions left over from it from running before
    // Ben's log-in.
    web().OnBadAccessToken (nullptr);
    {
        const juce::ScopedLock sl (web());
        web().actionQueue.clear();
    }
    web().LogIn (nullptr, "ben@example.com", "secret-two");
    ASSERT_TRUE (waitFor ([&] { return catalogMessages.received.contains (INITIATED_USER_DOWNLOADS); }))
        << messages.joinIntoString (",");

    TCatItem two;
    catalog().GetItemByID ("1", one);
    catalog().GetItemByID ("2", two);
    EXPECT_FALSE (one.bOwnedByUser) << "Ana's product is not Ben's";
    EXPECT_TRUE (two.bOwnedByUser);
    // The list of owned ids is replaced as well as the flag on each item, so it holds "2" and not
    // both.
    EXPECT_EQ (catalog().ownedIds, juce::StringArray ("2"));
}

//==============================================================================
namespace
{
// items is the number of catalog items expected after merging the page into an empty catalog, and
// it is the same for all three update modes.
struct HostilePage
{
    const char* name;
    juce::String page;
    int items;
}; 
}

TEST_F (StoreCatalogSync, HostilePagesFailClearlyAndLeaveTheCatalogWhole)
{
    juce::StringArray many;

    for (int i = 0; i < 100000; ++i)
        many.add ("{\"id\":" + juce::String (i + 1) + "}");

    // An element is skipped when it is not an object or its id is unusable, whereas wrong types in
    // other fields still leave an item. A page with too many elements is left out whole instead of
    // being cut to a limit, hence 0 items for 100,000.
    const std::vector<HostilePage> pages {
        { "no data", "{\"meta\": {}}", 0 },
        { "data not a list", "{\"data\": {\"id\": 1}}", 0 },
        { "elements not objects", "{\"data\": [1, \"x\", null, [2], true]}", 0 },
        { "100,000 elements", "{\"data\": [" + many.joinIntoString (",") + "]}", 0 },
        { "duplicate ids", "{\"data\": [{\"id\": 3, \"name\": \"a\"}, {\"id\": 3, \"name\": \"b\"}]}", 1 },
        { "unusable ids", "{\"data\": [{\"id\": \"\"}, {\"id\": \"../x\"}, {\"id\": \"12abc\"}, {\"id\": \""
                          + juce::String::repeatedString ("1", 1000) + "\"}]}", 0 },
        { "wrong types", "{\"data\": [{\"id\": 4, \"name\": [1], \"current_build\": \"x\", \"avg_rating\": {}, \"sounds\": 5,"
                         " \"settings\": 7, \"products\": \"1,2\", \"manufacturer_id\": 1e300}]}", 1 },
    };

    for (const auto& p : pages)
    {
        catalog().Clear();

        // Library and price pages also create items for ids the catalog does not know yet, so the
        // same count holds in each mode. The ratings test above shows the opposite: ratings do not
        // add items.
        for (auto mode : { Catalog::updateFullCatalog, Catalog::updateOwnedProducts, Catalog::updateUserPrices })
        {
            catalog().Clear();
            catalog().UpdateCatalog (json (p.page), mode, false);
            EXPECT_EQ (catalog().items.size(), p.items) << p.name << " in mode " << (int) mode;
        }
    }

    TCatItem three;
    catalog().UpdateCatalog (json ("{\"data\": [{\"id\": 3, \"name\": \"a\"}, {\"id\": 3, \"name\": \"b\"}]}"), Catalog::updateFullCatalog, false);
    catalog().GetItemByID ("3", three);
    EXPECT_EQ (three.name, "b") << "the later element of a repeated id wins";
}

TEST_F (StoreCatalogSync, APageOfMoreElementsThanTheCatalogTakesIsToldAsAFailure)
{
    // 10,002 products in one page: more than a page may hold, so the catalog would leave it out.
    auto data = StoreStandIn::libraryData (10000, 3, 3);
    // A page size above the number of products makes the store send all of them in one page.
    data.getDynamicObject()->setProperty ("page_size", 20000);
    ASSERT_NO_FATAL_FAILURE (serveData (data));

    run ({ "getCatalog" });
    // Waits for either outcome, so a wrong success shows up in the checks below instead of as a
    // timeout. The longer limit allows for building and parsing such a large page.
    ASSERT_TRUE (waitFor ([&] { return messages.contains (ZW_CATALOG_FAIL) || messages.contains (ZW_CATALOG_SUCCESS); }, 60000))
        << messages.joinIntoString (",");
    pumpMessages (200);

    EXPECT_TRUE (messages.contains (ZW_CATALOG_FAIL)) << messages.joinIntoString (",");
    EXPECT_FALSE (messages.contains (ZW_CATALOG_SUCCESS)) << "the status strip would say the catalog arrived";
    EXPECT_TRUE (catalog().items.isEmpty());
    EXPECT_FALSE (catalog().bCatalogReceived);
}

//==============================================================================
TEST_F (StoreCatalogSync, OwnedUpdatesAreAskedAboutOnlyThroughTheFocusedInterface)
{
    struct Case { const char* name; bool ask; bool focused; int updates; juce::Array<int> asked; juce::Array<bool> downloads; };

    // When the user is to be asked, a pending update holds the downloads back: the question goes
    // out if there is an interface to ask through, and otherwise nothing starts. With no updates,
    // or without asking, downloads start with skipUpdates false.
    const Case cases[] = {
        { "two updates, asked", true, true, 2, { 2 }, {} },
        { "one update, asked", true, true, 1, { 1 }, {} },
        { "no focused interface: nothing starts", true, false, 2, {}, {} },
        { "nothing to update: downloads start", true, true, 0, {}, { false } },
        { "not asked: downloads start", false, true, 2, {}, { false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FocusedStandIn focused;
        catalog().Clear();
        catalog().downloadAllCalls.clear();
        catalogMessages.received.clear();

        for (int i = 0; i < 3; ++i)
        {
            // Installed modules; the first ones have a newer compatible build.
            TCatItem module;
            module.productID = juce::String (i + 1);
            module.productType = "modules";
            module.bOwnedByUser = true;
            module.revisionNumber = 1;
            // With two updates, modules 1 and 2 have build 2 against the installed revision 1, and
            // module 3 has 1 against 1 and is up to date.
            module.compatibleBuild = i < c.updates ? 2 : 1;
            const auto file = home().getChildFile ("m" + module.productID + ".module");
            // The module must exist on disk at the path the item names, to stand for an installed
            // one.
            file.replaceWithText ("m");
            module.filePath = file.getFullPathName();
            catalog().InsertItem (module);
        }

        // These flags make the catalog behave as if both lists had arrived, so the decision can be
        // tested without a request.
        catalog().bAskBeforeUpdate = c.ask;
        catalog().bCatalogReceived = true;
        catalog().bOwnedReceived = true;

        if (c.focused)
            web().SetFocusedInterface (&focused);

        // Calls the listener directly with the message a finished library page would send.
        // INITIATED_USER_DOWNLOADS follows in every row, even where no download starts, so it
        // marks the end of the decision.
        catalog().actionListenerCallback (ZW_USER_PRODUCTS_SUCCESS);
        ASSERT_TRUE (waitFor ([&] { return catalogMessages.received.contains (INITIATED_USER_DOWNLOADS); }));
        EXPECT_EQ (focused.asked, c.asked);
        EXPECT_EQ (catalog().downloadAllCalls, c.downloads);
        web().ClearFocusedInterface (&focused);
    }
}

TEST_F (StoreCatalogSync, TheCatalogsDateIsKeptWhicheverListCompletesTheSync)
{
    // The store dates its catalog pages only; the lists' last pages reach the catalog in any
    // order, so the sync may complete on a library or price page.
    const auto catalogPage = [] (const char* timestamp, int id)
    {
        return json (juce::String (R"({"timestamp": ")") + timestamp + R"(", "data": [{"id": )" + juce::String (id)
                     + R"(, "name": "P", "type": "modules", "base_price": "$1.00"}]})");
    };

    const juce::var library = json (R"({"data": [{"id": 9, "compatible_build": 1}]})");
    const juce::var prices = json (R"({"data": [{"id": 9, "price": 799, "price_in_dollars": "$7.99"}]})");

    struct Step
    {
        juce::var page;
        Catalog::TCatalogUpdateMode mode;
        bool last;
    };

    // Two dated catalog pages, of which the second is the last, and an undated page that can take
    // its place. The flag marks the last page of its own list, not of the whole sync.
    const Step first { catalogPage ("2026-01-01T00:00:00.000+00:00", 9), Catalog::updateFullCatalog, false };
    const Step second { catalogPage ("2026-02-02T00:00:00.000+00:00", 12), Catalog::updateFullCatalog, true };
    const Step undated { json (R"({"data": [{"id": 12, "name": "P", "type": "modules"}]})"), Catalog::updateFullCatalog, true };
    const Step owned { library, Catalog::updateOwnedProducts, true };
    const Step priced { prices, Catalog::updateUserPrices, true };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        juce::String date;
    };

    // Each row completes the sync on a different list. The date must come from the latest dated
    // catalog page, so January gives way to February, while a page without a date leaves the
    // earlier value alone.
    const Case cases[] = {
        { "the catalog's last page completes it", { first, owned, priced, second }, "2026-02-02T00:00:00.000+00:00" },
        { "the prices complete it", { first, second, owned, priced }, "2026-02-02T00:00:00.000+00:00" },
        { "the library completes it", { first, second, priced, owned }, "2026-02-02T00:00:00.000+00:00" },
        { "an undated last page keeps the first page's date", { first, undated, owned, priced }, "2026-01-01T00:00:00.000+00:00" },
        { "no page dated: the stored date stays", { undated, owned, priced }, "2025-12-31T00:00:00.000+00:00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A catalog of its own, fed directly, keeps requests and the client's timing out of the
        // order being tested.
        Catalog merged;
        CatalogMessages sent;
        merged.addActionListener (&sent);
        // A date as if read from an earlier sync, which the last row expects to find unchanged.
        merged.catalogUpdateDate = "2025-12-31T00:00:00.000+00:00";

        for (const auto& step : c.steps)
            merged.UpdateCatalog (step.page, step.mode, step.last);

        // Each merged page sends one message, so the count tells when all have been delivered.
        ASSERT_TRUE (waitFor ([&] { return sent.received.size() == (int) c.steps.size(); }));
        EXPECT_EQ (sent.received[(int) c.steps.size() - 1], CATALOG_READY) << sent.received.joinIntoString (",");
        // The first "ready" is also the last message, so the sync did not report completion before
        // its final step.
        EXPECT_EQ (sent.received.indexOf (CATALOG_READY), (int) c.steps.size() - 1);
        EXPECT_EQ (merged.catalogUpdateDate, c.date);
        merged.removeActionListener (&sent);
    }
}

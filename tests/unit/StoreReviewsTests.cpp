/*
 * Checks how the store client fetches, caches and posts product reviews, and how it writes and
 * reads the JSON for them. GetProductReview answers from the cache or queues a request for the
 * client's thread, whose reply is announced as ZM_PRODUCT_REVIEW followed by the product id. The
 * tests wait for that announcement and then ask again to read what was cached. Posting sends a
 * review and, when the store accepts it, causes a new fetch of that product. The plain tests at
 * the end call the static ReviewBody and ParseJson without a client or a store.
 */
#include "core/ZephrinConstants.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/StoreStandIn.h"
#include "support/ZephrinWebTestAccess.h"

namespace
{
    /** The stand-in's reviews: product 3 with one complete review among incomplete ones, product 7
        with Ana's own, and the stand-in's switches on 8 to 12. */
    juce::var reviewData()
    {
        // The odd entries each force one path: 8 leaves out its product id and 14 names another
        // one, so both must be filed under the id asked for; 9 is not JSON; 10 and 11 fail by
        // status. Number 13 is absent on purpose and serves as the unknown product.
        return juce::JSON::parse (R"({ "reviews": {
            "3": { "product_id": 3, "avg_rating": 4.5, "num_reviews": 6, "data": [
                { "title": "Warm", "rating": 5, "comment": "Lovely filter", "username": "ben", "created_at": "2026-03-01 10:00:00" },
                { "title": "", "rating": 4, "comment": "No title", "username": "cy" },
                { "title": "No comment", "rating": 3, "comment": "", "username": "dee" },
                { "title": "No user", "rating": 2, "comment": "Nobody wrote it" },
                { "title": "Odd rating", "rating": "x", "comment": "Rated with a letter", "username": "eve" },
                { "title": "High rating", "rating": 99, "comment": "Off the scale", "username": "fay" } ] },
            "7": { "product_id": 7, "avg_rating": 3.0, "num_reviews": 1, "data": [
                { "title": "Fine", "rating": 3, "comment": "Works", "username": "ana", "created_at": "2026-04-02 09:30:00" } ] },
            "8": { "omit_product_id": true, "avg_rating": 2.0, "num_reviews": 1, "data": [
                { "title": "T", "rating": 2, "comment": "C", "username": "gus" } ] },
            "9": { "raw": "<html><body>maintenance</body></html>" },
            "10": { "status": 500 },
            "11": { "status": 401 },
            "12": { "generate": 2000, "num_reviews": 2000 },
            "14": { "product_id": 99, "num_reviews": 1, "data": "not a list" }
        } })");
    }

    // Compares whole messages, so the announcement for product 1 is not counted as one for 12. A
    // count is needed because contains() can't tell a second announcement from the first.
    int countOf (const juce::StringArray& messages, const juce::String& message)
    {
        int n = 0;

        for (auto& m : messages)
            n += m == message ? 1 : 0;

        return n;
    }
}

class StoreReviews : public StoreStandInTest
{
protected:
    void SetUp() override
    {
        StoreStandInTest::SetUp();
        // This needs the store and client from the base set-up. The user name set next is what
        // posted reviews carry, and the messages are cleared last so that nothing announced during
        // set-up is taken for a test's own.
        serveWithToken (reviewData());
        ZephrinWebTestAccess::userInfo (web()).username = "ana";
        messages.clear();
    }

    /** Asks for the product's reviews and waits for their announcement. */
    bool fetch (const juce::String& id)
    {
        // Counted before the request, so that an earlier announcement of the same product can't
        // end the wait.
        const auto before = countOf (messages, ZM_PRODUCT_REVIEW + id);
        ZephrinWeb::TProductReviews ignored;
        // The true asks the store even if the product is cached; the result comes back through the
        // cache, not through this record.
        web().GetProductReview (id, ignored, true);
        return waitFor ([&] { return countOf (messages, ZM_PRODUCT_REVIEW + id) > before; });
    }

    juce::Array<juce::var> reviewGets (const juce::String& id)
    {
        return store->requestsTo ("/api/products/" + id + "/reviews");
    }

    /** Waits until the store has the request, then a while longer for anything it would bring. */
    void settleAfter (std::function<bool()> requested)
    {
        // A failed ASSERT leaves just this helper, and the calling test runs on. The fixed pause
        // afterwards is needed because a message that should not come gives nothing to wait for.
        ASSERT_TRUE (waitFor (std::move (requested)));
        pumpMessages (500);
    }
};

TEST_F (StoreReviews, AReplyIsCachedUnderTheAskedIdWithOnlyItsCompleteReviews)
{
    ZephrinWeb::TProductReviews reviews;
    // The call doesn't wait for the store: it returns false and leaves the record to a later call,
    // after the announcement.
    EXPECT_FALSE (web().GetProductReview ("3", reviews, false)) << "nothing cached yet: the fetch is queued";
    ASSERT_TRUE (waitFor ([&] { return messages.contains (ZM_PRODUCT_REVIEW + "3"); }));

    ASSERT_EQ (reviewGets ("3").size(), 1);
    const auto request = reviewGets ("3")[0];
    EXPECT_EQ (request["method"].toString(), "GET");
    EXPECT_EQ (request["headers"]["Authorization"].toString(), "Bearer tok-ana-1");
    EXPECT_EQ (request["headers"]["Accept"].toString(), "application/json");

    ASSERT_TRUE (web().GetProductReview ("3", reviews, false));
    EXPECT_EQ (reviews.product_id, "3");
    EXPECT_EQ (reviews.num_reviews, 6) << "the store's count, not the reviews kept";
    EXPECT_DOUBLE_EQ (reviews.avg_rating, 4.5);

    // Reviews without a title, a comment or a user name are left out; odd ratings arrive as numbers.
    ASSERT_EQ (reviews.reviews.size(), 3);
    const auto& first = reviews.reviews.getReference (0);
    EXPECT_EQ (first.title, "Warm");
    EXPECT_EQ (first.rating, 5);
    EXPECT_EQ (first.comment, "Lovely filter");
    EXPECT_EQ (first.username, "ben");
    EXPECT_EQ (first.created_at, "2026-03-01 10:00:00");
    // Entries two to four of the reply are dropped for an empty title, an empty comment and a
    // missing user name, so "eve" moves up to index 1. Her rating "x" reads as 0, and the 99 after
    // it is kept without being limited to a scale.
    EXPECT_EQ (reviews.reviews.getReference (1).username, "eve");
    EXPECT_EQ (reviews.reviews.getReference (1).rating, 0);
    EXPECT_EQ (reviews.reviews.getReference (2).rating, 99);

    // The repeated lookups above would have queued a request if they had missed the cache; the
    // pause gives it time to reach the store and be counted.
    pumpMessages (300);
    EXPECT_EQ (reviewGets ("3").size(), 1) << "a cached product is not asked for again";
}

TEST_F (StoreReviews, RepliesAsTable)
{
    struct Case
    {
        const char* name;
        const char* id;
        bool cached;            // an element is cached and announced
        int kept;               // reviews in it
        bool tokenKept;
    };

    // What decides about caching is the status, not the body. A successful reply that can't be
    // read still leaves an empty record, so that product counts as answered, while 500, 401 and
    // 404 leave nothing and the next call asks again. Of these, only the 401 costs the client its
    // token.
    const Case cases[] = {
        { "reply without product_id", "8", true, 1, true },
        { "reply that is not JSON", "9", true, 0, true },
        { "500", "10", false, 0, true },
        { "401", "11", false, 0, false },
        { "2,000 reviews", "12", true, 2000, true },
        { "no such product (404)", "13", false, 0, true },
        { "another product_id, data not a list", "14", true, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The 401 case empties the token, and without one the next case would send no request, so
        // each case starts with a new session.
        web().SetZephWebVars (anaSession());
        messages.clear();
        const juce::String id (c.id);
        ZephrinWeb::TProductReviews reviews;
        EXPECT_FALSE (web().GetProductReview (id, reviews, false));

        // Failed fetches are not announced, so for them the arrival of the request is the one
        // event to wait for.
        if (c.cached)
            ASSERT_TRUE (waitFor ([&] { return messages.contains (ZM_PRODUCT_REVIEW + id); }));
        else
            settleAfter ([&] { return reviewGets (id).size() == 1; });

        EXPECT_EQ (messages.contains (ZM_PRODUCT_REVIEW + id), c.cached);
        // On a miss this call queues another fetch if there is still a token, so it has to come
        // after the wait that expects exactly one request.
        EXPECT_EQ (web().GetProductReview (id, reviews, false), c.cached);

        if (c.cached)
        {
            EXPECT_EQ (reviews.product_id, id) << "kept under the id asked for";
            EXPECT_EQ (reviews.reviews.size(), c.kept);
        }

        EXPECT_EQ (web().GetZephWebVars().accessToken.isNotEmpty(), c.tokenKept);
    }
}

TEST_F (StoreReviews, AFetchReplacedWhileConnectingIsDroppedAndOnlyTheLaterIsAnnounced)
{
    // Product 3's reply comes late, so product 7 is asked for while 3's connection is opening.
    web().timeoutMs = 15000;
    // The delay of 1500 is far below the client's timeout of 15000, so product 3's fetch ends by
    // being replaced and not by timing out. The count of 1 limits the fault to a single request.
    ASSERT_TRUE (store->control (StoreStandIn::fault ("/api/products/3/reviews", { { "delay", 1500 }, { "count", 1 } })));

    ZephrinWeb::TProductReviews reviews;
    web().GetProductReview ("3", reviews, false);
    // Product 7 may be asked for only once the store has 3's request; earlier, it would replace a
    // fetch that had not yet begun, which is a different path.
    ASSERT_TRUE (waitFor ([&] { return reviewGets ("3").size() == 1; }));
    web().GetProductReview ("7", reviews, false);

    ASSERT_TRUE (waitFor ([&] { return messages.contains (ZM_PRODUCT_REVIEW + "7"); }));
    // Longer than the delay of 1500, so 3's late reply has had its chance to arrive before its
    // absence is checked.
    pumpMessages (2000);
    EXPECT_FALSE (messages.contains (ZM_PRODUCT_REVIEW + "3")) << messages.joinIntoString (",");
    EXPECT_EQ (reviewGets ("7").size(), 1);

    const auto cache = web().GetReviewCache();
    // One record shows that the dropped reply was not cached under either id.
    ASSERT_EQ (cache.size(), 1);
    EXPECT_EQ (cache[0].product_id, "7");
    EXPECT_EQ (cache[0].reviews[0].title, "Fine") << "7's own reviews, not 3's reply";
    EXPECT_FALSE (web().GetProductReview ("3", reviews, false)) << "3 is fetched again when asked";
}

TEST_F (StoreReviews, TheLaterOfTwoFetchesWins)
{
    ASSERT_TRUE (fetch ("7"));

    auto data = reviewData();
    // juce::var shares its objects by reference, so setting the property on the inner object
    // changes the tree held in data. The command carries that tree to the store, and the second
    // fetch gets the new title.
    data["reviews"]["7"]["data"][0].getDynamicObject()->setProperty ("title", "Better than I thought");
    auto* command = new juce::DynamicObject();
    command->setProperty ("data", data);
    // Wrapping the new object in a juce::var hands it to reference counting, so nothing has to
    // delete it.
    ASSERT_TRUE (store->control (juce::var (command)));
    ASSERT_TRUE (fetch ("7"));

    // Product 7 now has two records with the same id, and both lookups below must choose the later
    // one. Taking the first match would bring back the old title "Fine".
    EXPECT_EQ (web().GetReviewCache().size(), 2) << "every reply stays in the cache";
    ZephrinWeb::TProductReviews reviews;
    ASSERT_TRUE (web().GetProductReview ("7", reviews, false));
    EXPECT_EQ (reviews.reviews[0].title, "Better than I thought");

    ZephrinWeb::TSingleProdReview mine;
    ASSERT_TRUE (web().GetReviewForUser ("7", "ana", mine));
    EXPECT_EQ (mine.title, "Better than I thought");
    EXPECT_EQ (mine.rating, 3);
    EXPECT_EQ (mine.created_at, "2026-04-02 09:30:00");

    // Nobody's review: false, and the caller's record stays as it was.
    ZephrinWeb::TSingleProdReview untouched;
    untouched.title = "kept";
    EXPECT_FALSE (web().GetReviewForUser ("7", "zed", untouched));
    EXPECT_FALSE (web().GetReviewForUser ("3", "ana", untouched));
    EXPECT_EQ (untouched.title, "kept");
}

TEST_F (StoreReviews, APostingGoesOutAsValidJsonAndTheReviewsAreFetchedAgain)
{
    ASSERT_TRUE (fetch ("7"));
    ASSERT_EQ (reviewGets ("7").size(), 1);

    // Collects the characters that need different escapes: quotes, a backslash before a letter,
    // the control character 7, and an emoji that takes two UTF-16 units.
    const auto title = juce::String ("Say \"hi\" \\a ") + juce::String::charToString (7) + " "
                     + juce::String::charToString (0x1f3b9);
    web().PostReview ("7", title, "First line\nsecond line", 4);

    // Two announcements: one from the fetch at the start and one from the fetch that follows the
    // accepted posting.
    ASSERT_TRUE (waitFor ([&] { return countOf (messages, ZM_PRODUCT_REVIEW + "7") == 2; })) << messages.joinIntoString (",");
    const auto posts = store->requestsTo ("/api/reviews");
    ASSERT_EQ (posts.size(), 1);
    EXPECT_EQ (posts[0]["method"].toString(), "POST");
    EXPECT_EQ (posts[0]["headers"]["Authorization"].toString(), "Bearer tok-ana-1");
    EXPECT_EQ (posts[0]["headers"]["Content-Type"].toString(), "application/json");
    EXPECT_EQ (posts[0]["body"].toString(),
               R"({"product_id": 7, "rating": 4, "title": "Say \"hi\" \\a \u0007 \ud83c\udfb9", "username": "ana", )"
               R"("comment": "First line\nsecond line"})");
    EXPECT_EQ (reviewGets ("7").size(), 2) << "fetched again although cached";

    // The store parsed it strictly and lists it: the texts came through unchanged.
    ZephrinWeb::TSingleProdReview mine;
    ASSERT_TRUE (web().GetReviewForUser ("7", "ana", mine));
    EXPECT_EQ (mine.title, title);
    EXPECT_EQ (mine.comment, "First line\nsecond line");
    EXPECT_EQ (mine.rating, 4);
}

TEST_F (StoreReviews, PostingRepliesAsTable)
{
    struct Case
    {
        const char* name;
        int rating;
        int forcedStatus;       // 0: the store judges the review
        bool refetched;
        bool tokenKept;
    };

    // A rating of 0 is sent as it is and refused by the store, not held back by the client. Only
    // the accepted posting may cause a new fetch, and only the 401 drops the token.
    const Case cases[] = {
        { "201", 5, 0, true, true },
        { "422 for a rating of 0", 0, 0, false, true },
        { "500", 4, 500, false, true },
        { "401", 4, 401, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        web().SetZephWebVars (anaSession());
        auto data = reviewData();

        // A void review_reply leaves the verdict to the store; any other status is forced by the
        // small object built here.
        data.getDynamicObject()->setProperty ("review_reply", c.forcedStatus == 0 ? juce::var()
                                                                                  : juce::JSON::parse ("{\"status\": " + juce::String (c.forcedStatus) + "}"));

        auto* command = new juce::DynamicObject();
        // The reset empties the store's record of requests, so that each case can expect exactly
        // one posting and either one or no fetch.
        command->setProperty ("reset", true);
        command->setProperty ("data", data);
        ASSERT_TRUE (store->control (juce::var (command)));
        messages.clear();

        web().PostReview ("3", "Title", "Comment", c.rating);

        if (c.refetched)
            ASSERT_TRUE (waitFor ([&] { return messages.contains (ZM_PRODUCT_REVIEW + "3"); }))
                << juce::JSON::toString (juce::var (store->requests()), true);
        else
            settleAfter ([&] { return store->requestsTo ("/api/reviews").size() == 1; });

        // For the refused postings settleAfter has already waited, so a count of 0 means that no
        // fetch followed.
        EXPECT_EQ (reviewGets ("3").size(), c.refetched ? 1 : 0);
        EXPECT_EQ (web().GetZephWebVars().accessToken.isNotEmpty(), c.tokenKept);
    }
}

TEST_F (StoreReviews, WithoutATokenOrAStoreIdNothingIsAskedOrSent)
{
    // Puts product 7 in the cache, so that the calls below can show the difference between reading
    // it and forcing a fetch.
    ASSERT_TRUE (fetch ("7"));
    const auto before = store->requests().size();

    web().SetZephWebVars ({});
    ZephrinWeb::TProductReviews reviews;
    EXPECT_TRUE (web().GetProductReview ("7", reviews, false)) << "the cache still answers";
    EXPECT_FALSE (web().GetProductReview ("3", reviews, false));
    // The forced call skips the cache, so without a token it returns false even for a product that
    // the cache could answer.
    EXPECT_FALSE (web().GetProductReview ("7", reviews, true));
    web().PostReview ("7", "Title", "Comment", 4);
    pumpMessages (300);
    EXPECT_EQ (store->requests().size(), before);

    // Ids are store product ids: digits only, so nothing can change the path or the body.
    web().SetZephWebVars (anaSession());

    // The last id is all digits but has 19 of them, so the length is limited as well. The trailing
    // space and the minus sign must be refused rather than trimmed or read as a number.
    for (const auto* id : { "", "abc", "3/../../api/me", "3?x=1", "7 ", "-7", "1234567890123456789" })
    {
        SCOPED_TRACE (id);
        EXPECT_FALSE (web().GetProductReview (id, reviews, true));
        web().PostReview (id, "Title", "Comment", 4);
    }

    // Both calls work through the client's thread, so unwanted requests would show up a little
    // later; the count must still match the one taken before the token was removed.
    pumpMessages (300);
    EXPECT_EQ (store->requests().size(), before);
}

TEST (StoreReviewBody, TextsAreEscapedAsJsonAndTheNumbersAreBare)
{
    struct Case
    {
        const char* name;
        juce::String title;
        const char* json;
    };

    const Case cases[] = {
        { "plain", "Nice", R"("title": "Nice")" },
        { "quotes and backslashes", "a \"b\" \\c\\", R"("title": "a \"b\" \\c\\")" },
        { "bell", juce::String::charToString (7), R"("title": "\u0007")" },
        { "backslash then a", "\\a", R"("title": "\\a")" },
        { "backslash before a bell", "\\" + juce::String::charToString (7), R"("title": "\\\u0007")" },
        { "line break and tab", "x\r\n\ty", R"("title": "x\r\n\ty")" },
        { "emoji", juce::String::charToString (0x1f600), R"("title": "\ud83d\ude00")" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The id goes in as text and comes out without quotes. The body is checked twice: letter
        // by letter, and by reading the title back.
        const auto body = ZephrinWeb::ReviewBody ("42", 3, c.title, "ana", "ok");
        EXPECT_EQ (body, juce::String (R"({"product_id": 42, "rating": 3, )") + c.json + R"(, "username": "ana", "comment": "ok"})");
        EXPECT_EQ (ZephrinWeb::ParseJson (body)["title"].toString(), c.title) << "reads back as written";
    }
}

TEST (StoreReplyJson, EscapedCharactersBeyondTheBasicPlaneAreReadWhole)
{
    struct Case
    {
        const char* name;
        const char* json;
        juce::String expected;
    };

    const Case cases[] = {
        { "escaped pair", R"({"t": "a\ud83c\udfb9b"})", "a" + juce::String::charToString (0x1f3b9) + "b" },
        { "upper-case hex", R"({"t": "\uD83D\uDE00"})", juce::String::charToString (0x1f600) },
        { "escaped backslash before u", R"({"t": "\\ud83c\\udfb9"})", "\\ud83c\\udfb9" },
        { "high half before a plain escape", R"({"t": "\ud83c\u0041"})", juce::String::charToString (0xd83c) + "A" },
        { "plain escapes around", R"({"t": "\"\u0041\n"})", "\"A\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (ZephrinWeb::ParseJson (c.json)["t"].toString(), c.expected);
    }
}

TEST (StoreReplyJson, APageOfSeveralMegabytesWithEmojiInEveryNameIsReadWhole)
{
    // Forty thousand products, each name with an escaped pair, a plain escape and a two-byte
    // character: over 4 MB, which a repair that grows with the square of the length never ends.
    constexpr int count = 40000;
    juce::MemoryOutputStream page;
    page << "{\"data\": [";

    // With a five-digit number one product takes about 126 bytes, so forty thousand make roughly 5
    // MB. The accent is written as its two raw UTF-8 bytes, and the maker holds an escaped
    // backslash before "ud83c", which must not be taken for half of a pair.
    for (int i = 0; i < count; ++i)
        page << (i == 0 ? "" : ", ") << "{\"id\": " << i << ", \"name\": \"Keys \\ud83c\\udfb9 \\\"" << i
             << "\\\" \xc3\xa9\", \"maker\": \"Maker \\\\ud83c\", \"about\": \"A warm voice from a small box.\"}";

    page << "]}";
    // Guards the test itself: if the product text were shortened, the page could become too small
    // to show slow parsing.
    ASSERT_GT (page.getDataSize(), (size_t) 4000000);

    const auto reply = ZephrinWeb::ParseJson (page.toUTF8());
    // This points into reply, which therefore has to outlive the loop. It is null if the page was
    // not read as an object with a list, so that is checked before use.
    const auto* data = reply["data"].getArray();
    ASSERT_NE (data, nullptr);
    ASSERT_EQ (data->size(), count);

    const auto keys = juce::String::charToString (0x1f3b9);
    const auto accent = juce::String::charToString (0xe9);

    for (int i = 0; i < count; ++i)
    {
        const auto& product = data->getReference (i);

        // One combined check with FAIL ends the test at the first wrong product; separate
        // expectations could report up to forty thousand times.
        if ((int) product["id"] != i || product["name"].toString() != "Keys " + keys + " \"" + juce::String (i) + "\" " + accent
            || product["maker"].toString() != "Maker \\ud83c")
        {
            FAIL() << "product " << i << " reads " << juce::JSON::toString (product, true);
        }
    }
}

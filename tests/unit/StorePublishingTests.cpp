/*
 * Runs publishes through the store client against a local test store and checks both sides: the
 * requests that arrived and the messages, status, log and catalog left in the client. A test
 * starts a publish, waits in ends() for one of its closing messages, then reads the outcome.
 * Rejections and odd replies come from faults planted in the store before the publish starts. The
 * client works on its own thread, so tests that must act before it does hold the client's lock.
 * The last test skips the transfers and calls the progress callback directly on the client's
 * publish record.
 */
#include "core/ZephrinConstants.h"
#include "store/ZephrinWeb.h"
#include "support/CapturingLogger.h"
#include "support/StoreStandIn.h"
#include "support/ZephrinWebTestAccess.h"

// A new product of the user is published in four stages over real requests: the product is
// created from a form, then its icon, its placeholder picture and its build file are uploaded.

namespace
{
class StorePublishing : public StoreStandInTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because web() and home() are used right after it.
        StoreStandInTest::SetUp();
        ZephrinWeb::TZephWebVars vars;
        vars.username = "ana@example.com";
        vars.accessToken = "tok-ana-1";
        web().SetZephWebVars (vars);
        buildFile = home().getChildFile ("ladder.module");
        buildFile.replaceWithText ("module bytes");
    }

    // Without the name the store itself answers 422, which gives the first rejection case a real
    // refusal instead of a planted one.
    static juce::StringPairArray form (bool withName = true)
    {
        juce::StringPairArray f;
        f.set ("product_type", "modules");
        f.set ("product_type_id", "1");
        f.set ("manufacturer_id", "4");

        if (withName)
            f.set ("name", "Ladder");

        f.set ("package_name", "com.lind.filters");
        f.set ("class_name", "Ladder");
        return f;
    }

    // The size is chosen by the caller so that it can be recognised later: 64 shows up in the log
    // as "64 x 64".
    static juce::Image picture (int size)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics (image).fillAll (juce::Colours::orange);
        return image;
    }

    // Waits for any of the four closing messages, so a publish that ends the wrong way returns
    // here quickly. A true result therefore says that it ended, not how; the caller still has to
    // check which message came.
    bool ends()
    {
        return waitFor ([&] { return messages.contains (ZW_PUBLISH_SUCCESS) || messages.contains (ZW_PUBLISH_FAILED)
                                     || messages.contains (ZW_DONE_DOING_SOMETHING) || messages.contains (ZW_RESULT_NO_INTERNET); });
    }

    juce::File buildFile;
};
} // namespace

TEST_F (StorePublishing, FourStagesCreateTheProductAndUploadItsPicturesAndBuild)
{
    CapturingLogger log;
    // The icon is a valid picture and the placeholder an empty juce::Image, so a single run covers
    // both kinds and the log must show one of each.
    web().StartPublishing (form(), buildFile, picture (64), juce::Image(), nullptr);
    ASSERT_TRUE (ends()) << messages.joinIntoString (",");
    EXPECT_TRUE (messages.contains (ZW_PUBLISH_SUCCESS)) << messages.joinIntoString (",");
    EXPECT_LT (messages.indexOf (ZW_PUSLISHING_START), messages.indexOf (ZW_PUBLISH_SUCCESS));

    juce::StringArray posts;

    // GET requests are skipped because the client also reads from the store around a publish, for
    // example the library afterwards; the order of the four POSTs is what counts.
    for (auto& r : store->requests())
        if (r["method"].toString() == "POST")
            posts.add (r["path"].toString());

    EXPECT_EQ (posts, juce::StringArray ("/api/products", "/api/products/900/icon", "/api/products/900/placeholder",
                                         "/api/products/900/builds"));

    const auto create = store->requestsTo ("/api/products");
    ASSERT_FALSE (create.isEmpty());
    EXPECT_TRUE (create[0]["body"].toString().contains ("package_name=com.lind.filters"));
    EXPECT_EQ (create[0]["headers"].getProperty ("Authorization", {}).toString(), "Bearer tok-ana-1");
    const auto icon = store->requestsTo ("/api/products/900/icon");
    ASSERT_EQ (icon.size(), 1);
    EXPECT_TRUE (icon[0]["body"].toString().contains ("image/png"));
    EXPECT_TRUE (icon[0]["body"].toString().contains ("filename=\"icon.png\""));
    // The check looks behind the part's content type and is case-sensitive, so neither "image/png"
    // nor "icon.png" can satisfy it. The upper-case letters come from the signature at the start
    // of an encoded PNG file.
    EXPECT_TRUE (icon[0]["body"].toString().fromFirstOccurrenceOf ("image/png", false, false).contains ("PNG"));

    // State 0 means idle after success and after failure alike; finished tells them apart, as the
    // rejection cases below show.
    const auto status = web().GetPublishStatus();
    EXPECT_TRUE (status.finished);
    EXPECT_EQ (status.state, 0);
    EXPECT_DOUBLE_EQ (status.progress, 1.0);
    EXPECT_EQ (status.productID, "900");
    EXPECT_EQ (status.editURL, "https://www.example.com/products/900/edit");

    const auto lines = log.lines().joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("image is valid = true size = 64 x 64"));
    EXPECT_TRUE (lines.contains ("image is valid = false size = 0 x 0")) << "a missing picture still goes out";

    TCatItem created;
    // GetItemByID gives an index, so zero or more means found, and it fills the record passed in.
    EXPECT_GE (web().catalog->GetItemByID ("900", created), 0) << "the create reply's product joins the catalog";
    EXPECT_EQ (created.name, "Ladder");
    EXPECT_TRUE (waitFor ([&] { return ! store->requestsTo ("/api/library").isEmpty(); })) << "the library is asked again";
}

TEST_F (StorePublishing, ARejectedStageReportsTheStoresComplaints)
{
    struct Case { const char* name; juce::var fault; bool withName; juce::String error; };

    // The expected text is the status, then the reply's message, then the first complaint of a
    // form field, with nothing between them. "Bad." with name ["Taken.", "Short."] gives
    // "Bad.Taken.", and the complaint about "other" is left out. In the third case product_type
    // comes before class_name as in the form, so M, T, C, although the reply lists them the other
    // way round; the empty name list adds nothing.
    const Case cases[] = {
        { "a field missing", {}, false, "Error code: 422. The given data was invalid.The name field is required." },
        { "errors only for name", StoreStandIn::fault ("/api/products", { { "status", 422 },
              { "body", R"({"message": "Bad.", "errors": {"name": ["Taken.", "Short."], "other": ["x"]}})" } }), true,
          "Error code: 422. Bad.Taken." },
        { "errors in the order of the fields", StoreStandIn::fault ("/api/products", { { "status", 422 },
              { "body", R"({"message": "M", "errors": {"class_name": ["C"], "product_type": ["T"], "name": []}})" } }), true,
          "Error code: 422. MTC" },
        { "errors not a list of complaints", StoreStandIn::fault ("/api/products", { { "status", 422 },
              { "body", R"({"message": "M", "errors": ["name"]})" } }), true, "Error code: 422. M" },
        { "a complaint as plain text, others of wrong types", StoreStandIn::fault ("/api/products", { { "status", 422 },
              { "body", R"({"errors": {"name": "Taken.", "package_name": 5, "class_name": {"a": 1}}})" } }), true,
          "Error code: 422. Taken." },
        { "not JSON", StoreStandIn::fault ("/api/products", { { "status", 500 }, { "body", "<html>" } }), true, "Error code: 500. " },
        { "the icon refused", StoreStandIn::fault ("/api/products/900/icon", { { "status", 413 },
              { "body", R"({"message": "Too large."})" } }), true, "Error code: 413. Too large." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An old closing message would make ends() return at once, and an old fault on creation
        // would keep the icon case from reaching its upload.
        messages.clear();
        ASSERT_TRUE (store->control (juce::JSON::parse (R"({"reset": true})")));

        if (! c.fault.isVoid())
            ASSERT_TRUE (store->control (c.fault));

        web().StartPublishing (form (c.withName), buildFile, picture (8), picture (8), nullptr);
        ASSERT_TRUE (ends());
        EXPECT_TRUE (messages.contains (ZW_PUBLISH_FAILED)) << messages.joinIntoString (",");
        const auto status = web().GetPublishStatus();
        EXPECT_EQ (status.errorText, c.error);
        EXPECT_EQ (status.state, 0);
        EXPECT_FALSE (status.finished);
    }
}

TEST_F (StorePublishing, TheCreatedProductsIdIsOnePathSegment)
{
    // Every dot and slash of the id has to be percent-encoded, so "../" becomes "%2E%2E%2F" and
    // the icon's path stays below /api/products. The refused icon then ends the publish, which is
    // why two POSTs are expected and not four.
    ASSERT_TRUE (store->control (StoreStandIn::fault ("/api/products", { { "status", 201 },
                                                                         { "body", R"({"data": {"id": "../../oauth/token"}})" } })));
    web().StartPublishing (form(), buildFile, picture (8), picture (8), nullptr);
    ASSERT_TRUE (ends());

    juce::StringArray posts;

    for (auto& r : store->requests())
        if (r["method"].toString() == "POST")
            posts.add (r["path"].toString());

    EXPECT_EQ (posts, juce::StringArray ("/api/products", "/api/products/%2E%2E%2F%2E%2E%2Foauth%2Ftoken/icon"));
    EXPECT_TRUE (messages.contains (ZW_PUBLISH_FAILED)) << "the store knows no such product";
}

TEST_F (StorePublishing, ACancelledPublishEndsWithDone)
{
    {
        // Queued and cancelled before the client's thread comes to it.
        const juce::ScopedLock sl (web());
        web().StartPublishing (form(), buildFile, picture (8), picture (8), nullptr);
        web().CancelPublishing();
    }

    // A cancel has its own closing message, apart from success and failure, and here the create
    // request must not have gone out at all.
    ASSERT_TRUE (ends());
    EXPECT_TRUE (messages.contains (ZW_DONE_DOING_SOMETHING)) << messages.joinIntoString (",");
    EXPECT_EQ (web().GetPublishStatus().state, 0);
    EXPECT_TRUE (store->requestsTo ("/api/products").isEmpty());
}

TEST_F (StorePublishing, ProgressRunsInQuartersOverTheStagesAndACancelStopsTheTransfer)
{
    EXPECT_TRUE (ZephrinWeb::MyPublishProgressCallback (nullptr, 1, 2)) << "no context: nothing to stop";

    // Each stage covers a quarter: progress is (stage - 1 + sent / total) / 4. For stage 4 with 25
    // of 100 that is (3 + 0.25) / 4 = 0.8125. A total of 0 leaves the old value, so there is no
    // division by zero.
    struct Case { int stage, sent, total; double progress; };
    // Starting from 0.9 each time: stages outside 1 to 4 leave it.
    for (const auto& c : { Case { 1, 0, 100, 0.0 }, Case { 1, 50, 100, 0.125 }, Case { 1, 100, 100, 0.25 },
                           Case { 2, 50, 100, 0.375 }, Case { 3, 100, 100, 0.75 }, Case { 4, 25, 100, 0.8125 },
                           Case { 4, 100, 100, 1.0 }, Case { 5, 50, 100, 0.9 }, Case { 0, 50, 100, 0.9 }, Case { 2, 5, 0, 0.9 } })
    {
        {
            // Holding the lock over both calls lets the cancel arrive before the worker starts the
            // publish. The wait for state 0 below then comes before the test writes to the record
            // itself.
            const juce::ScopedLock sl (web());
            web().StartPublishing (form(), buildFile, {}, {}, nullptr);
            web().CancelPublishing();
        }

        // Reached only through the client's own record: set its stage as a transfer would see it.
        ASSERT_TRUE (waitFor ([&] { return web().GetPublishStatus().state == 0; }));
        auto& record = ZephrinWebTestAccess::publishRecord (web());
        // The cancel above would otherwise still be set and make the callback return false before
        // the progress case is tried.
        record.bCancelled = false;
        record.stage = c.stage;
        record.progress = 0.9;
        EXPECT_TRUE (ZephrinWeb::MyPublishProgressCallback (&web(), c.sent, c.total));
        EXPECT_DOUBLE_EQ (record.progress.load(), c.progress) << c.stage << " " << c.sent << "/" << c.total;
        record.bCancelled = true;
        EXPECT_FALSE (ZephrinWeb::MyPublishProgressCallback (&web(), c.sent, c.total)) << "cancelled: the transfer stops";
        record.bCancelled = false;
    }
}

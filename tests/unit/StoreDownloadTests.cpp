#include "core/ZephrinConstants.h"
#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"
#include "support/CapturingLogger.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"
#include "support/StoreStandIn.h"

#include <juce_cryptography/juce_cryptography.h>

// Owned products travel from the store into the download pool's slots, are read chunk by chunk by
// the client's thread, and are installed by the hand-off, which says "downloaded_file_" only for
// what it stored. Hostile replies (no length, absurd lengths, short or stalled bodies, redirects,
// endless "still preparing") fail clearly and leave nothing behind.

namespace
{
// The byte count leaves out the terminating zero, so "abc" becomes exactly 3 bytes and its
// checksum matches what the store sends.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// The returned var holds the reference-counted object and frees it with its last copy. An empty
// list still gives an object, not a void var, so properties can be added to it later.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* o = new juce::DynamicObject();

    for (auto& f : fields)
        o->setProperty (f.first, f.second);

    return juce::var (o);
}

// The default build is the `compatibleBuild` that `own()` sets, so "7" gives
// "/api/products/7/builds/4/download". Faults and request lookups only match if both stay the
// same.
juce::String downloadPath (const juce::String& id, const juce::String& build = "4")
{
    return "/api/products/" + id + "/builds/" + build + "/download";
}

class StoreDownloads : public StoreStandInTest
{
protected:
    Catalog& catalog()  { return *web().catalog; }

    /** Serves the default users plus the files: product id -> entry of the stand-in's "downloads". */
    void serve (const juce::var& downloads)  { serveWithToken (object ({ { "downloads", downloads } })); }

    juce::String served (const juce::String& name, const juce::MemoryBlock& bytes)  { return servedFile (name, bytes); }

    // Inserts an owned product with no file path. The checksum is taken from `build`, so passing
    // bytes other than the served ones produces a mismatch. The returned item is a copy; what the
    // hand-off later writes to the catalogue is read with `stored()`.
    TCatItem own (const juce::String& id, const juce::String& type, const juce::MemoryBlock& build)
    {
        TCatItem item;
        item.productID = id;
        item.name = "Product " + id;
        item.productType = type;
        item.fullyQualifiedPackage = "zephrintest/P" + id;
        item.bOwnedByUser = true;
        item.compatibleBuild = 4;
        item.buildSha256 = juce::SHA256 (build).toHexString();
        catalog().InsertItem (item);
        return item;
    }

    // Reads the entry afresh from the catalogue. The lookup's result is not checked, so callers
    // pass ids they have inserted with `own()` before.
    TCatItem stored (const juce::String& id)
    {
        TCatItem item;
        catalog().GetItemByID (id, item);
        return item;
    }

    // `getChildFile` only composes a path and creates nothing, so a test can use `exists()` on the
    // result to prove that a failed download left no product folder.
    juce::File productFolder (const juce::String& id)
    {
        return juce::File (catalog().GetProductCacheFolder ("Downloads")).getChildFile (id);
    }

    // Compares whole messages, so the arrival of product "1" is not confused with that of "10".
    int count (const juce::String& message) const
    {
        int n = 0;

        for (auto& m : messages)
            n += m == message ? 1 : 0;

        return n;
    }

    // Lists the slots by position, with "-" for one whose state is 0, so a comparison checks both
    // which products are loading and which slot each one took.
    juce::StringArray slotIds()
    {
        const juce::ScopedLock sl (web());
        juce::StringArray ids;

        for (auto* slot : web().downloadPool.slots)
            ids.add (slot->state != 0 ? slot->download.id : juce::String ("-"));

        return ids;
    }

    juce::StringArray waitingIds()
    {
        const juce::ScopedLock sl (web());
        juce::StringArray ids;

        for (auto& item : web().downloadPool.waiting)
            ids.add (item.productID);

        return ids;
    }

    // All three places are looked at under one lock, so a download moving from one to the next
    // cannot slip past. A product that has left its slot may still be in `finishedDownloads`. The
    // pool is also idle before anything was queued, so this says nothing about whether work has
    // started.
    bool poolIdle()
    {
        const juce::ScopedLock sl (web());

        for (auto* slot : web().downloadPool.slots)
            if (slot->state != 0)
                return false;

        return web().downloadPool.waiting.isEmpty() && web().finishedDownloads.isEmpty();
    }
};

//==============================================================================
TEST_F (StoreDownloads, FiveItemsFillThreeSlotsInOrderAndAllArriveInstalled)
{
    auto downloads = object ({});
    juce::Array<TCatItem> items;

    for (int i = 1; i <= 5; ++i)
    {
        const auto id = juce::String (i);
        const auto bytes = bytesOf ("product number " + id);
        // Copies of a var share one object, so the entries added here are in `downloads` when it
        // is served after the loop. The "filename" differs from the id, which lets the checks
        // below tell a file stored as "p1.bin" from one stored under the plain id "1".
        downloads.getDynamicObject()->setProperty (id, object ({ { "file", served (id, bytes) },
                                                                 { "filename", "p" + id + ".bin" } }));
        items.add (own (id, "software", bytes));
    }

    serve (downloads);

    // The store holds every build back until the slots have been looked at.
    for (auto& item : items)
        ASSERT_TRUE (store->control (StoreStandIn::fault (downloadPath (item.productID), { { "status", 202 }, { "count", 1000 } })));

    web().DownloadProducts (items);

    // The slots are already filled when `DownloadProducts` returns, so they can be compared
    // without waiting.
    EXPECT_EQ (slotIds(), juce::StringArray ({ "1", "2", "3" }));
    EXPECT_EQ (waitingIds(), juce::StringArray ({ "4", "5" }));
    {
        const juce::ScopedLock sl (web());
        // The counter covers the whole batch: three in slots and two waiting.
        EXPECT_EQ (web().numDownloadsQueued, 5);
    }

    // Asking again for a waiting product moves it to the front; a product in a slot stays put.
    web().DownloadProduct (items[4]);
    // Product 1 already holds a slot, so this call must neither queue it a second time nor change
    // the waiting order.
    web().DownloadProduct (items[0]);
    EXPECT_EQ (waitingIds(), juce::StringArray ({ "5", "4" }));
    EXPECT_FALSE (web().IsCurrentlyDownloading ("5")) << "only a slot counts, not the waiting list";
    EXPECT_TRUE (web().IsCurrentlyDownloading ("1"));
    // Product 99 is in no slot, and such an id reads as complete, not as 0 percent.
    EXPECT_EQ (web().PercentDownloaded ("99"), 100);

    // Lifts the 202 faults. The files given to `serve()` stay available, which is what lets all
    // five products arrive.
    ASSERT_TRUE (store->control (object ({ { "reset", true } })));

    // A slot answered 202 before the reset asks again a second later, so any product may come
    // last; the pool goes idle before its last arrival is heard on the message thread.
    ASSERT_TRUE (waitFor ([&]
    {
        for (auto& item : items)
            if (count (ZM_PRODUCT_DOWNLOADED + item.productID) == 0)
                return false;

        return poolIdle();
    }, 60000));

    for (int i = 1; i <= 5; ++i)
    {
        const auto id = juce::String (i);
        // Exactly one arrival each, although products 1 and 5 were asked for twice.
        EXPECT_EQ (count (ZM_PRODUCT_DOWNLOADED + id), 1) << id;
        const auto file = productFolder (id).getChildFile ("p" + id + ".bin");
        EXPECT_EQ (file.loadFileAsString(), "product number " + id);
        EXPECT_EQ (stored (id).filePath, file.getFullPathName());
        EXPECT_EQ (stored (id).revisionNumber, 4);
    }

    EXPECT_GT (count (ZW_DOWNLOADING_PRODUCT), 0);
    EXPECT_GT (count (ZW_DONE_DOING_SOMETHING), 0);
    EXPECT_EQ (count (ZW_ALL_PRODUCTS_DOWNLOADED), 0) << "no zip was installed";
    // The counters may fall back to 0 a little after the last arrival, so they are waited for, and
    // both are read under one lock.
    EXPECT_TRUE (waitFor ([&] { const juce::ScopedLock sl (web()); return web().numDownloadsQueued == 0 && web().numDownloadsFinished == 0; }));
    EXPECT_TRUE (web().CurrentProductDownloading().isEmpty());
}

//==============================================================================
struct TransferCase
{
    const char* name;
    // The content type the store sends with the file, in exactly this letter case.
    juce::String type;
    // The whole header value, quotes included. An empty string leaves the field out of the served
    // entry.
    juce::String disposition;
    juce::var fault;               // fields of a fault on the product's download, or void
    const char* installedAs;       // under the product's folder; empty when nothing installs
    // Text that must occur somewhere in the log. For the failures it carries the reason, so a case
    // cannot pass by failing for another cause.
    const char* logged;
    // Serves a zip archive holding the single entry "x.txt" in place of the plain bytes.
    bool zipped = false;
    // Gives the catalogue item the checksum of other bytes, so that a complete reply with an
    // accepted type still has to be refused.
    bool wrongChecksum = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the struct's bytes.
void PrintTo (const TransferCase& c, std::ostream* os)  { *os << c.name; }

class StoreDownloadTransfer : public StoreDownloads, public ::testing::WithParamInterface<TransferCase> {};

TEST_P (StoreDownloadTransfer, InstallsOnlyAWholeAcceptedReplyUnderALegalName)
{
    // One body serves successes and failures; whether `installedAs` is empty decides which set of
    // checks applies.
    const auto& c = GetParam();

    juce::MemoryBlock bytes;

    if (c.zipped)
    {
        juce::ZipFile::Builder builder;
        // The builder takes ownership of the stream. The stream must keep its own copy of the data
        // (the `true`), because the block from `bytesOf` is gone before the archive is written.
        // Month 0 is January in `juce::Time`.
        builder.addEntry (new juce::MemoryInputStream (bytesOf ("inside"), true), 6, "x.txt", juce::Time (2026, 0, 1, 0, 0));
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        bytes = out.getMemoryBlock();
    }
    else
    {
        // 10 characters times 7000 make 70000 bytes. A lost or doubled chunk would change the size
        // and fail the byte comparison below.
        bytes = bytesOf (juce::String::repeatedString ("0123456789", 7000));   // three chunks
    }

    auto entry = object ({ { "file", served ("7", bytes) }, { "type", c.type } });

    if (c.disposition.isNotEmpty())
        entry.getDynamicObject()->setProperty ("disposition", c.disposition);

    serve (object ({ { "7", entry } }));
    auto item = own ("7", "software", c.wrongChecksum ? bytesOf ("another build") : bytes);

    if (c.fault.isObject())
    {
        // The parameter is shared and a plain copy of a var would still point to the same object,
        // so the fault is cloned before the path is added to it.
        auto fault = c.fault.clone();
        fault.getDynamicObject()->setProperty ("path", downloadPath ("7"));
        ASSERT_TRUE (store->control (fault));
    }

    // Created before the download starts, so that lines logged early by the client's thread are
    // caught too.
    CapturingLogger log;
    web().DownloadProduct (item);

    // An idle pool alone would not prove that the outcome has been heard on the message thread.
    // The closing message comes after success and failure alike, so one condition fits each case.
    ASSERT_TRUE (waitFor ([&] { return messages.contains (ZW_DONE_DOING_SOMETHING) && poolIdle(); }, 30000));
    const auto logText = log.lines().joinIntoString ("\n");
    EXPECT_TRUE (logText.contains (c.logged)) << logText;

    if (juce::String (c.installedAs).isNotEmpty())
    {
        const auto file = productFolder ("7").getChildFile (c.installedAs);
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (count (ZM_PRODUCT_DOWNLOADED + "7"), 1);
        EXPECT_EQ (count (ZW_ALL_PRODUCTS_DOWNLOADED), c.zipped ? 1 : 0);

        // A zip is unpacked, so what lies on disk is "x.txt" with its own content, and a
        // comparison with the served archive bytes would not hold.
        if (! c.zipped)
        {
            juce::MemoryBlock written;
            file.loadFileAsData (written);
            EXPECT_EQ (written, bytes);
            EXPECT_EQ (stored ("7").filePath, file.getFullPathName());
        }
    }
    else
    {
        // The folder itself must be missing, which also rules out a partial file or an empty
        // folder.
        EXPECT_FALSE (productFolder ("7").exists());
        EXPECT_EQ (count (ZM_PRODUCT_DOWNLOADED + "7"), 0) << "a failure is never announced as an arrival";
        EXPECT_EQ (stored ("7").filePath, "");
    }

    // Checked in each case, although only the climbing name tries to reach such a file.
    EXPECT_FALSE (home().getChildFile (".bashrc").exists());
}

// A missing, unquoted, empty or climbing name does not fail the download: the file is stored under
// the product id, hence "7". `{}` as fault means the file is served undisturbed. In the last case
// `false` only fills `zipped` so that `true` reaches `wrongChecksum`. The 10 GB length is 10 *
// 1024^3 = 10737418240, too large for 32 bits, hence the `int64`. The redirect case expects the
// 302 itself in the log, which shows that its target was not tried.
INSTANTIATE_TEST_SUITE_P (Cases, StoreDownloadTransfer, ::testing::Values (
    TransferCase { "an octet stream with its quoted name", "application/octet-stream", "attachment; filename=\"a.bin\"", {}, "a.bin",
                   "Finished Download for => Product 7 product id = 7" },
    TransferCase { "a dos executable type", "application/x-dosexec", "", {}, "7", "Wrote product file to " },
    TransferCase { "a zip reply unpacks and ends the batch", "application/zip", "", {}, "x.txt", "Wrote product file to ", true },
    TransferCase { "a name without its opening quote", "application/octet-stream", "attachment; filename=a.bin", {}, "7", "Wrote product file to " },
    TransferCase { "a name climbing out of the folder", "application/octet-stream", "attachment; filename=\"../../.bashrc\"", {}, "7",
                   "Wrote product file to " },
    TransferCase { "the parent folder as name", "application/octet-stream", "attachment; filename=\"..\"", {}, "7", "Wrote product file to " },
    TransferCase { "an empty name", "application/octet-stream", "attachment; filename=\"\"", {}, "7", "Wrote product file to " },
    TransferCase { "a type in other letter case", "Application/Octet-Stream", "", {}, "",
                   "Download product failed. ID 7 . Type wrong. Type = Application/Octet-Stream" },
    TransferCase { "a web page", "text/html", "", {}, "", "Type wrong. Type = text/html" },
    TransferCase { "not found", "application/octet-stream", "", object ({ { "status", 404 } }), "",
                   "Download product failed. ID 7 . Error code: 404. " },
    TransferCase { "a redirect is not followed", "application/octet-stream", "",
                   object ({ { "status", 302 }, { "redirect", "http://127.0.0.1:1/elsewhere" } }), "", "Error code: 302. " },
    TransferCase { "no length announced", "application/octet-stream", "",
                   object ({ { "type", "application/octet-stream" }, { "body", "abc" }, { "nolength", true } }), "", "no length announced" },
    TransferCase { "a length of 0", "application/octet-stream", "",
                   object ({ { "type", "application/octet-stream" }, { "body", "" } }), "", "empty reply" },
    TransferCase { "a length of 10 GB", "application/octet-stream", "",
                   object ({ { "type", "application/octet-stream" }, { "body", "abc" }, { "length", (juce::int64) 10737418240LL } }), "",
                   "announced 10737418240 bytes" },
    TransferCase { "a body that ends early", "application/octet-stream", "",
                   object ({ { "type", "application/octet-stream" }, { "body", "abc" }, { "length", 100000 } }), "",
                   "The reply ended at 3 of 100000 bytes" },
    TransferCase { "a body that stalls", "application/octet-stream", "",
                   object ({ { "type", "application/octet-stream" }, { "body", "abcdef" }, { "length", 100000 }, { "stall", "body" }, { "after", 6 } }), "",
                   "The reply ended at 6 of 100000 bytes" },
    TransferCase { "bytes that differ from the checksum", "application/octet-stream", "", {}, "",
                   "its bytes differ from the store's checksum", false, true }), CaseName());

//==============================================================================
TEST_F (StoreDownloads, AStillPreparingBuildIsAskedForAgainAfterASecondUntilItArrives)
{
    const auto bytes = bytesOf ("prepared at last");
    // The store answers 202 three times and then sends the file, which makes four requests, three
    // logged delays and at least three seconds in all.
    serve (object ({ { "7", object ({ { "file", served ("7", bytes) }, { "preparing", 3 } }) } }));
    const auto item = own ("7", "software", bytes);
    CapturingLogger log;

    // Taken before the call, so the measured span includes the first request.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    web().DownloadProduct (item);
    ASSERT_TRUE (waitFor ([&] { return count (ZM_PRODUCT_DOWNLOADED + "7") == 1; }, 30000));

    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, 3000.0) << "a second between the attempts";
    int delays = 0;

    // The doubled word is intended: the item's name is "Product 7" and the log line puts "Product
    // " in front of it.
    for (auto& line : log.lines())
        delays += line == "Product Product 7 still preparing - delaying download for a bit." ? 1 : 0;

    EXPECT_EQ (delays, 3);

    // Every attempt reaches the store a second or more after the one answered 202 before it: a
    // lower bound, which a loaded machine only makes easier to meet.
    const auto attempts = store->requestsTo (downloadPath ("7"));
    ASSERT_EQ (attempts.size(), 4);

    // The times are the store's own, in seconds. The limit of 0.99 leaves 10 ms for differences
    // between its clock and the client's.
    for (int i = 1; i < attempts.size(); ++i)
        EXPECT_GE ((double) attempts[i]["time"] - (double) attempts[i - 1]["time"], 0.99) << "gap " << i;
}

TEST_F (StoreDownloads, ABuildThatStaysInPreparationFailsAtTheBound)
{
    const auto bytes = bytesOf ("never ready");
    serve (object ({ { "7", object ({ { "file", served ("7", bytes) }, { "preparing", 1000000 } }) } }));
    const auto item = own ("7", "software", bytes);
    // Set before the download starts. The failure then comes well within the 30 second wait, and
    // the log line below gives whole seconds, hence "1 s".
    web().maxPreparingMs = 1500;
    CapturingLogger log;

    web().DownloadProduct (item);
    ASSERT_TRUE (waitFor ([&] { return messages.contains (ZW_DONE_DOING_SOMETHING) && poolIdle(); }, 30000));

    EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("Download product failed. ID 7 . Still preparing after 1 s."));
    EXPECT_EQ (count (ZM_PRODUCT_DOWNLOADED + "7"), 0);
    EXPECT_FALSE (productFolder ("7").exists());
}

TEST_F (StoreDownloads, ARefusedTokenDropsTheSessionAndEveryDownload)
{
    const auto bytes = bytesOf ("x");
    serve (object ({ { "7", object ({ { "file", served ("7", bytes) } }) } }));
    juce::Array<TCatItem> items;

    // Four products are one more than the three slots, so the refusal has to clear the waiting
    // list as well as the slots.
    for (auto id : { "7", "8", "9", "10" })
        items.add (own (id, "software", bytes));

    // Only product 7 is answered with 401; the others must go because the session is gone, not
    // because of their own replies.
    ASSERT_TRUE (store->control (StoreStandIn::fault (downloadPath ("7"), { { "status", 401 } })));
    web().DownloadProducts (items);

    // The pass's messages are sent at its end, after the pool is emptied.
    ASSERT_TRUE (waitFor ([&] { return web().GetZephWebVars().accessToken.isEmpty() && poolIdle()
                                       && messages.contains (ZW_DONE_DOING_SOMETHING); }, 30000));
    EXPECT_TRUE (waitingIds().isEmpty());
    EXPECT_EQ (count (ZM_PRODUCT_DOWNLOADED + "7"), 0);
}

TEST_F (StoreDownloads, AStoreThatCannotBeReachedEmptiesThePool)
{
    const auto bytes = bytesOf ("x");
    serve (object ({}));
    juce::Array<TCatItem> items;

    for (auto id : { "7", "8", "9", "10", "11" })
        items.add (own (id, "software", bytes));

    pointClientAt ("http://127.0.0.1:1");
    CapturingLogger log;
    web().DownloadProducts (items);

    // Waiting for the idle pool is enough here, because `DownloadProducts` has filled the slots
    // before it returns.
    ASSERT_TRUE (waitFor ([&] { return poolIdle(); }, 30000));
    EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("Download product failed. ID 7 . Webstream == nullptr - timeout"));
    EXPECT_TRUE (waitingIds().isEmpty()) << "the waiting items are dropped with it";
}

//==============================================================================
struct StallCase
{
    const char* name;
    // Called on the test's thread, which is the message thread, while the client's thread is held
    // by the stalled read.
    std::function<void (ZephrinWeb&)> interrupt;
};

void PrintTo (const StallCase& c, std::ostream* os)  { *os << c.name; }

class StoreDownloadInterrupt : public StoreDownloads, public ::testing::WithParamInterface<StallCase> {};

TEST_P (StoreDownloadInterrupt, TheMessageThreadEndsAStalledTransferAndTheNextOneStillArrives)
{
    const auto stalled = bytesOf ("stalled"), next = bytesOf ("the next one");
    serve (object ({ { "7", object ({ { "file", served ("7", stalled) } }) } ,
                     { "8", object ({ { "file", served ("8", next) } }) } }));
    const auto seven = own ("7", "software", stalled), eight = own ("8", "software", next);
    // A long time-out: only the interruption can end this read soon.
    ZephrinPrefs::get()->settings.StoreTimeoutMs = 60000;
    // Passes the changed time-out to the client before the download opens its connection.
    web().ApplySettings (ZephrinPrefs::get()->settings);
    // Sends 6 of the announced 100000 bytes and then goes silent with the connection still open,
    // so the read does not end by itself before the time-out.
    ASSERT_TRUE (store->control (StoreStandIn::fault (downloadPath ("7"), { { "type", "application/octet-stream" }, { "body", "abcdef" },
                                                                           { "length", 100000 }, { "stall", "body" }, { "after", 6 } })));

    web().DownloadProduct (seven);
    // Waits until the store has seen the request; interrupting earlier could hit a transfer that
    // has not begun and prove nothing about a stalled one.
    ASSERT_TRUE (waitFor ([&] { return store->requestsTo (downloadPath ("7")).size() == 1; }));

    GetParam().interrupt (web());
    // Checked without waiting: the slot must be given up by the time the interrupting call
    // returns.
    EXPECT_FALSE (web().IsCurrentlyDownloading ("7"));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    web().DownloadProduct (eight);
    // The 50 second limit lies below the 60 second time-out. If the stalled read were left to run
    // out, product 8 would arrive too late and the test would fail.
    ASSERT_TRUE (waitFor ([&] { return count (ZM_PRODUCT_DOWNLOADED + "8") == 1; }, 50000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 50000.0);

    EXPECT_EQ (count (ZM_PRODUCT_DOWNLOADED + "7"), 0);
    EXPECT_FALSE (productFolder ("7").exists()) << "nothing of the stalled transfer is left";
    // The served entry has no file name, so the file is stored under the product id.
    EXPECT_EQ (productFolder ("8").getChildFile ("8").loadFileAsString(), "the next one");
}

INSTANTIATE_TEST_SUITE_P (Cases, StoreDownloadInterrupt, ::testing::Values (
    StallCase { "cancelling the downloads", [] (ZephrinWeb& web) { web.CancelDownloads (false); } },
    StallCase { "replacing the slots", [] (ZephrinWeb& web)
                {
                    // Replacing the slots changes objects the client's thread works with, so the
                    // lock has to be held around the call.
                    const juce::ScopedLock sl (web);
                    web.downloadPool.SetMaxDownloads (2);
                } }), CaseName());

//==============================================================================
TEST_F (StoreDownloads, SixHundredIdsArePreparedInThreeBatchesOneAfterTheOther)
{
    serve (object ({}));
    juce::StringArray ids;

    for (int i = 1; i <= 600; ++i)
        ids.add (juce::String (i));

    web().PrepareModulesForDownload (ids);
    // Not preparing is also the state before the work begins, so the closing message is required
    // as well.
    ASSERT_TRUE (waitFor ([&] { return ! web().IsPreparing() && messages.contains (ZW_DONE_DOING_SOMETHING); }, 30000));

    auto requests = store->requests();
    juce::StringArray batches;

    for (auto& r : requests)
    {
        const auto path = r["path"].toString();

        if (path.contains ("/prepare"))
        {
            EXPECT_TRUE (path.endsWith ("/prepare?api_version=0&server_api=2")) << path;
            // Cuts out the id list: "/api/products/1,2,3/prepare?..." becomes "1,2,3".
            batches.add (path.fromFirstOccurrenceOf ("/api/products/", false, false).upToFirstOccurrenceOf ("/", false, false));
        }
    }

    // 600 ids at 250 a batch give 250, 250 and 100.
    ASSERT_EQ (batches.size(), 3);
    EXPECT_EQ (juce::StringArray::fromTokens (batches[0], ",", {}).size(), 250);
    EXPECT_EQ (juce::StringArray::fromTokens (batches[1], ",", {}).size(), 250);
    EXPECT_EQ (juce::StringArray::fromTokens (batches[2], ",", {}).size(), 100);
    EXPECT_TRUE (batches[0].startsWith ("1,2,3,"));
    EXPECT_TRUE (batches[2].endsWith (",599,600"));
    // The progress message comes once for each batch, the closing message once for the whole call.
    EXPECT_EQ (count (ZM_PREPARING_MODULES), 3);
    EXPECT_EQ (count (ZW_DONE_DOING_SOMETHING), 1);
}

TEST_F (StoreDownloads, AFailedBatchCancelsEveryDownloadAndNothingTransfersMeanwhile)
{
    const auto bytes = bytesOf ("x");
    serve (object ({ { "3", object ({ { "file", served ("3", bytes) } }) } }));
    const auto item = own ("3", "software", bytes);
    juce::StringArray ids, second;

    for (int i = 1; i <= 600; ++i)
        ids.add (juce::String (i));

    // Ids 251 to 500 are exactly the second batch. The fault is matched by its full path, so a
    // different batch size in the client would leave it unused and the test would fail.
    for (int i = 251; i <= 500; ++i)
        second.add (juce::String (i));

    ASSERT_TRUE (store->control (StoreStandIn::fault ("/api/products/" + second.joinIntoString (",") + "/prepare", { { "status", 500 } })));
    CapturingLogger log;

    // The prepare call comes first, so that the download is queued while batches are still
    // outstanding and has to wait for them.
    web().PrepareModulesForDownload (ids);
    web().DownloadProduct (item);

    // The pass's closing message is sent at its end, after the pool is emptied.
    ASSERT_TRUE (waitFor ([&] { return ! web().IsPreparing() && poolIdle() && messages.contains (ZW_DONE_DOING_SOMETHING); }, 30000));
    // Compares a whole line, so both spaces after the full stop matter.
    EXPECT_TRUE (log.lines().contains ("Bad result for prepare.  We are cancelling all pending downloads."));
    EXPECT_TRUE (store->requestsTo (downloadPath ("3")).isEmpty()) << "the download waited for the prepare calls and was cancelled";
    EXPECT_FALSE (web().IsCurrentlyDownloading ("3"));

    int prepares = 0;

    for (auto& r : store->requests())
        prepares += r["path"].toString().contains ("/prepare") ? 1 : 0;

    EXPECT_EQ (prepares, 2) << "the third batch is not sent";
}
//==============================================================================
TEST_F (StoreDownloads, DeletingAllModuleFilesLeavesTheUsersOwnFilesBeside)
{
    const auto modules = catalog().moduleFolder;
    const auto base = modules.getParentDirectory();
    const auto installed = modules.getChildFile ("zephrintest.P7.module");
    ASSERT_TRUE (installed.replaceWithText ("module"));
    const juce::File kept[] { base.getChildFile ("Settings/favorites.txt"), base.getChildFile ("cabinets/mine.zcab"),
                              base.getChildFile ("Presets/Mine/Pads/A.zephrinpreset") };

    // `createDirectory` also succeeds for a folder that already exists, so the assertion fails
    // only when a file could not be set up.
    for (auto& f : kept)
        ASSERT_TRUE (f.getParentDirectory().createDirectory() && f.replaceWithText ("mine"));

    // `own()` inserts the product without a file; the path is then stored by `UpdateItem`, so the
    // catalogue counts the module as installed before the deletion.
    auto item = own ("7", "modules", bytesOf ("module"));
    item.filePath = installed.getFullPathName();
    catalog().UpdateItem (item, false);
    juce::File (catalog().GetProductCacheFolder ("Images")).getChildFile ("a.png").create();

    web().DeleteCache (true, false);

    EXPECT_FALSE (installed.exists());
    // Only the contents go; the module folder itself has to remain.
    EXPECT_TRUE (modules.isDirectory());
    EXPECT_EQ (stored ("7").filePath, "") << "the product counts as missing again";

    for (auto& f : kept)
        EXPECT_EQ (f.loadFileAsString(), "mine") << f.getFullPathName();

    EXPECT_FALSE (juce::File (catalog().GetProductCacheFolder ("Images")).getChildFile ("a.png").exists());
    EXPECT_TRUE (juce::File (catalog().GetProductCatalogCacheFile (false)).existsAsFile()) << "written again from memory";
}
//==============================================================================
TEST_F (StoreDownloads, AThousandAndOneModulesArePreparedWithoutWaitingAndQueuedInIdOrder)
{
    serve (object ({}));
    juce::StringArray first;

    // Builds the id list of the first batch, because the fault below must match that request's
    // path exactly.
    for (int i = 1; i <= 250; ++i)
        first.add (juce::String (i));

    // The first reply stalls: the call must come back while it is under way.
    ASSERT_TRUE (store->control (StoreStandIn::fault ("/api/products/" + first.joinIntoString (",") + "/prepare",
                                                      { { "body", "{}" }, { "length", 100 }, { "stall", "body" }, { "after", 0 } })));
    {
        // No slot: the queued modules stay in the waiting list, where the test reads them.
        const juce::ScopedLock sl (web());
        web().downloadPool.SetMaxDownloads (0);
    }

    // Inserted from the highest id down, so the rising order found later cannot simply be the
    // order of insertion.
    for (int i = 1001; i >= 1; --i)
    {
        // Built by hand instead of with `own()`: nothing is transferred in this test, so no
        // checksum is needed.
        TCatItem item;
        item.productID = juce::String (i);
        item.name = "M" + item.productID;
        item.productType = "modules";
        item.bOwnedByUser = true;
        item.compatibleBuild = 2;
        catalog().InsertItem (item);
    }

    catalog().DownloadAllPurchasedProducts (false);

    EXPECT_TRUE (web().IsPreparing()) << "the message thread did not wait for the store";
    const auto waiting = waitingIds();
    // Sorted as text, "10" and "100" would come before "9"; positions 8 and 9 show that the ids
    // are compared as numbers.
    ASSERT_EQ (waiting.size(), 1001);
    EXPECT_EQ (waiting[8], "9");
    EXPECT_EQ (waiting[9], "10") << "in numeric order";
    EXPECT_EQ (waiting[1000], "1001");

    // The later batches still go out after the stalled first reply; unlike the status 500 in the
    // test above, it does not stop the rest.
    ASSERT_TRUE (waitFor ([&] { return ! web().IsPreparing(); }, 60000));
    juce::Array<int> sizes;

    for (auto& r : store->requests())
        if (r["path"].toString().contains ("/prepare"))
            sizes.add (juce::StringArray::fromTokens (r["path"].toString().fromFirstOccurrenceOf ("/api/products/", false, false)
                                                          .upToFirstOccurrenceOf ("/", false, false), ",", {}).size());

    EXPECT_EQ (sizes, juce::Array<int> ({ 250, 250, 250, 250, 1 })) << "three hand-overs of 500, 500 and 1, sent 250 at a time";
}
} // namespace

#include "core/ZephrinConstants.h"
#include "store/ZephrinWeb.h"
#include "support/CapturingLogger.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"
#include "support/StoreStandIn.h"

// Product pictures and sound previews come one at a time per queue, are read whole within their
// caps and reach the cache: pictures only as PNG bytes as sent or as JPEG, never decoded by JUCE's
// own readers and never beyond 4096 pixels a side; a failed picture is listed in
// "missing-images.txt".

namespace
{
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    // juce::var counts references to the object, so the returned value owns it and can be nested
    // as a field of another.
    auto* o = new juce::DynamicObject();

    for (auto& f : fields)
        o->setProperty (f.first, f.second);

    return juce::var (o);
}

juce::MemoryBlock pngOf (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, w, h, false);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock jpegOf (int w, int h)
{
    juce::Image image (juce::Image::RGB, w, h, false);
    image.clear (image.getBounds(), juce::Colours::teal);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A one-pixel GIF. */
juce::MemoryBlock gifBytes()
{
    static const unsigned char gif[] = { 0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02,
                                         0x02, 0x44, 0x01, 0x00, 0x3b };
    return juce::MemoryBlock (gif, sizeof (gif));
}

/** PNG header bytes stating a picture of the size, with nothing after them. */
juce::MemoryBlock pngHeaderStating (juce::uint32 w, juce::uint32 h)
{
    // Starts from a real 2 by 2 PNG and overwrites two fields: the width at byte 16 and the height
    // at byte 20, after the 8-byte signature and the chunk's length and type. The checksum stays
    // that of the 2 by 2 header, so a decoder that checks it refuses the picture whatever size is
    // stated.
    auto bytes = pngOf (2, 2, juce::Colours::red);
    auto* p = static_cast<juce::uint8*> (bytes.getData());
    for (int b = 0; b < 4; ++b)
    {
        // Highest byte first, as PNG wants it: 100000 is 0x000186A0 and goes in as 00, 01, 86, A0.
        p[16 + b] = (juce::uint8) (w >> (24 - 8 * b));
        p[20 + b] = (juce::uint8) (h >> (24 - 8 * b));
    }
    return bytes;
}

class StoreMedia : public StoreStandInTest
{
protected:
    Catalog& catalog()  { return *web().catalog; }

    void serve (const juce::var& images, const juce::var& sounds)  { serveWithToken (object ({ { "images", images }, { "sounds", sounds } })); }

    juce::String served (const juce::String& name, const juce::MemoryBlock& bytes)  { return servedFile (name, bytes); }

    // Both records must be at rest with no finished download left to handle, read under the lock
    // because the worker changes these fields. It is also true before anything was asked for, so
    // waits add a message where they need proof of work.
    bool idle()
    {
        const juce::ScopedLock sl (web());
        return web().imageRequest.state == 0 && web().soundRequest.state == 0 && web().finishedDownloads.isEmpty();
    }

    // The ids follow from the product id: "7" gives "img7" and "ph7", the names served and
    // expected in the tests.
    TCatItem module (const juce::String& id)
    {
        TCatItem item;
        item.productID = id;
        item.name = "Product " + id;
        item.productType = "modules";
        item.imageID = "img" + id;
        item.placeholder_id = "ph" + id;
        return item;
    }
};

//==============================================================================
TEST_F (StoreMedia, AskingAgainMovesAWaitingIdBehindTheFirstAndLeavesTheOneInProgress)
{
    {
        // The records are busy without a stream: the queues move, nothing transfers.
        auto vars = web().GetZephWebVars();
        // Any token will do; without one DownloadImage() would leave its queue empty.
        vars.accessToken = "held";
        web().SetZephWebVars (vars);
        const juce::ScopedLock sl (web());
        web().imageRequest.state = 2;
        web().soundRequest.state = 2;
    }

    TCatItem item;

    for (auto id : { "a", "b", "c", "d" })
    {
        item.productID = juce::String ("p") + id;
        web().DownloadImage (id, item);
        web().DownloadSound (id);
    }

    // The queue is a, b, c, d here. Asking for d puts it second, giving a, d, b, c; asking for a,
    // which is first and counts as in progress, changes nothing.
    web().DownloadImage ("d", item);
    web().DownloadImage ("a", item);
    web().DownloadSound ("d");
    web().DownloadSound ("a");

    const juce::ScopedLock sl (web());
    EXPECT_EQ (web().imageRequest.waitingIDs, juce::StringArray ({ "a", "d", "b", "c" }));
    // waitingItems runs parallel to waitingIDs: a moved id whose item stayed behind would be
    // fetched for the wrong product.
    EXPECT_EQ (web().imageRequest.waitingItems[1].productID, "pd") << "the item moves with its id";
    EXPECT_EQ (web().soundRequest.waitingIDs, juce::StringArray ({ "a", "d", "b", "c" })) << "the first is the sound in progress";
}

TEST_F (StoreMedia, WithoutATokenNoPictureIsQueued)
{
    TCatItem item;
    web().DownloadImage ("img1", item);
    const juce::ScopedLock sl (web());
    EXPECT_EQ (web().imageRequest.state, 0);
    EXPECT_TRUE (web().imageRequest.waitingIDs.isEmpty());
}

//==============================================================================
TEST_F (StoreMedia, PicturesAndSoundsAcrossChunkBoundariesArriveWholeAndAreAnnounced)
{
    auto picture = pngOf (8, 8, juce::Colours::orange);
    picture.setSize (40000, true);   // bytes after the picture's end are kept as sent
    // One sound is 32768 bytes and the other a single byte longer, to catch a last chunk that is
    // dropped or doubled at the boundary.
    juce::MemoryBlock exact (32768), longer (32769);
    // The fixed seed gives the same bytes in each run, and random content shows up swapped or
    // repeated chunks that zeros would hide.
    juce::Random random (7);
    random.fillBitsRandomly (exact.getData(), exact.getSize());
    random.fillBitsRandomly (longer.getData(), longer.getSize());

    serve (object ({ { "img1", object ({ { "file", served ("img1", picture) } }) } }),
           object ({ { "s1", object ({ { "file", served ("s1", exact) } }) },
                     { "s2", object ({ { "file", served ("s2", longer) }, { "type", "audio/ogg" } }) } }));

    auto item = module ("7");
    web().DownloadImage ("img1", item);
    web().DownloadSound ("s1");
    web().DownloadSound ("s2");

    // Pictures and sounds have separate queues, so the last of each is waited for; s1 comes before
    // s2 in its queue.
    ASSERT_TRUE (waitFor ([&] { return messages.contains (ZM_SOUND_DOWNLOADED + "s2") && messages.contains (ZM_IMAGE_DOWNLOADED + "img1") && idle(); }));

    juce::MemoryBlock cached;
    ASSERT_TRUE (Catalog::GetImageCacheFolder().getChildFile ("img1.png").loadFileAsData (cached));
    EXPECT_EQ (cached, picture);
    juce::File sound;
    juce::MemoryBlock first, second;
    ASSERT_TRUE (catalog().GetSound ("s1", sound, false));
    sound.loadFileAsData (first);
    EXPECT_EQ (first, exact);
    ASSERT_TRUE (catalog().GetSound ("s2", sound, false));
    sound.loadFileAsData (second);
    EXPECT_EQ (second, longer);

    EXPECT_TRUE (messages.contains (ZW_DOWNLOADING_IMAGE)) << "announced while no product downloads";
    EXPECT_TRUE (messages.contains (ZW_DOWNLOADING_SOUND));
    EXPECT_LT (messages.indexOf (ZM_SOUND_DOWNLOADED + "s1"), messages.indexOf (ZM_SOUND_DOWNLOADED + "s2")) << "in the order asked";

    juce::Image shown;
    EXPECT_TRUE (catalog().GetImage (item, "img1", shown, false, false));
    EXPECT_EQ (shown.getWidth(), 8);
}

//==============================================================================
TEST_F (StoreMedia, FailedPicturesAreListedInMissingImagesByteForByte)
{
    serve (object ({ { "ph7", object ({ { "text", "not a picture" }, { "type", "text/html" } }) },
                     { "img7", object ({ { "file", served ("img7", pngOf (4, 4, juce::Colours::red)) } }) } }),
           object ({}));
    // The fault states a length of 100 and sends ten bytes, which is where "100,10" in the
    // expected line comes from.
    ASSERT_TRUE (store->control (StoreStandIn::fault ("/api/images/img7", { { "type", "image/png" }, { "body", "0123456789" },
                                                                         { "length", 100 } })));
    auto item = module ("7");
    auto pack = module ("8");
    pack.productType = "presets";

    web().DownloadImage ("ph7", item);
    web().DownloadImage ("img7", item);
    web().DownloadImage ("gone", item);
    web().DownloadImage ("ph8", pack);

    // ph8 is the last in the queue and leaves no line in the list, so the store's own record is
    // the proof that it was tried.
    ASSERT_TRUE (waitFor ([&] { return idle() && messages.contains (ZW_DONE_DOING_SOMETHING) && store->requestsTo ("/api/images/ph8").size() == 1; }));

    // The same failure again adds no line.
    catalog().AddMissingImage (item, "gone", false, 0, 0);

    const auto file = juce::File (catalog().GetProductCacheFolder ({})).getChildFile ("missing-images.txt");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), juce::String ("ImageID,ProductID,IsPlaceHolder,ProductName,ImageSize,AmountDownloaded\r\n"
                                               "ph7,7,true,Product 7,0,0\r\n"
                                               "img7,7,false,Product 7,100,10\r\n"
                                               "gone,7,false,Product 7,0,0\r\n"))
        << "the preset pack's placeholder is not listed; a repeated failure once";
    EXPECT_FALSE (messages.contains (ZM_IMAGE_DOWNLOADED + "img7"));
    EXPECT_FALSE (Catalog::GetImageCacheFolder().getChildFile ("img7.png").exists()) << "a short picture is no file";
}

TEST_F (StoreMedia, APictureThatFailedIsAskedForOnceASessionHoweverOftenTheLibraryRebuilds)
{
    // "0" is what the store sends for no picture; "bad" arrives but cannot be decoded.
    serve (object ({ { "bad", object ({ { "file", served ("bad", pngHeaderStating (8, 8)) } }) },
                     { "good", object ({ { "file", served ("good", pngOf (4, 4, juce::Colours::red)) } }) } }),
           object ({}));
    auto item = module ("7");

    for (const juce::String id : { "0", "bad" })
    {
        SCOPED_TRACE (id);

        // Every rebuild of the library paints its tiles, and each asks for its picture.
        for (int rebuild = 0; rebuild < 4; ++rebuild)
        {
            juce::Image shown;
            EXPECT_FALSE (catalog().GetImage (item, id, shown, true, false));

            // The worker takes a transfer off its queue before it stores it and tells of it:
            // "bad" is settled once its arrival has been told.
            ASSERT_TRUE (waitFor ([&] { return idle() && (id == "0" || messages.contains (ZM_IMAGE_DOWNLOADED + id)); }));
        }

        // A picture asked for afterwards is fetched: the queue went on and had every chance.
        web().DownloadImage ("good", item);
        ASSERT_TRUE (waitFor ([&] { return idle() && messages.contains (ZM_IMAGE_DOWNLOADED + "good"); }));
        EXPECT_EQ (store->requestsTo ("/api/images/" + id).size(), 1);
        // The next id fetches "good" again, so its cached file and its message have to go, or that
        // wait would end on the old ones.
        ASSERT_TRUE (Catalog::GetImageCacheFolder().getChildFile ("good.png").deleteFile());
        messages.clear();
    }
}

TEST_F (StoreMedia, APictureAskedForAgainWhileItIsFetchedIsFetchedOnce)
{
    // Each transfer takes a while: the tiles painted meanwhile ask for their pictures again.
    serve (object ({ { "bad", object ({ { "file", served ("bad", pngHeaderStating (8, 8)) } }) } }), object ({}));
    auto item = module ("7");

    for (const juce::String id : { "0", "bad" })
    {
        SCOPED_TRACE (id);
        // The delay outlasts the four paints, which pump for 20 each, so the later three ask while
        // the first transfer is still running.
        ASSERT_TRUE (store->control (StoreStandIn::fault ("/api/images/" + id, { { "delay", 1500 }, { "count", 100 } })));

        for (int paint = 0; paint < 4; ++paint)
        {
            juce::Image shown;
            catalog().GetImage (item, id, shown, true, false);
            pumpMessages (20);
        }

        ASSERT_TRUE (waitFor ([&] { return idle() && (id == "0" || messages.contains (ZM_IMAGE_DOWNLOADED + id)); }));

        // Settled: the rebuilds after it ask no more.
        for (int paint = 0; paint < 2; ++paint)
        {
            juce::Image shown;
            EXPECT_FALSE (catalog().GetImage (item, id, shown, true, false));
            ASSERT_TRUE (waitFor ([&] { return idle(); }));
        }

        // Six paints in all, four from the start of the transfer and two after it, against one
        // request.
        EXPECT_EQ (store->requestsTo ("/api/images/" + id).size(), 1);
    }
}

TEST_F (StoreMedia, APictureOrSoundAskedForWhileTheStoreCannotBeReachedEndsTheWork)
{
    // The status strip shows the start of a transfer and hides on the "done" that follows it.
    serve (object ({}), object ({}));
    const auto address = store->baseURL();
    store.reset();
    pointClientAt (address);
    auto item = module ("7");

    for (const auto image : { true, false })
    {
        SCOPED_TRACE (image ? "picture" : "sound");
        messages.clear();

        if (image)
            web().DownloadImage ("img7", item);
        else
            web().DownloadSound ("snd7");

        const auto& started = image ? ZW_DOWNLOADING_IMAGE : ZW_DOWNLOADING_SOUND;
        ASSERT_TRUE (waitFor ([&] { return idle() && messages.contains (started); })) << messages.joinIntoString (",");
        // An unheard "done" has index -1, which is never above that of the start, so the wait
        // cannot end on it. Messages are cleared for each pass, so the picture's "done" cannot
        // stand in for the sound's.
        EXPECT_TRUE (waitFor ([&] { return messages.indexOf (ZW_DONE_DOING_SOMETHING) > messages.indexOf (started); }))
            << "no end after the start: " << messages.joinIntoString (",");
    }
}

//==============================================================================
struct SaveCase
{
    const char* name;
    // A function rather than the bytes, so pictures are built while the test runs and not while
    // the cases are being registered.
    std::function<juce::MemoryBlock()> bytes;
    bool stored;
    // This field and jpeg are looked at only for a stored picture; a refused one has no file to
    // check.
    bool keptAsSent;
    bool jpeg;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside SaveCase;
// without it a failure would print the struct's raw bytes.
void PrintTo (const SaveCase& c, std::ostream* os)  { *os << c.name; }

class StoreMediaSave : public StoreMedia, public ::testing::WithParamInterface<SaveCase> {};

TEST_P (StoreMediaSave, StoresOnlyPicturesItCanVouchFor)
{
    const auto& c = GetParam();
    const auto bytes = c.bytes();
    // The stream reads the block in place without copying, so bytes must outlive it.
    juce::MemoryInputStream in (bytes, false);
    CapturingLogger log;

    EXPECT_EQ (catalog().SaveImage ("pic", in), c.stored);

    // The name ends in ".png" whatever the content: a converted GIF is a JPEG inside "pic.png".
    const auto file = Catalog::GetImageCacheFolder().getChildFile ("pic.png");
    ASSERT_EQ (file.existsAsFile(), c.stored) << "a refused picture leaves no file to be mistaken for it";

    if (c.stored)
    {
        juce::MemoryBlock written;
        file.loadFileAsData (written);

        if (c.keptAsSent)
            EXPECT_EQ (written, bytes);

        // Three bytes in hex without spaces; a JPEG file begins with ff d8 ff.
        if (c.jpeg)
            EXPECT_EQ (juce::String::toHexString (written.getData(), 3, 0), "ffd8ff");

        TCatItem item;
        juce::Image image;
        EXPECT_TRUE (catalog().GetImage (item, "pic", image, false, false));
    }
}

// The three flags are stored, keptAsSent and jpeg, so true, false, true is a picture converted to
// JPEG. The 100,000 pixels a side are far over the cap of 4096, and the 20 bytes left of the last
// JPEG end before its header is complete.
INSTANTIATE_TEST_SUITE_P (Cases, StoreMediaSave, ::testing::Values (
    SaveCase { "a PNG is kept byte for byte", [] { return pngOf (5, 3, juce::Colours::blue); }, true, true, false },
    SaveCase { "a JPEG is stored as JPEG", [] { return jpegOf (6, 4); }, true, false, true },
    SaveCase { "a GIF is stored as JPEG", [] { return gifBytes(); }, true, false, true },
    SaveCase { "text is refused", [] { return juce::MemoryBlock ("hello", 5); }, false, false, false },
    SaveCase { "a PNG stating 100,000 by 100,000 pixels is refused", [] { return pngHeaderStating (100000, 100000); }, false, false, false },
    SaveCase { "a truncated JPEG is refused", [] { auto j = jpegOf (64, 64); j.setSize (j.getSize() / 2); return j; }, false, false, false },
    SaveCase { "a JPEG cut inside its header is refused", [] { auto j = jpegOf (64, 64); j.setSize (20); return j; }, false, false, false }),
    CaseName());
} // namespace

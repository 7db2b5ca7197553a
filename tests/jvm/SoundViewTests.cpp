/*
 * Checks sound views end to end: a Java twin loads a sound, plays it or recolours its view, and
 * the tests read the outcome from the native view's thumbnail, source and painted pixels. The
 * fixture makes twin and view pairs on the current panel and waits for waveforms that are
 * completed off the message thread. The views share the manager and its thumbnail cache, so one
 * view's load can decide how fast another's completes. A test that relies on the cache therefore
 * waits for the stored copy before loading again, deleting the file or restarting. A restart
 * replaces manager and panel, and views made before it must not be used afterwards.
 */
#include "jvm/support/Gesture.h"
#include "jvm/support/SoundInstanceTest.h"

#include "media/ZephrinSoundView.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"

#include <cmath>
#include <cstring>

namespace
{
// The tests sample columns 75, 150 and 225, which are a quarter, half and three quarters of this
// width, so a new width needs new columns.
constexpr int viewWidth = 300;
constexpr int viewHeight = 80;

// Yellow is expected for the played part and the play line, grey for the unplayed part, as long as
// no colour call has been made on the view.
const juce::Colour yellow (0xfffde613);
const juce::Colour grey (0xffa6a6a6);

/** Sound views made by SoundTwin.View objects on the panel. */
class SoundViewTest : public SoundInstanceTest
{
protected:
    std::pair<jobject, ZephrinSoundView*> makeView (bool takesClicks = true, int msPerPoint = 10)
    {
        jclass type = nullptr;
        auto* twin = make ("widgettest.SoundTwin$View", type);
        const auto id = call<jlong> (twin, "create", "(JJZI)J", address(), moduleID(),
                                     (jboolean) (takesClicks ? JNI_TRUE : JNI_FALSE), (jint) msPerPoint);
        // An id of 0 gives a null view beside a twin that still exists.
        auto* view = id != 0 ? widgetOf<ZephrinSoundView> (id) : nullptr;

        if (view != nullptr)
            view->setBounds (0, 0, viewWidth, viewHeight);

        return { twin, view };
    }

    /** A second of a loud 440 Hz tone: every pixel column holds waveform from top to bottom of its band. */
    juce::File toneFile (const juce::String& name = "tone.wav", double rate = 48000.0, int frames = 48000)
    {
        // At 48000 Hz a cycle lasts about 109 frames, while one of 300 columns covers 160 frames
        // of a one second sound. Each column so spans a whole cycle with its peak and its trough,
        // and a pixel on the middle row is sure to hit the waveform.
        return SoundFiles::write (soundFile (name), "wav", 1, rate, frames,
                                  [rate] (int, int i) { return 0.8f * std::sin ((float) (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate)); });
    }

    bool waitForWaveform (ZephrinSoundView& view)
    {
        // The thumbnail pointer is null until a load has succeeded, so it is tested first on each
        // poll.
        return pumpMessagesUntil ([&] { return view.thumbnail != nullptr && view.thumbnail->isFullyLoaded(); }, soundWaitMs);
    }

    /** Until the manager's cache holds the file's whole waveform, which its thread stores just
        after the view's waveform is complete. */
    bool waitForCachedWaveform (const juce::File& file)
    {
        return pumpMessagesUntil ([&]
        {
            // A throwaway thumbnail, filled from the cache alone, shows what a later view would
            // get. It never reads the sound file, so a true result proves that the complete
            // waveform is stored under the file's hash.
            juce::AudioThumbnail cached (512, manager->formatManager, manager->thumbnailCache);
            return manager->thumbnailCache.loadThumb (cached, ZephrinSoundView::HashOfFile (file)) && cached.isFullyLoaded();
        }, soundWaitMs);
    }

    /** As a restart: the panels and the manager end, which writes the cache file, and a new
        manager and panel begin, the manager reading that file. */
    void restart()
    {
        // Panels go first, and the pointers to panel and manager are cleared before the manager
        // ends, so nothing is left pointing at a destroyed object.
        panels.clear();
        module = nullptr;
        objects.soundManager = nullptr;
        // The old manager must end before the next is built. Assigning the new one directly would
        // construct it first, and it would read the cache file before the old one had written it.
        manager.reset();

        manager = std::make_unique<ZephSoundManager>();
        objects.soundManager = manager.get();
        module = &addPanel();
    }

    static juce::Image snapshot (ZephrinSoundView& view)
    {
        // The image starts fully transparent. Pixels the view leaves unpainted stay 0x00000000 and
        // do not match opaque black, so a check for black also proves that the view paints its
        // background.
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
        return image;
    }

    static void expectPixel (const juce::Image& image, int x, int y, juce::Colour expected, const char* what)
    {
        // The comparison is exact, alpha included, with no tolerance for blended edges, so pick
        // points well inside a coloured area.
        const auto got = image.getPixelAt (x, y);
        EXPECT_EQ (got.getARGB(), expected.getARGB()) << what << " at " << x << "," << y << ": " << got.toDisplayString (true);
    }
};
}

//==============================================================================
TEST_F (SoundViewTest, ContactSheetShowsNewLoadedHalfPlayedAndRecolouredViews)
{
    const auto file = toneFile();
    auto [newTwin, fresh] = makeView();
    auto [loadedTwin, loaded] = makeView();
    auto [halfTwin, half] = makeView();
    auto [colourTwin, coloured] = makeView();
    ASSERT_TRUE (fresh != nullptr && loaded != nullptr && half != nullptr && coloured != nullptr);

    for (auto* twin : { loadedTwin, halfTwin, colourTwin })
        ASSERT_TRUE (loadFile (twin, file));

    for (auto* view : { loaded, half, coloured })
        ASSERT_TRUE (waitForWaveform (*view));

    // Half played and still playing: the position stands at the middle.
    for (auto* twin : { halfTwin, colourTwin })
    {
        // Sample 24000 of 48000 is half the sound, which puts the play line at column 150 of 300.
        ASSERT_TRUE (seek (twin, 24000));
        call (twin, "Play", "(Z)V", (jboolean) JNI_FALSE);
    }

    // Four groups of red, green and blue without alpha, in the order played, unplayed, background
    // and play line.
    call (colourTwin, "SetColors", "(IIIIIIIIIIII)V", 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255);

    // The pictures are taken before the line colour of the half played view changes below, so the
    // third one keeps its yellow line.
    const juce::Image shots[] = { snapshot (*fresh), snapshot (*loaded), snapshot (*half), snapshot (*coloured) };
    const int mid = viewHeight / 2;

    // New: black, nothing drawn.
    for (int x = 0; x < viewWidth; x += 37)
        for (int y = 0; y < viewHeight; y += 9)
            expectPixel (shots[0], x, y, juce::Colours::black, "new view");

    // Loaded: a grey waveform through the middle on black.
    expectPixel (shots[1], 75, mid, grey, "unplayed waveform");
    expectPixel (shots[1], 225, mid, grey, "unplayed waveform");
    // Row 1 lies above the waveform, so it shows the background, or the play line where that
    // crosses it.
    expectPixel (shots[1], 75, 1, juce::Colours::black, "background");

    // Half played: yellow left of the line, grey right of it, the line yellow.
    expectPixel (shots[2], 75, mid, yellow, "played waveform");
    expectPixel (shots[2], 225, mid, grey, "unplayed waveform");
    expectPixel (shots[2], 150, 1, yellow, "play line");

    // SetColors: red played, green unplayed, blue background, white line, all opaque.
    expectPixel (shots[3], 75, mid, juce::Colours::red, "played waveform");
    // The colour is spelled out because juce::Colours::green is the darker 0xff008000.
    expectPixel (shots[3], 225, mid, juce::Colour (0xff00ff00), "unplayed waveform");
    expectPixel (shots[3], 75, 1, juce::Colours::blue, "background");
    expectPixel (shots[3], 150, 1, juce::Colours::white, "play line");

    // A red line alone leaves the played waveform yellow.
    call (halfTwin, "SetPlayIndicatorColor", "(IIII)V", 255, 0, 0, 255);
    const auto redLine = snapshot (*half);
    expectPixel (redLine, 150, 1, juce::Colours::red, "play line");
    expectPixel (redLine, 75, mid, yellow, "played waveform");

    const int gap = 10;
    // Five rows of 80 pixels with gaps of 10 make a sheet of 320 by 460, with pictures starting at
    // y 10, 100, 190, 280 and 370.
    juce::Image sheet (juce::Image::RGB, viewWidth + 2 * gap, 5 * (viewHeight + gap) + gap, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::darkgrey);
        int y = gap;

        for (const auto& shot : { shots[0], shots[1], shots[2], shots[3], redLine })
        {
            g.drawImageAt (shot, gap, y);
            y += viewHeight + gap;
        }
    }

    const auto out = testArtefactsFolder().getChildFile ("soundview.png");
    // A juce::FileOutputStream appends to an existing file, so a picture from an earlier run would
    // otherwise stay in front of the new one.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    ASSERT_TRUE (stream.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, stream));

    for (auto* twin : { halfTwin, colourTwin })
        call (twin, "Stop", "()V");
}

TEST_F (SoundViewTest, ClicksNearTheLeftEdgeGoToTheStartAndAtHalfToTheMiddle)
{
    auto [twin, view] = makeView();
    ASSERT_TRUE (loadFile (twin, toneFile ("fast.wav", 96000.0, 96000)));
    ASSERT_TRUE (waitForWaveform (*view));
    // Starting away from 0 makes the first click prove something: it has to move the position back
    // to the start.
    ASSERT_TRUE (seek (twin, 30000));

    struct Case
    {
        float x;
        // Counted in frames of the 96000 Hz file. A click at half the width means output sample
        // 24000, times 2.0 gives 48000; at three quarters, 36000 becomes 72000. The click at x = 3
        // would give 960 by the same sum, but 0 is expected.
        juce::int64 sourcePosition;
    };

    // 1 % of the width counts as the start; half the width of 48000 output samples, ratio 2.0.
    for (const auto c : { Case { viewWidth * 0.01f, 0 }, Case { viewWidth * 0.5f, 48000 }, Case { viewWidth * 0.75f, 72000 } })
    {
        SCOPED_TRACE (c.x);
        // The gesture takes a point on the panel, so the view's top left corner is added to the
        // position within the view.
        const Gesture click (*module, *view, view->getBounds().getTopLeft().toFloat() + juce::Point<float> (c.x, 10.0f), {});
        EXPECT_EQ (view->source->getNextReadPosition(), c.sourcePosition);
    }
}

TEST_F (SoundViewTest, AViewThatTakesNoClicksLetsThemThroughToThePanel)
{
    auto [twin, view] = makeView (false);
    auto [otherTwin, clickable] = makeView (true);
    ASSERT_TRUE (view != nullptr && clickable != nullptr);
    // Both views are created at the same place. Moving this one to rows 100 to 179 keeps it from
    // covering the other at the first tested point.
    clickable->setBounds (0, 100, viewWidth, viewHeight);
    // getComponentAt finds nothing in an invisible component, so the panel has to be shown first.
    module->setVisible (true);

    EXPECT_EQ (module->getComponentAt (juce::Point<int> (50, 20)), module) << "the panel takes the click";
    EXPECT_EQ (module->getComponentAt (juce::Point<int> (50, 120)), clickable);
    // Rules out that the click got through merely because the view was hidden.
    EXPECT_TRUE (view->isVisible());
}

TEST_F (SoundViewTest, TheSameFileDrawsFromTheCacheInASecondViewAndAfterARestart)
{
    const auto file = toneFile();
    auto [firstTwin, first] = makeView();
    ASSERT_TRUE (loadFile (firstTwin, file));
    ASSERT_TRUE (waitForWaveform (*first));
    ASSERT_TRUE (waitForCachedWaveform (file));

    // Complete the moment the load returns: no read of the file on the cache's thread.
    auto [secondTwin, second] = makeView();
    ASSERT_TRUE (loadFile (secondTwin, file));
    ASSERT_NE (second->thumbnail, nullptr);
    // Checked without pumping messages or waiting, since a wait would also let a fresh read of the
    // file pass.
    EXPECT_TRUE (second->thumbnail->isFullyLoaded());

    // A changed file is another waveform.
    const auto changed = toneFile ("tone.wav", 48000.0, 24000);
    auto [thirdTwin, third] = makeView();
    ASSERT_TRUE (loadFile (thirdTwin, changed));
    ASSERT_TRUE (waitForWaveform (*third));
    EXPECT_NEAR (third->thumbnail->getTotalLength(), 0.5, 0.01);
    // The restart saves what the cache holds at that moment, so the changed waveform has to be in
    // it by then.
    ASSERT_TRUE (waitForCachedWaveform (changed));

    // The next manager reads what this one leaves in the cache file.
    const juce::File cacheFile (manager->GetThumbnailCacheFileLocation());
    restart();
    ASSERT_TRUE (cacheFile.existsAsFile());

    auto [laterTwin, later] = makeView();
    ASSERT_TRUE (loadFile (laterTwin, changed));
    ASSERT_NE (later->thumbnail, nullptr);
    EXPECT_TRUE (later->thumbnail->isFullyLoaded());
}

TEST_F (SoundViewTest, AFileGoneAfterItWasCachedLoadsNothingAndItsWaveformWaitsInTheCacheForItsReturn)
{
    // A whole second: the file system gives a file its time back only to the second.
    const juce::Time stamp ((juce::int64) 1700000000 * 1000);
    const auto file = toneFile();
    // Set before the first load, so that the waveform is cached under a time the test can restore
    // later.
    ASSERT_TRUE (file.setLastModificationTime (stamp));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));

    auto [firstTwin, first] = makeView();
    ASSERT_TRUE (loadFile (firstTwin, file));
    ASSERT_TRUE (waitForWaveform (*first));
    ASSERT_TRUE (waitForCachedWaveform (file));
    ASSERT_TRUE (file.deleteFile());

    // The sound reads the file itself: without it a second view has nothing to load or draw.
    auto [secondTwin, second] = makeView();
    EXPECT_FALSE (loadFile (secondTwin, file));
    EXPECT_EQ (second->thumbnail, nullptr);
    EXPECT_FALSE (second->HasData());
    expectPixel (snapshot (*second), viewWidth / 2, viewHeight / 2, juce::Colours::black, "empty view");

    // The view that showed it keeps the waveform, without data.
    EXPECT_FALSE (loadFile (firstTwin, file));
    EXPECT_NE (first->thumbnail, nullptr);
    EXPECT_FALSE (first->HasData());

    restart();
    auto [laterTwin, later] = makeView();
    EXPECT_FALSE (loadFile (laterTwin, file)) << "still gone after a restart";
    EXPECT_EQ (later->thumbnail, nullptr);

    // Back as it was, same size and time: complete the moment the load returns, from the cache.
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    // Writing the bytes back gives the file a new time; restoring the old one makes it match the
    // cached entry again.
    ASSERT_TRUE (file.setLastModificationTime (stamp));
    ASSERT_TRUE (loadFile (laterTwin, file));
    ASSERT_NE (later->thumbnail, nullptr);
    EXPECT_TRUE (later->thumbnail->isFullyLoaded());
    EXPECT_NEAR (later->thumbnail->getTotalLength(), 1.0, 0.01);
}

TEST_F (SoundViewTest, BytesOfDifferentSoundsGetDifferentWaveforms)
{
    auto [firstTwin, first] = makeView();
    auto [secondTwin, second] = makeView();
    const auto longer = SoundFiles::bytes ("wav", 1, 48000.0, 48000, SoundFiles::ramp);
    const auto shorter = SoundFiles::bytes ("wav", 1, 48000.0, 12000, SoundFiles::ramp);

    ASSERT_TRUE (loadBytes (firstTwin, longer));
    ASSERT_TRUE (waitForWaveform (*first));
    // Loaded after the first waveform is complete, so a mix-up between the two byte sounds would
    // show as a length of 1 second instead of 12000 / 48000 = 0.25.
    ASSERT_TRUE (loadBytes (secondTwin, shorter));
    ASSERT_TRUE (waitForWaveform (*second));

    EXPECT_NEAR (first->thumbnail->getTotalLength(), 1.0, 0.01);
    EXPECT_NEAR (second->thumbnail->getTotalLength(), 0.25, 0.01) << "not the first sound's waveform";
}

TEST_F (SoundViewTest, SampleArraysDrawAtOnceAndAFailedLoadKeepsTheWaveformWithoutData)
{
    auto [twin, view] = makeView (true, 0);
    // The sign flips on each sample, so the 16 samples behind each of the 300 columns reach both
    // 0.9 and -0.9 and cover the middle row.
    auto left = floats (4800, [] (int i) { return i % 2 == 0 ? 0.9f : -0.9f; });
    ASSERT_TRUE (loadSamples (twin, left.get(), nullptr, 4800, 48000));
    ASSERT_NE (view->thumbnail, nullptr);
    EXPECT_TRUE (view->thumbnail->isFullyLoaded()) << "no cache, no thread";
    EXPECT_EQ (view->SamplesPerThumbPoint (48000.0), 1) << "0 ms per point still takes a sample a point";

    juce::MemoryBlock noise (512);
    // The fixed seed yields the same bytes on each run, so the load fails the same way each time.
    juce::Random (104).fillBitsRandomly (noise.getData(), noise.getSize());
    EXPECT_FALSE (loadBytes (twin, noise));
    ASSERT_NE (view->thumbnail, nullptr) << "the old waveform stays";

    const auto shot = snapshot (*view);
    expectPixel (shot, viewWidth / 2, viewHeight / 2, grey, "old waveform, nothing played");
}

TEST_F (SoundViewTest, APlayedViewReportsItsEndOnceAfterTheSoundRanOut)
{
    auto [twin, view] = makeView();
    ASSERT_TRUE (loadSamples (twin, floats (600, [] (int) { return 0.5f; }).get(), nullptr, 600, 48000));
    manager->prepareToPlay (256, 48000.0);
    SoundMessages messages;
    view->addActionListener (&messages);

    call (twin, "Play", "(Z)V", (jboolean) JNI_FALSE);

    // With blocks of 256 the 600 frames run out in the third, at 768. The limit of four keeps a
    // sound that fails to end from looping forever.
    for (int block = 0; block < 4 && manager->HasAdditionalSoundsToMix(); ++block)
        manager->getNextAudioBlock (*manager->mixInfo);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return messages.stopped > 0; }, soundWaitMs));
    // Counting waits until the timer has stopped too, so a second report sent by a later tick
    // would be caught.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! view->isTimerRunning(); }, soundWaitMs));
    EXPECT_EQ (messages.stopped, 1);
    EXPECT_EQ (intField (twin, "stops"), 1);
    view->removeActionListener (&messages);
}

TEST_F (SoundViewTest, AHeaderClaimingAHugeLengthDrawsWhatIsThereAndFinishes)
{
    // A second of tone whose data chunk claims 4 GB: about 10^9 frames of 32-bit mono.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (toneFile().loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());
    // The first 12 bytes of a WAV file are the RIFF id, a size and the WAVE id; chunks follow,
    // each with a 4 byte id and a 4 byte size.
    size_t chunk = 12;

    while (chunk + 8 <= bytes.getSize() && std::memcmp (data + chunk, "data", 4) != 0)
        ++chunk;

    ASSERT_LT (chunk + 8, bytes.getSize());
    // WAV sizes are little-endian. 0xfffffff0 is 4294967280 bytes, or 1073741820 frames of 4
    // bytes.
    const auto claimed = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0xfffffff0u);
    // Overwrites the size just after the chunk's id. The block is patched in place, so the file
    // written below and the later load from memory carry the same claim.
    std::memcpy (data + chunk + 4, &claimed, 4);

    const auto file = soundFile ("claims.wav");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    auto [fileTwin, fromFile] = makeView();
    ASSERT_TRUE (loadFile (fileTwin, file));
    ASSERT_TRUE (waitForWaveform (*fromFile)) << "the waveform of what is there is done";
    EXPECT_NEAR (fromFile->thumbnail->getTotalLength(), 1.0, 0.01);
    // The count comes from the frames really present, not from the header's claim.
    EXPECT_EQ (numSamples (fileTwin), 48000);

    auto [bytesTwin, fromBytes] = makeView();
    ASSERT_TRUE (loadBytes (bytesTwin, bytes));
    ASSERT_TRUE (waitForWaveform (*fromBytes));
    EXPECT_NEAR (fromBytes->thumbnail->getTotalLength(), 1.0, 0.01);
    EXPECT_EQ (numSamples (bytesTwin), 48000);
}

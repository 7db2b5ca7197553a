/*
 * Drives a preview player by calling the mouse handlers of its button and waveform, and pulls the
 * sound mixer by hand in place of an audio device. A typical case makes a fresh mixer and player
 * with restart(), loads a generated file, clicks, and then compares the source position, the mixed
 * samples or the painted pixels. Playing starts and stops with the click itself, but the button's
 * state and the rewind follow through the message loop, so the tests wait for those. The suite
 * names are aliases of one fixture, which also owns the temporary folders.
 */
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/LibraryPlayer.h"
#include "media/ZephSoundManager.h"
#include "media/ZephrinSoundView.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"
#include "support/PictureSheet.h"
#include "support/SoundFiles.h"
#include "support/TestFolders.h"
#include "widgets/ZephrinToggle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

// The product pages' preview player over the instance's sound mixer, without a window: loading,
// the rate it reads at, play and stop from its button, the play position from the waveform, and
// files that are not what they claim to be.

namespace
{
/** A waveform 1000 pixels wide: player width less six quarters of its 24-pixel height. */
constexpr int playerWidth = 1036;
constexpr int playerHeight = 24;
constexpr int waveWidth = 1000;

// Builds a single left press at a point in the component's own coordinates. The press and current
// positions are the same and the drag flag is off, so the event is a click, not a drag.
juce::MouseEvent pressAt (juce::Component& c, juce::Point<float> where)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), where, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, where, now, 1, false);
}

class LibraryPlayerTest : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        // A rate of 0 leaves the mixer unprepared. Tests that do not call restart() themselves
        // start in that state.
        restart (0.0);
    }

    /** A new sound mixer, prepared at the rate unless it is 0, and a new player over it. The
        player goes first: its waveform uses the mixer's cache. */
    void restart (double mixerRate, int blockSize = 512)
    {
        player.reset();
        // The assignment below builds the new mixer before it destroys the old one. Clearing the
        // shared pointer first means it does not refer to a mixer that is going away.
        objects.soundManager = nullptr;
        manager = std::make_unique<ZephSoundManager>();
        objects.soundManager = manager.get();

        if (mixerRate > 0.0)
            manager->prepareToPlay (blockSize, mixerRate);

        player = std::make_unique<LibraryPlayer> (&objects);
        // This size gives the waveform its 1000 pixels, on which the click positions in the tests
        // depend.
        player->setSize (playerWidth, playerHeight);
    }

    void TearDown() override
    {
        player.reset();
        objects.soundManager = nullptr;
        manager.reset();
        TempFoldersTest::TearDown();
    }

    /** A one-second mono ramp at that rate. */
    juce::File rampFile (double rate, const juce::String& name = "ramp")
    {
        // The sample count equals the rate, which is what makes the file one second long at
        // whatever rate is asked for.
        return SoundFiles::write (home().getChildFile ("sounds").getChildFile (name + ".wav"), "wav", 1, rate,
                                  (int) rate, SoundFiles::ramp);
    }

    juce::File bytesFile (const juce::String& name, const void* data, size_t size)
    {
        auto file = home().getChildFile ("sounds").getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data, size);
        return file;
    }

    /** Presses and releases the play/stop button as the pointer does (it acts on the press). */
    void clickPlayStop()
    {
        auto& button = *player->playStop;
        const auto centre = button.getLocalBounds().getCentre().toFloat();
        button.mouseDown (pressAt (button, centre));
        button.mouseUp (pressAt (button, centre));
    }

    void clickWaveform (float x)
    {
        // The x is in the waveform's own pixels, not the player's, whose left end holds the
        // button.
        player->soundView->mouseDown (pressAt (*player->soundView, { x, 10.0f }));
    }

    juce::int64 sourcePosition()
    {
        // The position is read under the lock that guards the source, so the source cannot be
        // exchanged between the null test and the call. With no source the result is -1, which
        // cannot be mistaken for the start.
        const juce::ScopedLock data (player->soundView->dataLock);
        return player->soundView->source != nullptr ? player->soundView->source->getNextReadPosition() : -1;
    }

    bool buttonOnAfterMessages (bool on)
    {
        // The wait ends as soon as the button has the state; the large limit only matters when a
        // check is about to fail.
        return pumpMessagesUntil ([&] { return player->playStop->getToggleState() == on; }, 60000);
    }

    /** Pulls blocks as the processor would until the sound has left the play list. */
    bool playsToTheEnd()
    {
        // A missing mixInfo means the mixer was never prepared, and the loop below dereferences
        // it.
        if (manager->mixInfo == nullptr)
            manager->prepareToPlay (512, 48000.0);

        // The block limit keeps a sound that never finishes from hanging the test: 100000 blocks
        // of 512 at 48 kHz are nearly 18 minutes.
        for (int block = 0; block < 100000 && player->IsPlaying(); ++block)
        {
            // The mixer is asked first, as it may have nothing to mix while the player still
            // counts as playing.
            if (manager->HasAdditionalSoundsToMix())
                manager->getNextAudioBlock (*manager->mixInfo);

            // A damaged file may decode to nonsense, but not to infinities or NaN, which would
            // spread through later processing.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < manager->mixInfo->numSamples; ++i)
                    if (! std::isfinite (manager->mixBuffer->getSample (c, i)))
                        return false;

            // Messages are let through now and then, so that what playback posts is handled while
            // blocks are still being pulled.
            if (block % 16 == 0)
                pumpMessages (1);
        }

        // This last wait decides the result: true once the player has stopped, false if it still
        // plays after the block limit.
        return pumpMessagesUntil ([&] { return ! player->IsPlaying(); }, 60000);
    }

    // The signs of an unloaded player are checked together, because a load that fails halfway
    // could leave the label, the button and the play state at odds.
    void expectNotLoaded (const char* what)
    {
        EXPECT_FALSE (player->IsLoaded()) << what;
        EXPECT_TRUE (player->downloading->isVisible()) << what;
        EXPECT_FALSE (player->playStop->isEnabled()) << what;
        EXPECT_FALSE (player->IsPlaying()) << what;
    }

    juce::Image snapshot()
    {
        // Painting into an image shows the player with its children although it is in no window.
        // The image starts out cleared and transparent.
        juce::Image image (juce::Image::ARGB, player->getWidth(), player->getHeight(), true);
        juce::Graphics g (image);
        player->paintEntireComponent (g, true);
        return image;
    }

    // Members are destroyed in reverse order: the player before the mixer it uses, and the JUCE
    // initialiser after everything that needs the message loop.
    juce::ScopedJuceInitialiser_GUI gui;
    ZephrinObjects objects;
    std::unique_ptr<ZephSoundManager> manager;
    std::unique_ptr<LibraryPlayer> player;
};

using LibraryPlayerRate = LibraryPlayerTest;
using LibraryPlayerAudioThread = LibraryPlayerTest;
using LibraryPlayerPosition = LibraryPlayerTest;
using LibraryPlayerState = LibraryPlayerTest;
using LibraryPlayerHostileFiles = LibraryPlayerTest;
}

//==============================================================================
TEST_F (LibraryPlayerRate, ReadsAtTheFileRateOverTheMixersAndResamplesOnlyWhenTheyDiffer)
{
    struct Case
    {
        double fileRate, mixerRate;   // 0: the mixer was never prepared
        double ratio;
        bool resampling;
        juce::int64 lengthShown;
    };

    // The ratio is the file's rate over the mixer's, and the length is shown in mixer samples. A
    // one-second 48000 Hz file at 44100 has the ratio 1.088 and shows 48000 / 1.088 = 44100
    // samples. An unprepared mixer counts as 48000, hence 44100 / 48000 in the fifth row.
    const Case cases[] = {
        { 48000.0, 48000.0, 1.0, false, 48000 },
        { 48000.0, 44100.0, 48000.0 / 44100.0, true, 44100 },
        { 44100.0, 44100.0, 1.0, false, 44100 },
        { 44100.0, 48000.0, 44100.0 / 48000.0, true, 48000 },
        { 44100.0, 0.0, 44100.0 / 48000.0, true, 48000 },
        { 48000.0, 0.0, 1.0, false, 48000 },
        { 96000.0, 48000.0, 2.0, true, 48000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileRate) + " Hz file, mixer at " + juce::String (c.mixerRate));
        // The mixer is prepared before the file is loaded, so its rate is known when the ratio is
        // read.
        restart (c.mixerRate);
        auto file = rampFile (c.fileRate);
        ASSERT_TRUE (player->LoadSound (file));
        EXPECT_DOUBLE_EQ (player->soundView->resampler->getResamplingRatio(), c.ratio);
        EXPECT_EQ (player->soundView->resampling, c.resampling);
        EXPECT_EQ (player->soundView->GetLengthShown(), c.lengthShown);
    }

    EXPECT_DOUBLE_EQ (LibraryPlayer::RatioFor (48000.0, std::nan ("")), 1.0) << "a rate that is no number";
    EXPECT_DOUBLE_EQ (LibraryPlayer::RatioFor (0.0, 48000.0), 0.0);
}

TEST_F (LibraryPlayerRate, AResampledPreviewReachesTheMixerAtTheOutputRate)
{
    restart (44100.0, 441);
    // A constant level comes out of resampling unchanged, so the expected samples need no
    // knowledge of the interpolation. The different levels show whether the channels stay apart.
    auto file = SoundFiles::write (home().getChildFile ("sounds/dc.wav"), "wav", 2, 48000.0, 48000,
                                   [] (int c, int) { return c == 0 ? 0.5f : -0.25f; });
    ASSERT_TRUE (player->LoadSound (file));
    clickPlayStop();
    ASSERT_TRUE (player->IsPlaying());

    // 100 blocks of 441 at 44.1 kHz are one second: the 48000 samples, no more.
    int blocks = 0;

    // The limit is twice the expected number, so a preview that runs on too long fails the count
    // and does not loop for ever.
    for (; blocks < 200 && manager->HasAdditionalSoundsToMix(); ++blocks)
    {
        manager->getNextAudioBlock (*manager->mixInfo);

        // Block 50 is the middle of the sound, away from any settling at its start or end.
        if (blocks == 50)
        {
            EXPECT_NEAR (manager->mixBuffer->getSample (0, 200), 0.5f, 1.0e-3f);
            EXPECT_NEAR (manager->mixBuffer->getSample (1, 200), -0.25f, 1.0e-3f);
        }
    }

    // One block either way is allowed for, since the end need not fall exactly on a block
    // boundary.
    EXPECT_NEAR (blocks, 100, 1);
}

//==============================================================================
TEST_F (LibraryPlayerAudioThread, PullsAPlayingPreviewWithoutAllocating)
{
    struct Case
    {
        const char* name;
        double mixerRate;
        bool mp3;
    };

    const Case cases[] = {
        { "WAV at the output rate", 48000.0, false },
        { "WAV resampled", 44100.0, false },
        { "MP3 resampled", 48000.0, true },
        { "MP3 at the output rate", 44100.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart (c.mixerRate);
        auto file = c.mp3 ? SoundFiles::mp3Fixture() : rampFile (48000.0);
        ASSERT_TRUE (player->LoadSound (file));
        clickPlayStop();
        ASSERT_TRUE (player->IsPlaying());

        // The impossible starting value makes the check fail if the thread does not get as far as
        // storing its count.
        int allocations = -1;
        int pulled = 0;

        // The processor's side: one thread asks the mixer and pulls it, block after block.
        std::thread audio ([&]
        {
            // The counter is made and read inside the thread, so starting the thread is outside
            // the counted span.
            const AllocationCounter allocated;

            // At 48 kHz 40 blocks of 512 are 20480 samples, about 0.43 seconds, so the one-second
            // WAV is still playing when the loop ends.
            for (int block = 0; block < 40 && manager->HasAdditionalSoundsToMix(); ++block, ++pulled)
                manager->getNextAudioBlock (*manager->mixInfo);

            allocations = allocated.count();
        });

        // Joining comes before the plain ints are read; without it the two threads would race on
        // them.
        audio.join();
        // A count of zero allocations means something only if blocks were really pulled, and the
        // magnitude check below rules out pulling silence.
        EXPECT_GT (pulled, 10);
        EXPECT_EQ (allocations, 0);
        EXPECT_GT (manager->mixBuffer->getMagnitude (0, 0, manager->mixInfo->numSamples), 0.0f) << "the sound was heard";

        clickPlayStop();
        // The stop's messages are handled before the next case destroys this player and mixer.
        ASSERT_TRUE (buttonOnAfterMessages (false));
    }
}

//==============================================================================
TEST_F (LibraryPlayerPosition, PlayStartsWhereTheWaveformWasClickedUnlessPast99Percent)
{
    struct Case
    {
        const char* name;
        double mixerRate;
        float clickX;                 // on the 1000-pixel waveform
        juce::int64 startSource;      // the source position playing starts from
    };

    // A click at x stands for x / 1000 of the file: 980 gives 0.98 x 48000 = 47040. Beyond 99 %
    // playing begins at 0, while 990 itself still plays from 47520. Positions are in file samples,
    // so the resampled rows expect the same numbers although the waveform then shows 44100. Pixel
    // 10 expects the start, not the proportional 480.
    const Case cases[] = {
        { "half way", 48000.0, 500.0f, 24000 },
        { "98 % plays the rest", 48000.0, 980.0f, 47040 },
        { "99 % is not past it", 48000.0, 990.0f, 47520 },
        { "99.5 % starts again", 48000.0, 995.0f, 0 },
        { "the last pixel starts again", 48000.0, 999.0f, 0 },
        { "resampled, 98 % plays the rest", 44100.0, 980.0f, 47040 },
        { "resampled, 99.5 % starts again", 44100.0, 995.0f, 0 },
        { "the left edge is the start", 48000.0, 10.0f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart (c.mixerRate);
        auto file = rampFile (48000.0);
        ASSERT_TRUE (player->LoadSound (file));
        // The table's arithmetic holds only for this width, so a changed layout stops the test
        // here.
        ASSERT_EQ (player->soundView->getWidth(), waveWidth);

        clickWaveform (c.clickX);
        clickPlayStop();
        EXPECT_TRUE (player->IsPlaying());
        // No block has been pulled yet, so the source still stands where playing began. Two
        // samples are allowed for rounding between pixels, mixer samples and file samples.
        EXPECT_NEAR ((double) sourcePosition(), (double) c.startSource, 2.0);

        clickPlayStop();
        // The play state changes with the click, while the button's picture follows by message and
        // has to be waited for.
        EXPECT_FALSE (player->IsPlaying());
        ASSERT_TRUE (buttonOnAfterMessages (false));
    }
}

TEST_F (LibraryPlayerPosition, AStoppedPreviewPlaysAgainFromTheStart)
{
    // The rates differ so that the resampler is in use, as it could hold samples from before the
    // stop.
    restart (44100.0);
    auto file = rampFile (48000.0);
    ASSERT_TRUE (player->LoadSound (file));

    clickPlayStop();
    ASSERT_TRUE (buttonOnAfterMessages (true));

    // 20 blocks of 512 are 10240 output samples, or about 11146 file samples at 48000 / 44100,
    // safely past the 9000 checked below.
    for (int block = 0; block < 20; ++block)
        manager->getNextAudioBlock (*manager->mixInfo);

    ASSERT_GT (sourcePosition(), 9000) << "the sound has moved on";
    clickPlayStop();
    // The rewind comes with the sound's own "sound_stopped".
    ASSERT_TRUE (pumpMessagesUntil ([&] { return sourcePosition() == 0; }, 60000)) << "stopping rewinds";

    clickPlayStop();
    EXPECT_EQ (sourcePosition(), 0);
    ASSERT_TRUE (buttonOnAfterMessages (true));
    manager->getNextAudioBlock (*manager->mixInfo);
    // Nothing of where it stood is left in the resampler: the first samples are the ramp's first.
    EXPECT_NEAR (manager->mixBuffer->getSample (0, 0), 0.0f, 1.0e-4f);
    // Output sample 100 corresponds to about file sample 109, still close to the bottom of the
    // ramp.
    EXPECT_LT (manager->mixBuffer->getSample (0, 100), 0.002f);

    // Played to its end, it stops on its own, turns its button off and stands at the start.
    ASSERT_TRUE (playsToTheEnd());
    ASSERT_TRUE (buttonOnAfterMessages (false));
    // The end of the file must leave the same state as a stop by the button, so the next play
    // starts from 0.
    EXPECT_EQ (sourcePosition(), 0);
}

//==============================================================================
TEST_F (LibraryPlayerState, DownloadingUntilLoadedThenTheButtonPlaysAndStops)
{
    EXPECT_EQ (player->getName(), "");
    EXPECT_EQ (player->soundView->getName(), "Audio Sample");
    EXPECT_EQ (player->playStop->getName(), "Play Stop");
    EXPECT_EQ (player->downloading->getName(), "downloading Label");
    EXPECT_EQ (player->downloading->getText(), "Downloading...");
    expectNotLoaded ("new");

    clickPlayStop();
    EXPECT_FALSE (player->IsPlaying()) << "a disabled button plays nothing";
    EXPECT_FALSE (player->playStop->getToggleState());
    // Calling the listener directly goes round the disabled button and reaches the player's own
    // check for a loaded sound.
    player->buttonClicked (player->playStop.get());
    EXPECT_FALSE (player->IsPlaying()) << "nor does a click with nothing loaded";

    // Laid out from the height: the button in the capsule's left end, the waveform beside it.
    EXPECT_EQ (player->playStop->getBounds(), juce::Rectangle<int> (3, 3, 18, 18));
    // The waveform begins 24 pixels in, one player height, and leaves half of that at the right:
    // 24 + 1000 + 12 = 1036.
    EXPECT_EQ (player->soundView->getBounds(), juce::Rectangle<int> (24, 1, waveWidth, 22));
    // The label lies exactly over the waveform, so only one of them should be seen at a time.
    EXPECT_EQ (player->downloading->getBounds(), player->soundView->getBounds());

    auto file = rampFile (48000.0);
    ASSERT_TRUE (player->LoadSound (file));
    EXPECT_FALSE (player->downloading->isVisible());
    EXPECT_TRUE (player->playStop->isEnabled());

    const auto grey = juce::Colour (0xFF585858);
    const auto yellow = juce::Colour (0xFFFDE613);
    // Pixel 1 at mid-height is inside the capsule's left end but left of the button, which begins
    // at 3, so it shows the background alone.
    EXPECT_EQ (snapshot().getPixelAt (1, 12), grey);

    clickPlayStop();
    EXPECT_TRUE (player->IsPlaying());
    // The picture is taken only after the button has turned on, so that it shows the playing
    // state.
    ASSERT_TRUE (buttonOnAfterMessages (true));
    EXPECT_EQ (snapshot().getPixelAt (1, 12), yellow) << "the capsule is yellow while it plays";
    // This pixel, at 1034, lies right of the waveform's end at 1024, so the colour has to fill the
    // whole capsule.
    EXPECT_EQ (snapshot().getPixelAt (playerWidth - 2, 12), yellow);

    clickPlayStop();
    EXPECT_FALSE (player->IsPlaying());
    ASSERT_TRUE (buttonOnAfterMessages (false));
    EXPECT_EQ (snapshot().getPixelAt (1, 12), grey);
}

TEST_F (LibraryPlayerState, ASecondFileStopsTheFirstAndShowsItsOwnWaveform)
{
    auto first = rampFile (48000.0, "first");
    ASSERT_TRUE (player->LoadSound (first));
    clickPlayStop();
    ASSERT_TRUE (player->IsPlaying());

    // Channel count and length differ from the first file: 12000 samples at 48000 Hz are 0.25
    // seconds, so anything left over from the first shows in the checks.
    auto second = SoundFiles::write (home().getChildFile ("sounds/second.wav"), "wav", 2, 48000.0, 12000, SoundFiles::ramp);
    ASSERT_TRUE (player->LoadSound (second));
    EXPECT_FALSE (player->IsPlaying()) << "the first stopped";
    ASSERT_TRUE (buttonOnAfterMessages (false));
    // The thumbnail loads in the background, so its length is read once that is done.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return player->soundView->thumbnail->isFullyLoaded(); }, 60000));
    EXPECT_DOUBLE_EQ (player->soundView->thumbnail->getTotalLength(), 0.25);
    EXPECT_EQ (player->soundView->GetLengthShown(), 12000);
    EXPECT_EQ (sourcePosition(), 0);
}

TEST_F (LibraryPlayerState, SheetOfDownloadingLoadedAndPlayingPlayers)
{
    juce::Array<juce::Image> pictures;
    // At this width the waveform has 288 - 36 = 252 pixels, so the click at 130 below lands a
    // little past the middle.
    player->setSize (288, 24);
    pictures.add (snapshot());

    auto file = rampFile (48000.0);
    ASSERT_TRUE (player->LoadSound (file));
    // Without this wait the picture might show only part of the waveform.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return player->soundView->thumbnail->isFullyLoaded(); }, 60000));
    pictures.add (snapshot());

    clickWaveform (130.0f);
    clickPlayStop();
    ASSERT_TRUE (buttonOnAfterMessages (true));
    pictures.add (snapshot());

    // The preset page's size.
    player->setSize (269, 32);
    // The sound is still playing here, so the picture also shows that the layout follows a change
    // of size during play.
    pictures.add (snapshot());
    clickPlayStop();
    ASSERT_TRUE (buttonOnAfterMessages (false));

    // Larger, so a person can see the button's drawings.
    for (auto& picture : pictures)
        picture = picture.rescaled (picture.getWidth() * 3, picture.getHeight() * 3, juce::Graphics::lowResamplingQuality);

    savePictureSheet (pictures, "library-player.png");
}

//==============================================================================
TEST_F (LibraryPlayerHostileFiles, AreRefusedOrPlayToTheirEndWithoutHarm)
{
    juce::MemoryBlock mp3;
    ASSERT_TRUE (SoundFiles::mp3Fixture().loadFileAsData (mp3));
    // The fixture must be long enough for the 40-byte cut and the half cut to be clearly different
    // cases.
    ASSERT_GT (mp3.getSize(), 2000u);

    // A WAV whose header claims a rate of 0.
    auto rateZero = SoundFiles::bytes ("wav", 1, 48000.0, 480, SoundFiles::ramp);
    {
        auto* bytes = static_cast<char*> (rateZero.getData());
        size_t at = 0;

        // The bound keeps memcmp inside the data. If the chunk is not found, the loop ends four
        // bytes before the end and the assertion below fails.
        while (at + 4 < rateZero.getSize() && std::memcmp (bytes + at, "fmt ", 4) != 0)
            ++at;

        // The chunk's id and size, the format tag and the channel count come before the rate.
        ASSERT_LT (at + 16, rateZero.getSize());
        // The rate comes after 4 + 4 + 2 + 2 = 12 bytes and takes four, which is why at + 16 had
        // to be inside the data.
        std::memset (bytes + at + 12, 0, 4);
    }

    const auto zeroSamples = SoundFiles::bytes ("wav", 2, 48000.0, 0, SoundFiles::ramp);
    // The text begins with the letters that open an MP3's ID3 tag, so a reader that goes by the
    // first bytes is led on before it finds no sound.
    const char garbage[] = "ID3 this is not a sound at all, only words pretending to be one";

    struct Case
    {
        const char* name;
        const char* fileName;
        juce::MemoryBlock bytes;
        std::optional<bool> loads;   // empty: either is fine, as long as it plays to its end
    };

    const Case cases[] = {
        { "no samples", "empty.wav", zeroSamples, false },
        { "rate 0", "rate0.wav", rateZero, false },
        { "not a sound", "words.mp3", juce::MemoryBlock (garbage, sizeof (garbage)), false },
        { "empty file", "nothing.mp3", juce::MemoryBlock(), false },
        { "an MP3 cut to its first 40 bytes", "cut40.mp3", juce::MemoryBlock (mp3.getData(), 40), {} },
        { "an MP3 cut in half", "half.mp3", juce::MemoryBlock (mp3.getData(), mp3.getSize() / 2), {} },
        { "an MP3 cut one byte short", "short.mp3", juce::MemoryBlock (mp3.getData(), mp3.getSize() - 1), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // A good preview plays when the bad one comes: it stops either way.
        auto good = rampFile (48000.0);
        // The cases share one player, so loading a good file each time also shows that the player
        // recovers from a file it refused.
        ASSERT_TRUE (player->LoadSound (good));
        clickPlayStop();
        ASSERT_TRUE (player->IsPlaying());

        auto file = bytesFile (c.fileName, c.bytes.getData(), c.bytes.getSize());
        const bool loaded = player->LoadSound (file);
        EXPECT_FALSE (player->IsPlaying());

        if (c.loads.has_value())
            EXPECT_EQ (loaded, *c.loads);

        if (! loaded)
        {
            expectNotLoaded (c.name);
            // A press after a refusal must not bring the earlier good file back to life.
            clickPlayStop();
            EXPECT_FALSE (player->IsPlaying());
            EXPECT_EQ (player->soundView->thumbnail, nullptr) << "no waveform is left under the label";
            continue;
        }

        EXPECT_TRUE (player->playStop->isEnabled());
        clickPlayStop();
        ASSERT_TRUE (player->IsPlaying());
        // A cut file that does load has to finish by itself with finite samples. The first such
        // case also prepares the mixer, which SetUp left unprepared.
        EXPECT_TRUE (playsToTheEnd());
        ASSERT_TRUE (buttonOnAfterMessages (false));
    }

    auto missing = home().getChildFile ("sounds/never-downloaded.mp3");
    EXPECT_FALSE (player->LoadSound (missing));
    expectNotLoaded ("missing file");

    // The mixer object still exists; only the shared pointer is cleared, so the load has to look
    // at the pointer.
    objects.soundManager = nullptr;
    auto good = rampFile (48000.0);
    EXPECT_FALSE (player->LoadSound (good)) << "an instance without a sound mixer plays nothing";
    expectNotLoaded ("no sound mixer");
    // The pointer is put back so that TearDown destroys the player with its mixer in place.
    objects.soundManager = manager.get();
}

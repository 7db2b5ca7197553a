/*
 * Exercises ZephSoundManager through its public face: mixing, the play list, and the thumbnail
 * cache that it keeps on disk. The mixing and play list tests write small WAV files with known
 * samples, load them as ZephrinSound objects, start them, and pull blocks by hand as an audio
 * callback would, comparing the mixed samples with sums worked out in advance. The test thread
 * doubles as the message thread, so whatever the manager defers to that thread happens only while
 * a test pumps messages. The cache tests destroy and rebuild the manager around a cache file,
 * because the cache is saved when one manager goes and read when the next one starts.
 */
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "media/ZephSoundManager.h"
#include "media/ZephrinSound.h"
#include "support/MessageLoop.h"
#include "support/SoundMessages.h"
#include "support/TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace
{
/** Writes a 32-bit float WAV whose sample i of channel c is value (c, i). */
juce::File writeWav (const juce::File& file, int numChannels, double rate, int numSamples,
                     std::function<float (int, int)> value)
{
    juce::AudioBuffer<float> data (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            data.setSample (c, i, value (c, i));

    // The old file has to go first, because FileOutputStream appends to an existing file and the
    // reader would then find the earlier WAV at its start.
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::WavAudioFormat wav;
    // A writer that was created owns the stream. It is destroyed when this function returns, which
    // completes the WAV header and closes the file before the caller can open it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file),
                                                                          rate, (unsigned int) numChannels, 32, {}, 0));
    EXPECT_NE (writer, nullptr);

    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (data, 0, numSamples);

    return file;
}

/** The number of entries that the cache would write to its file. */
int countEntries (juce::AudioThumbnailCache& cache)
{
    // The cache offers no count of its own here, so it is serialised to memory and the count is
    // taken from the header, which starts with the magic and then the number of entries.
    juce::MemoryOutputStream out;
    cache.writeToStream (out);
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    in.readInt();
    return in.readInt();
}

class SoundManagerTest : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        // The base class sets up the temporary folders first, since the manager looks for its
        // cache file below the user's home as soon as it is constructed.
        TempFoldersTest::SetUp();
        manager = std::make_unique<ZephSoundManager>();
        objects.soundManager = manager.get();
    }

    void TearDown() override
    {
        // The order matters. Sounds go while the manager is still there to take them out of its
        // mixer, then the shared pointer is cleared, then the manager is destroyed. The folders go
        // last because the manager may still save its cache file into them.
        sounds.clear();
        objects.soundManager = nullptr;
        manager.reset();
        TempFoldersTest::TearDown();
    }

    juce::File audioFile (const juce::String& name) const
    {
        return home().getChildFile ("audio").getChildFile (name + ".wav");
    }

    /** A sound over a WAV of that many samples, all at one value per channel. */
    ZephrinSound* makeSound (const juce::String& name, int numChannels, int numSamples, float left, float right,
                             double rate = 48000.0)
    {
        // A mono file has channel 0 only, so it takes the left value and the right one is ignored.
        auto file = writeWav (audioFile (name), numChannels, rate, numSamples,
                              [=] (int c, int) { return c == 0 ? left : right; });
        return loadSound (file);
    }

    ZephrinSound* loadSound (const juce::File& file)
    {
        auto sound = std::make_unique<ZephrinSound> (&objects);
        sound->CleanUp();
        EXPECT_TRUE (sound->CreateReaderForFile (file)) << file.getFullPathName();
        sound->OnLoadPrep();
        // Played at the data's own rate, so that expected samples are exact.
        sound->resampling = false;
        // Ownership moves to the array here, and release() below gives up the unique_ptr's claim
        // so that the sound is not deleted twice. Callers get a plain pointer that is valid until
        // the sound is removed from the array.
        sounds.add (sound.get());
        return sound.release();
    }

    /** One block as the processor pulls it. */
    void pull()
    {
        // mixInfo exists only between prepareToPlay and releaseResources. A failing ASSERT leaves
        // just this helper, not the test that called it, but it does keep the null pointer from
        // being dereferenced.
        ASSERT_NE (manager->mixInfo.get(), nullptr);
        manager->getNextAudioBlock (*manager->mixInfo);
    }

    float mixed (int channel, int index) const  { return manager->mixBuffer->getSample (channel, index); }

    void expectBlockEquals (float left, float right, int numSamples)
    {
        // Looks at the first numSamples samples of the last block pulled. The ASSERTs stop at the
        // first mismatch, so a wrong block gives one message instead of hundreds.
        for (int i = 0; i < numSamples; ++i)
        {
            ASSERT_FLOAT_EQ (mixed (0, i), left) << "left sample " << i;
            ASSERT_FLOAT_EQ (mixed (1, i), right) << "right sample " << i;
        }
    }

    // Declared first and therefore destroyed last, so that the message system outlives the members
    // below. It also makes the thread that runs the test the message thread.
    juce::ScopedJuceInitialiser_GUI gui;
    ZephrinObjects objects;
    std::unique_ptr<ZephSoundManager> manager;
    juce::OwnedArray<ZephrinSound> sounds;
};

using ZephSoundManagerMixing = SoundManagerTest;
using ZephSoundManagerPlayList = SoundManagerTest;

//==============================================================================
TEST_F (ZephSoundManagerMixing, PrepareBuildsATwoChannelBlockOfTheHostBlockSize)
{
    EXPECT_EQ (manager->mixInfo.get(), nullptr);
    EXPECT_EQ (manager->mixBuffer.get(), nullptr);
    EXPECT_EQ (manager->sampleRate, 0.0);

    struct Case { int blockSize; double rate; };

    // The sizes grow and then shrink again, with no releaseResources in between, so each call has
    // to replace the block of the one before. A buffer that only ever grew would fail at 256 after
    // 1000.
    for (auto c : { Case { 64, 44100.0 }, Case { 512, 48000.0 }, Case { 1000, 96000.0 }, Case { 256, 44100.0 } })
    {
        SCOPED_TRACE (juce::String (c.blockSize) + " samples at " + juce::String (c.rate));
        manager->prepareToPlay (c.blockSize, c.rate);

        ASSERT_NE (manager->mixBuffer.get(), nullptr);
        ASSERT_NE (manager->mixInfo.get(), nullptr);
        EXPECT_EQ (manager->mixBuffer->getNumChannels(), 2);
        EXPECT_EQ (manager->mixBuffer->getNumSamples(), c.blockSize);
        EXPECT_EQ (manager->mixInfo->buffer, manager->mixBuffer.get());
        EXPECT_EQ (manager->mixInfo->startSample, 0);
        EXPECT_EQ (manager->mixInfo->numSamples, c.blockSize);
        EXPECT_EQ (manager->sampleRate, c.rate);
        // getMagnitude without a channel gives the peak over both channels, so zero means that the
        // whole block starts silent.
        EXPECT_EQ (manager->mixBuffer->getMagnitude (0, c.blockSize), 0.0f);
    }

    manager->releaseResources();
    EXPECT_EQ (manager->mixInfo.get(), nullptr);
    EXPECT_EQ (manager->mixBuffer.get(), nullptr);
}

TEST_F (ZephSoundManagerMixing, NothingPlayingMeansNothingToMix)
{
    manager->prepareToPlay (128, 48000.0);
    EXPECT_FALSE (manager->HasAdditionalSoundsToMix());

    // Loading alone must not put a sound into the play list; that takes a call to Play.
    auto* sound = makeSound ("quiet", 2, 1000, 0.5f, 0.5f);
    EXPECT_FALSE (manager->IsPlayingSound (sound));
    EXPECT_FALSE (manager->HasAdditionalSoundsToMix());
}

TEST_F (ZephSoundManagerMixing, OneSoundFillsSuccessiveBlocksWithItsSamples)
{
    // The right channel is the left one negated, so swapped or duplicated channels would show up
    // at once.
    auto file = writeWav (audioFile ("ramp"), 2, 48000.0, 1000,
                          [] (int c, int i) { return (c == 0 ? 1.0f : -1.0f) * (float) i / 1000.0f; });
    auto* sound = loadSound (file);
    manager->prepareToPlay (256, 48000.0);

    // The argument tells whether the sound is to be deleted once it has stopped. With false it
    // stays in the fixture's hands.
    sound->Play (false);
    ASSERT_TRUE (manager->HasAdditionalSoundsToMix());

    // Three blocks of 256 read 768 of the 1000 samples, so the end of the file is never reached.
    // Sample 5 of block 2 is file sample 517 and must read 0.517.
    for (int block = 0; block < 3; ++block)
    {
        pull();

        for (int i = 0; i < 256; ++i)
        {
            const float expected = (float) (block * 256 + i) / 1000.0f;
            ASSERT_FLOAT_EQ (mixed (0, i), expected) << "block " << block << " sample " << i;
            ASSERT_FLOAT_EQ (mixed (1, i), -expected) << "block " << block << " sample " << i;
        }
    }
}

TEST_F (ZephSoundManagerMixing, SeveralSoundsAreSummed)
{
    manager->prepareToPlay (200, 48000.0);
    makeSound ("a", 2, 5000, 0.125f, -0.5f)->Play (false);
    makeSound ("b", 2, 5000, 0.25f, 0.25f)->Play (false);
    // The mono sound counts towards both sides: left is 0.125 + 0.25 + 0.0625 = 0.4375, right is
    // -0.5 + 0.25 + 0.0625 = -0.1875. These are binary fractions, so the sums are exact.
    makeSound ("c", 1, 5000, 0.0625f, 0.0f)->Play (false);

    ASSERT_TRUE (manager->HasAdditionalSoundsToMix());
    pull();
    expectBlockEquals (0.4375f, -0.1875f, 200);

    // The second block too: the mixer's own buffer for the later inputs is reused, not stale.
    pull();
    expectBlockEquals (0.4375f, -0.1875f, 200);
}

TEST_F (ZephSoundManagerMixing, PullOfFewerSamplesThanPreparedAdvancesByThatMany)
{
    auto file = writeWav (audioFile ("ramp"), 2, 48000.0, 1000, [] (int, int i) { return (float) i / 1000.0f; });
    loadSound (file)->Play (false);
    manager->prepareToPlay (512, 48000.0);
    ASSERT_TRUE (manager->HasAdditionalSoundsToMix());

    // A host block shorter than the prepared size pulls only its own length.
    manager->getNextAudioBlock (juce::AudioSourceChannelInfo (manager->mixBuffer.get(), 0, 100));
    manager->getNextAudioBlock (juce::AudioSourceChannelInfo (manager->mixBuffer.get(), 0, 100));

    // The second pull overwrote the first at the start of the buffer, so it holds file samples 100
    // to 199. Had the sound moved on by the prepared 512, sample 0 would read 0.512 instead of
    // 0.1.
    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ (mixed (0, i), (float) (100 + i) / 1000.0f) << "sample " << i;
}

TEST_F (ZephSoundManagerMixing, MonoSoundThroughTheResamplerFeedsBothChannels)
{
    manager->prepareToPlay (256, 48000.0);

    // Whatever a channel held before must not leak into the mix.
    manager->mixBuffer->setSample (1, 10, 0.75f);

    auto* sound = makeSound ("mono", 1, 4000, 0.5f, 0.0f);
    sound->resampling = true;
    sound->Play (false);
    ASSERT_TRUE (manager->HasAdditionalSoundsToMix());
    pull();

    for (int i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ (mixed (1, i), mixed (0, i)) << "sample " << i;

    // Checked well inside the block and with a tolerance, because the resampler's output need not
    // be exact near its start.
    EXPECT_NEAR (mixed (0, 100), 0.5f, 1.0e-4f);
}

TEST_F (ZephSoundManagerMixing, SoundsStartedBeforePrepareArePreparedWithTheMixer)
{
    auto* sound = makeSound ("early", 2, 5000, 0.5f, 0.25f);
    sound->resampling = true;
    sound->Play (false);
    // A size of 0 stands for a sound that is not prepared. It was started before the mixer knew
    // its block size, so there was nothing to prepare it with.
    EXPECT_EQ (sound->preparedBlockSize, 0);

    manager->prepareToPlay (300, 48000.0);
    EXPECT_EQ (sound->preparedBlockSize, 300);
    ASSERT_TRUE (manager->HasAdditionalSoundsToMix());
    pull();
    EXPECT_NEAR (mixed (0, 150), 0.5f, 1.0e-4f);
    EXPECT_NEAR (mixed (1, 150), 0.25f, 1.0e-4f);

    manager->releaseResources();
    EXPECT_EQ (sound->preparedBlockSize, 0);

    // Started while prepared: the mixer prepares it as it joins.
    sound->Stop();
    // The sound was stopped above so that Play adds it to the mixer anew. The size differs from
    // the earlier 300, so a leftover value could not pass the check.
    manager->prepareToPlay (128, 44100.0);
    sound->Play (false);
    EXPECT_EQ (sound->preparedBlockSize, 128);
}

//==============================================================================
TEST_F (ZephSoundManagerPlayList, PlayingTwiceLeavesOneEntryAndOneInput)
{
    manager->prepareToPlay (128, 48000.0);
    auto* sound = makeSound ("twice", 2, 5000, 0.25f, 0.25f);

    sound->Play (false);
    sound->Play (false);
    ASSERT_TRUE (manager->HasAdditionalSoundsToMix());
    pull();
    // A second input for the same sound would double the level to 0.5 or use up its samples twice
    // as fast.
    expectBlockEquals (0.25f, 0.25f, 128);

    // One stop is enough to take it out of both.
    manager->StopSound (sound);
    EXPECT_FALSE (manager->IsPlayingSound (sound));
    EXPECT_FALSE (manager->HasAdditionalSoundsToMix());
    // Pulling with nothing to play is allowed, and it must overwrite the previous block with
    // silence rather than leave 0.25 in it.
    pull();
    expectBlockEquals (0.0f, 0.0f, 128);
}

TEST_F (ZephSoundManagerPlayList, StoppingOneSoundLeavesTheOthersPlaying)
{
    manager->prepareToPlay (128, 48000.0);
    auto* first = makeSound ("first", 2, 5000, 0.25f, 0.25f);
    auto* second = makeSound ("second", 2, 5000, 0.5f, -0.5f);
    first->Play (false);
    second->Play (false);

    SoundMessages counter;
    first->addActionListener (&counter);
    first->Stop();

    EXPECT_FALSE (first->IsPlaying());
    EXPECT_TRUE (second->IsPlaying());
    // Checked without pumping messages: an explicit Stop takes the sound out of the mixer at once,
    // whereas a sound that runs out waits for the message thread.
    EXPECT_EQ (first->preparedBlockSize, 0) << "a stopped sound is released";
    ASSERT_TRUE (manager->HasAdditionalSoundsToMix());
    pull();
    expectBlockEquals (0.5f, -0.5f, 128);

    // Action messages travel through the message queue, so the count can change only while
    // messages are pumped.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return counter.stopped == 1; }));
    // The counter is local to this test but the sound lives on until TearDown, so the sound must
    // not keep a pointer to it.
    first->removeActionListener (&counter);
}

TEST_F (ZephSoundManagerPlayList, FinishedSoundLeavesThePlayListAtTheNextCheck)
{
    manager->prepareToPlay (64, 48000.0);
    // At 64 samples a block, 100 samples last for one full block and 36 samples of the second.
    auto* sound = makeSound ("short", 2, 100, 0.5f, 0.5f);
    auto* other = makeSound ("long", 2, 48000, 0.25f, 0.25f);

    SoundMessages counter;
    sound->addActionListener (&counter);
    sound->Play (false);
    other->Play (false);

    ASSERT_TRUE (manager->HasAdditionalSoundsToMix());
    pull();
    EXPECT_TRUE (manager->IsPlayingSound (sound)) << "36 samples are left";
    ASSERT_TRUE (manager->HasAdditionalSoundsToMix());
    pull();

    // Its last 36 samples, then silence from it.
    EXPECT_FLOAT_EQ (mixed (0, 35), 0.75f);
    // Both sounds give 0.5 + 0.25 = 0.75 up to index 35. From index 36 only the long one is left,
    // at 0.25.
    EXPECT_FLOAT_EQ (mixed (0, 36), 0.25f);

    // This call is the check that the test's name speaks of, so it has to come before the
    // questions below. No messages have been pumped yet: the play list is already up to date while
    // the mixer still holds the sound.
    EXPECT_TRUE (manager->HasAdditionalSoundsToMix()) << "the other sound plays on";
    EXPECT_FALSE (manager->IsPlayingSound (sound));
    EXPECT_FALSE (sound->IsPlaying());
    EXPECT_TRUE (manager->IsPlayingSound (other));

    // The message thread takes it out of the mixer (releasing it) and the sound reports its stop.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return sound->preparedBlockSize == 0 && counter.stopped == 1; }));
    EXPECT_EQ (counter.played, 1);

    manager->StopSound (other);
    EXPECT_FALSE (manager->HasAdditionalSoundsToMix());
    sound->removeActionListener (&counter);
}

TEST_F (ZephSoundManagerPlayList, LoopingSoundStaysUntilStopped)
{
    manager->prepareToPlay (64, 48000.0);
    auto* sound = makeSound ("loop", 2, 100, 0.5f, 0.5f);
    sound->source->setLooping (true);
    sound->Play (false);

    // Twenty blocks are 1280 samples, nearly 13 passes over the 100 in the file. The first wrap
    // falls at index 36 of the second block, and a gap there would break the constant 0.5.
    for (int block = 0; block < 20; ++block)
    {
        ASSERT_TRUE (manager->HasAdditionalSoundsToMix()) << "block " << block;
        pull();
        expectBlockEquals (0.5f, 0.5f, 64);
    }

    // Gives a stop that was wrongly queued for the message thread the chance to arrive.
    pumpMessages (100);
    EXPECT_TRUE (sound->IsPlaying());

    sound->Stop();
    EXPECT_FALSE (manager->HasAdditionalSoundsToMix());
}

TEST_F (ZephSoundManagerPlayList, SoundPlayedAgainBeforeItLeftTheMixerPlaysOn)
{
    manager->prepareToPlay (64, 48000.0);
    // Exactly one block long, so a single pull uses it up.
    auto* sound = makeSound ("again", 2, 64, 0.5f, 0.5f);
    sound->Play (false);
    ASSERT_TRUE (manager->HasAdditionalSoundsToMix());
    pull();
    // The sound has now left the play list, but its removal from the mixer is still waiting in the
    // message queue.
    EXPECT_FALSE (manager->HasAdditionalSoundsToMix());

    // Rewound and played before the message thread came by.
    sound->source->setNextReadPosition (0);
    sound->Play (false);
    EXPECT_TRUE (sound->IsPlaying());

    // The removal left over from the first ending comes due here. It must notice that the sound is
    // in the play list again and leave it in the mixer.
    pumpMessages (150);
    EXPECT_TRUE (sound->IsPlaying());
    ASSERT_TRUE (manager->HasAdditionalSoundsToMix());
    pull();
    expectBlockEquals (0.5f, 0.5f, 64);
}

TEST_F (ZephSoundManagerPlayList, DisposingSoundIsDeletedOnceItHasStopped)
{
    manager->prepareToPlay (64, 48000.0);

    struct Case { const char* name; bool stopByHand; };

    for (auto c : { Case { "ends by itself", false }, Case { "stopped", true } })
    {
        SCOPED_TRACE (c.name);
        auto* sound = makeSound (c.name, 2, 100, 0.5f, 0.5f);
        // Gives up ownership without deleting. A sound played with true is deleted by the other
        // side, so keeping it in the array would delete it twice.
        sounds.removeObject (sound, false);
        // Turns null when the sound is deleted, which lets the test watch for that without
        // touching a dead object.
        juce::WeakReference<ZephrinSound> watch (sound);

        sound->Play (true);

        if (c.stopByHand)
        {
            sound->Stop();
            EXPECT_NE (watch.get(), nullptr) << "not deleted inside its own Stop";
        }
        else
        {
            // The 100 samples end in the second block, so the third check answers false and pulls
            // nothing.
            for (int block = 0; block < 3; ++block)
                if (manager->HasAdditionalSoundsToMix())
                    pull();

            EXPECT_FALSE (manager->HasAdditionalSoundsToMix());
        }

        // The deletion is left to the message thread in both cases, so it can be seen only after
        // pumping.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return watch.get() == nullptr; }));
    }
}

TEST_F (ZephSoundManagerPlayList, NotDisposingSoundSurvivesItsEnd)
{
    manager->prepareToPlay (64, 48000.0);
    auto* sound = makeSound ("kept", 2, 50, 0.5f, 0.5f);
    juce::WeakReference<ZephrinSound> watch (sound);

    sound->Play (false);
    ASSERT_TRUE (manager->HasAdditionalSoundsToMix());
    pull();
    EXPECT_FALSE (manager->HasAdditionalSoundsToMix());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return sound->preparedBlockSize == 0; }));
    // The sound is out of the mixer by now. Pumping on leaves time for a late deletion, which must
    // not come.
    pumpMessages (100);
    EXPECT_NE (watch.get(), nullptr);
}

TEST_F (ZephSoundManagerPlayList, DeletedSoundsLeaveTheMixer)
{
    manager->prepareToPlay (64, 48000.0);
    auto* finished = makeSound ("finished", 2, 64, 0.5f, 0.5f);
    auto* playing = makeSound ("playing", 2, 5000, 0.125f, 0.125f);
    auto* other = makeSound ("other", 2, 5000, 0.25f, 0.25f);
    finished->Play (false);
    playing->Play (false);
    other->Play (false);

    ASSERT_TRUE (manager->HasAdditionalSoundsToMix());
    pull();
    ASSERT_TRUE (manager->HasAdditionalSoundsToMix());
    // Ended and off the play list, but with no messages pumped since, it is still an input of the
    // mixer.
    ASSERT_FALSE (finished->IsPlaying());

    // One is waiting for the message thread to take it out of the mixer, one is playing.
    sounds.removeObject (finished);
    sounds.removeObject (playing);

    ASSERT_TRUE (manager->HasAdditionalSoundsToMix());
    pull();
    // Only the third sound may be heard. With the deleted playing one still mixed in, the block
    // would hold 0.375.
    expectBlockEquals (0.25f, 0.25f, 64);
}

TEST_F (ZephSoundManagerPlayList, EmptyOrVanishedReferencesAreIgnored)
{
    manager->prepareToPlay (64, 48000.0);
    juce::WeakReference<ZephrinSound> empty;
    // A weak reference can be null from the start, or become null when its sound is deleted as
    // happens further down. Both kinds must pass without effect.
    manager->PlaySound (empty);
    manager->StopSound (empty);
    EXPECT_FALSE (manager->IsPlayingSound (empty));

    auto* sound = makeSound ("gone", 2, 100, 0.5f, 0.5f);
    juce::WeakReference<ZephrinSound> vanished (sound);
    sounds.removeObject (sound);
    manager->PlaySound (vanished);
    EXPECT_FALSE (manager->IsPlayingSound (vanished));
    EXPECT_FALSE (manager->HasAdditionalSoundsToMix());

    // A sound without data does not play.
    auto* blank = sounds.add (new ZephrinSound (&objects));
    blank->Play (false);
    EXPECT_FALSE (manager->IsPlayingSound (blank));
}

TEST_F (ZephSoundManagerPlayList, MixingWhileOtherThreadsPlayStopAndDeleteStaysSafe)
{
    manager->prepareToPlay (64, 48000.0);
    const auto file = writeWav (audioFile ("busy"), 2, 48000.0, 300, [] (int, int) { return 0.1f; });

    std::atomic<bool> done { false };
    // Stands in for the audio callback and runs without pauses, so that it meets the other
    // thread's changes as often as possible. The manager stays prepared until the join, so mixInfo
    // does not change under it.
    std::thread audio ([&]
    {
        while (! done)
            if (manager->HasAdditionalSoundsToMix())
                manager->getNextAudioBlock (*manager->mixInfo);
    });

    // Weak references, because many of these sounds are deleted along the way and the array must
    // neither own nor outlive them unnoticed.
    juce::Array<juce::WeakReference<ZephrinSound>> all;

    for (int round = 0; round < 200; ++round)
    {
        auto* sound = loadSound (file);
        all.add (sound);
        // The rounds mix several fates. Round 0 is disposing and stopped by hand, round 1 is
        // deleted while it plays, round 2 is stopped and kept, round 3 is disposing and runs out,
        // round 5 is kept and runs out.
        const bool dispose = round % 3 == 0;

        if (dispose)
            sounds.removeObject (sound, false);

        sound->Play (dispose);

        // The plain pointer is still good here even for a disposing sound, since deletion waits
        // for the message thread and this thread does not pump until the end of the round.
        if (round % 2 == 0)
            sound->Stop();
        else if (! dispose && round % 5 == 1)
            sounds.removeObject (sound);   // deleted while it plays

        pumpMessages (1);
    }

    // Has to be set before the join, which would otherwise wait forever for the loop to end.
    done = true;
    audio.join();

    for (auto& sound : all)
        if (auto* alive = sound.get())
            alive->Stop();

    EXPECT_FALSE (manager->HasAdditionalSoundsToMix());

    // Every disposing sound is gone, the others are still owned here.
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        int alive = 0;

        for (auto& sound : all)
            alive += sound.get() != nullptr ? 1 : 0;

        // The array holds just the sounds that were neither disposing nor deleted by hand, so
        // equal numbers mean that no disposing sound is left.
        return alive == sounds.size();
    }));
}

//==============================================================================
class SoundThumbnailCacheTest : public SoundManagerTest
{
protected:
    juce::File cacheFile() const  { return juce::File (manager->GetThumbnailCacheFileLocation()); }

    /** Builds the waveform thumbnail of the file in the manager's cache; answers its hash. */
    juce::int64 makeThumbnail (const juce::File& file)
    {
        // Scanning runs in the background, so the test waits for the cache to grow by one entry.
        // That works only for a file that is not in the cache yet. The thumbnail stays in scope
        // until then, because its scan ends if it is destroyed.
        const int before = countEntries (manager->thumbnailCache);
        juce::AudioThumbnail thumbnail (512, manager->formatManager, manager->thumbnailCache);
        thumbnail.setSource (new juce::FileInputSource (file));
        const auto hash = thumbnail.getHashCode();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return countEntries (manager->thumbnailCache) == before + 1; }));
        return hash;
    }

    void stopManager()
    {
        // Destroying the manager saves its cache. A test that plants its own file must therefore
        // stop the manager first, then write, then start the next one; otherwise the save would
        // replace the planted file.
        objects.soundManager = nullptr;
        manager.reset();
    }

    void startManager()
    {
        manager = std::make_unique<ZephSoundManager>();
        objects.soundManager = manager.get();
    }

    void restartManager()
    {
        stopManager();
        startManager();
    }

    /** Thumbnail data as the framework saves it: its header, then points x channels min/max pairs. */
    static juce::MemoryBlock thumbnailData (int points, int channels, int samplesPerPoint = 512, int extraBytes = 0)
    {
        // The header takes 52 bytes, with the number of points at offset 24. For 10 points and 2
        // channels, 40 data bytes follow, one for each minimum and maximum.
        juce::MemoryOutputStream out;
        out.write ("jatm", 4);
        out.writeInt (samplesPerPoint);
        out.writeInt64 ((juce::int64) points * samplesPerPoint);
        // The number of samples already scanned. Being equal to the total above it, it marks the
        // thumbnail as complete.
        out.writeInt64 ((juce::int64) points * samplesPerPoint);
        out.writeInt (points);
        out.writeInt (channels);
        out.writeInt (48000);
        out.writeInt64 (0);
        out.writeInt64 (0);

        // jmax keeps a negative extraBytes from asking for fewer than no bytes. The mask keeps the
        // values between 0 and 63.
        for (int i = 0; i < juce::jmax (0, points * channels * 2 + extraBytes); ++i)
            out.writeByte ((char) (i & 0x3f));

        return out.getMemoryBlock();
    }

    /** A cache file with `count` in its header and the given number of small whole entries. */
    void writeCacheFile (juce::int32 magic, int count, int entries)
    {
        // The count goes into the header as given and is independent of the entries really
        // written, so a test can make the two disagree.
        juce::Array<juce::MemoryBlock> data;

        for (int i = 0; i < entries; ++i)
            data.add (thumbnailData (1, 1));

        writeCacheEntries (magic, count, data);
    }

    void writeCacheEntries (juce::int32 magic, int count, const juce::Array<juce::MemoryBlock>& entries,
                            std::optional<juce::int64> sizeOfLast = {})
    {
        cacheFile().getParentDirectory().createDirectory();
        cacheFile().deleteFile();
        juce::FileOutputStream out (cacheFile());
        out.writeInt (magic);
        out.writeInt (count);

        for (int i = 0; i < entries.size(); ++i)
        {
            out.writeInt64 (1000 + i);
            const bool last = i == entries.size() - 1;
            // sizeOfLast changes only the size field of the last entry. Its data is still written
            // in full, so the field and the bytes can contradict each other.
            out.writeInt64 (last && sizeOfLast.has_value() ? *sizeOfLast : (juce::int64) entries[i].getSize());
            out << entries[i];
        }
    }

    // writeInt puts the low byte first, so the file starts with the bytes 54 68 6D 43, which read
    // "ThmC".
    static constexpr juce::int32 magic = 0x436D6854;
};

using ZephSoundManagerThumbnailCache = SoundThumbnailCacheTest;

TEST_F (ZephSoundManagerThumbnailCache, CacheFileLiesInTheUsersCacheFolder)
{
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Zephrin/Cache/ZephrinSoundsThumb.db");
    EXPECT_EQ (manager->GetThumbnailCacheFileLocation(), expected.getFullPathName());
    // The tests below delete and rewrite this file, so it must lie in the temporary home and not
    // in the real user's folder.
    EXPECT_TRUE (cacheFile().isAChildOf (home()));
}

TEST_F (ZephSoundManagerThumbnailCache, ThumbnailsSurviveIntoTheNextManager)
{
    const auto wav = writeWav (audioFile ("wave"), 2, 48000.0, 24000,
                               [] (int c, int i) { return (c == 0 ? 0.5f : 0.25f) * std::sin ((float) i * 0.01f); });
    const auto hash = makeThumbnail (wav);
    ASSERT_FALSE (cacheFile().getParentDirectory().exists()) << "the test starts without the folder";

    restartManager();
    ASSERT_TRUE (cacheFile().existsAsFile());

    // The file is the framework's layout: magic "ThmC", the count, then hash and size per entry.
    juce::FileInputStream in (cacheFile());
    EXPECT_EQ (in.readInt(), magic);
    EXPECT_EQ (in.readInt(), 1);
    EXPECT_EQ (in.readInt64(), hash);
    const auto dataSize = in.readInt64();
    // 8 bytes for the magic and the count, 16 for the hash and size of the one entry, then its
    // data. Nothing else may follow.
    EXPECT_EQ (cacheFile().getSize(), 8 + 16 + dataSize);

    {
        // In a scope of its own, because the thumbnail refers to the manager's cache and format
        // manager and must be gone before the manager is replaced below.
        juce::AudioThumbnail loaded (512, manager->formatManager, manager->thumbnailCache);
        ASSERT_TRUE (manager->thumbnailCache.loadThumb (loaded, hash));
        EXPECT_EQ (loaded.getNumChannels(), 2);
        // 24000 samples at 48000 a second.
        EXPECT_DOUBLE_EQ (loaded.getTotalLength(), 0.5);
    }

    // Written again, it holds one block, not the old one followed by the new.
    restartManager();
    EXPECT_EQ (cacheFile().getSize(), 8 + 16 + dataSize);
    EXPECT_EQ (countEntries (manager->thumbnailCache), 1);
}

TEST_F (ZephSoundManagerThumbnailCache, ReadingKeepsWhatTheFileHoldsUpToTheCacheSize)
{
    struct Case { const char* name; juce::int32 magic; int count, entries, expected; };

    // The cache has room for 1000 entries, which caps the second case. A file that ends early
    // keeps its whole entries, 4 of the 10 announced, while a wrong magic rejects the file
    // altogether.
    const Case cases[] = {
        { "full file", magic, 3, 3, 3 },
        { "more entries than room", magic, 1500, 1500, 1000 },
        { "shorter than its count", magic, 10, 4, 4 },
        { "another magic", 0x12345678, 3, 3, 0 },
        { "header only", magic, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        stopManager();
        writeCacheFile (c.magic, c.count, c.entries);
        startManager();
        EXPECT_EQ (countEntries (manager->thumbnailCache), c.expected);
    }

    // An empty file and no file at all leave the cache empty too.
    stopManager();
    cacheFile().deleteFile();
    ASSERT_TRUE (cacheFile().create());
    startManager();
    EXPECT_EQ (countEntries (manager->thumbnailCache), 0);

    stopManager();
    cacheFile().deleteFile();
    startManager();
    EXPECT_EQ (countEntries (manager->thumbnailCache), 0);
}

TEST_F (ZephSoundManagerThumbnailCache, ClearCacheEmptiesItAndDeletesTheFile)
{
    stopManager();
    writeCacheFile (magic, 5, 5);
    startManager();
    ASSERT_EQ (countEntries (manager->thumbnailCache), 5);

    // Memory and file have to be cleared together. Entries left in memory would come back with the
    // save at the manager's end.
    manager->ClearCache();
    EXPECT_FALSE (cacheFile().exists());
    EXPECT_EQ (countEntries (manager->thumbnailCache), 0);

    // The next file holds only the thumbnails made since.
    const auto hash = makeThumbnail (writeWav (audioFile ("later"), 1, 48000.0, 4800, [] (int, int i) { return (float) (i % 7) / 7.0f; }));
    restartManager();
    // One entry and not six: none of the five planted ones returned through the save and reload.
    EXPECT_EQ (countEntries (manager->thumbnailCache), 1);

    juce::AudioThumbnail loaded (512, manager->formatManager, manager->thumbnailCache);
    EXPECT_TRUE (manager->thumbnailCache.loadThumb (loaded, hash));
}
}

TEST_F (ZephSoundManagerThumbnailCache, EntriesWhoseDataDoesNotHoldWhatItsHeaderClaimsAreDropped)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock last;
        // Written as the size of the last entry in place of its true size; when empty, the true
        // size is used.
        std::optional<juce::int64> claimedSize;
        int expected;
    };

    juce::MemoryBlock notAThumbnail ("abcdefgh", 8);
    auto tooManyPoints = thumbnailData (2, 1);
    juce::MemoryOutputStream patched;
    // Replaces just the number of points: 24 bytes are copied, 4 are written anew, and copying
    // resumes at offset 28. The block keeps its length of 56 bytes, so only the claim is false.
    patched.write (tooManyPoints.getData(), 24);
    patched.writeInt (1000000);   // points claimed, far beyond the data
    patched.write (static_cast<const char*> (tooManyPoints.getData()) + 28, tooManyPoints.getSize() - 28);

    // The entry before the last is whole in each case, so 2 means that the last was kept and 1
    // that it alone was dropped. Spare bytes do no harm: 40 are needed and 47 are there.
    const Case cases[] = {
        { "whole", thumbnailData (10, 2), {}, 2 },
        { "whole with spare bytes", thumbnailData (10, 2, 512, 7), {}, 2 },
        { "not a thumbnail", notAThumbnail, {}, 1 },
        { "more points than data", patched.getMemoryBlock(), {}, 1 },
        { "no channels", thumbnailData (3, 0), {}, 1 },
        { "no samples per point", thumbnailData (3, 1, 0), {}, 1 },
        { "size past the file's end", thumbnailData (3, 1), 1000000000000LL, 1 },
        { "negative size", thumbnailData (3, 1), -5, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        stopManager();
        writeCacheEntries (magic, 2, { thumbnailData (4, 1), c.last }, c.claimedSize);
        startManager();
        EXPECT_EQ (countEntries (manager->thumbnailCache), c.expected);
    }

    // Random bytes after the magic: nothing usable, no crash.
    stopManager();
    {
        cacheFile().deleteFile();
        juce::FileOutputStream out (cacheFile());
        out.writeInt (magic);
        juce::MemoryBlock noise (4096);
        // The fixed seed gives the same noise on each run, so a failure can be repeated.
        juce::Random (53).fillBitsRandomly (noise.getData(), noise.getSize());
        out << noise;
    }
    startManager();
    // The first four noise bytes are read as the count, whatever they say, so the test asks only
    // that the cache's limit holds.
    EXPECT_LE (countEntries (manager->thumbnailCache), 1000);
}


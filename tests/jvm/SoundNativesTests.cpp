/*
 * Exercises the native methods behind a Java sound object: loading from files, bytes, sample
 * arrays and resources, then reading, seeking, playing and stopping. makeSound gives a pair, the
 * Java twin and the native sound bound to it; tests call through the twin and inspect the native
 * side directly. Positions and lengths are counted in output samples at 48 kHz while resampling is
 * on, and in the data's own frames once it is off. Playback advances when a test asks the manager
 * for audio blocks, and end notices and deletion arrive through the message loop, so the tests
 * pump it before they check them.
 */
#include "jvm/support/SoundInstanceTest.h"

#include "core/JavaModule.h"
#include "core/ZephrinConstants.h"
#include "media/ZephSoundManager.h"
#include "media/ZephrinSound.h"
#include "media/ZephrinSoundView.h"
#include "support/MessageLoop.h"
#include "support/SoundFiles.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using SoundNatives = SoundInstanceTest;
}

//==============================================================================
TEST_F (SoundNatives, CreateAnswersAnIdBindsTheCallbacksAndRefusesAModuleNotThere)
{
    auto [twin, sound] = makeSound();
    ASSERT_NE (sound, nullptr);
    EXPECT_NE (sound->onSoundPlaybackMethod, nullptr);
    EXPECT_NE (sound->onSoundStopMethod, nullptr);
    EXPECT_EQ (sound->wrappedComponent, nullptr) << "a sound shows nothing";

    // Counted before the refused create, so the check after it shows that no half-made widget
    // stays in the module's list.
    const auto before = module->ListedWidgets().size();
    jclass type = nullptr;
    auto* other = make ("widgettest.SoundTwin", type);
    // The ID is moved by 1000 so that it matches no module. The answer 0 is the Java side's sign
    // that it has no native sound.
    EXPECT_EQ (call<jlong> (other, "create", "(JJ)J", address(), moduleID() + 1000), 0);
    EXPECT_EQ (module->ListedWidgets().size(), before);

    // Without a sound every native gives its empty answer.
    EXPECT_EQ (numSamples (other), 0);
    EXPECT_EQ (call<jdouble> (other, "SampleRate", "()D"), 0.0);
    EXPECT_EQ (read (other, 16, floats (16).get(), nullptr), 0);
    EXPECT_FALSE (call<jboolean> (other, "IsStereo", "()Z"));
    EXPECT_EQ (call<juce::String> (other, "GetMetaDataValue", "(Ljava/lang/String;)Ljava/lang/String;", nullptr), "");
}

TEST_F (SoundNatives, LengthsRatesAndRatiosFollowTheDataRate)
{
    struct Case
    {
        double rate;
        int frames;
        double ratio;
        int shownResampling;
    };

    // The ratio is the data rate over 48000, and the shown length is the frames divided by it:
    // 96000 / 2.0 = 48000, and 44100 / 0.91875 = 48000. At 48000 the length stays at 4800.
    const Case cases[] = {
        { 96000.0, 96000, 2.0, 48000 },
        { 48000.0, 4800, 1.0, 4800 },
        { 44100.0, 44100, 0.91875, 48000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto [twin, sound] = makeSound();
        ASSERT_NE (sound, nullptr);
        const auto file = SoundFiles::write (soundFile ("rate.wav"), "wav", 1, c.rate, c.frames, SoundFiles::ramp);
        ASSERT_TRUE (loadFile (twin, file));

        EXPECT_DOUBLE_EQ (sound->resampler->getResamplingRatio(), c.ratio);
        EXPECT_EQ (numSamples (twin), c.shownResampling);
        EXPECT_EQ (call<jdouble> (twin, "SampleRate", "()D"), 48000.0);

        // Turning resampling off changes only how the sound is measured and read. The same data
        // now reports its own frames and rate, without being loaded again.
        resample (twin, false);
        EXPECT_EQ (numSamples (twin), c.frames);
        EXPECT_EQ (call<jdouble> (twin, "SampleRate", "()D"), c.rate);
        EXPECT_FALSE (call<jboolean> (twin, "IsStereo", "()Z"));
    }
}

TEST_F (SoundNatives, ReadSamplesGivesFullBlocksThenTheRemainderThenNothing)
{
    struct Case
    {
        int channels;
        bool withRight;
    };

    for (const auto c : { Case { 1, false }, Case { 2, false }, Case { 2, true }, Case { 1, true } })
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, right " + (c.withRight ? "given" : "null"));
        auto [twin, sound] = makeSound();
        const auto file = SoundFiles::write (soundFile ("read.wav"), "wav", c.channels, 48000.0, 1300, SoundFiles::ramp);
        ASSERT_TRUE (loadFile (twin, file));
        resample (twin, false);

        auto left = floats (512);
        // The 9.0 marks samples that nobody has written, which shows whether a read without a
        // right array leaves this one alone.
        auto right = floats (512, [] (int) { return 9.0f; });
        auto* rightArray = c.withRight ? right.get() : nullptr;

        int start = 0;

        // The 1300 frames come out as 512 + 512 + 276, and the next read answers 0. That short
        // block and the 0 are how a caller learns that the end is reached.
        for (int expected : { 512, 512, 276, 0 })
        {
            ASSERT_EQ (read (twin, 512, left.get(), rightArray), expected) << "from " << start;

            const auto got = elements (left.get());
            const auto gotRight = elements (right.get());

            for (int i = 0; i < expected; ++i)
            {
                ASSERT_FLOAT_EQ (got[(size_t) i], SoundFiles::ramp (0, start + i)) << start + i;

                if (c.withRight)
                    ASSERT_FLOAT_EQ (gotRight[(size_t) i], SoundFiles::ramp (c.channels - 1, start + i)) << start + i;
            }

            if (! c.withRight)
                EXPECT_EQ (gotRight[0], 9.0f) << "right untouched";

            start += expected;
        }

        EXPECT_EQ (offset (twin), 1300);
    }
}

// A module reads in blocks of the host's size, and hosts vary it (splitting blocks at automation
// points): the converter keeps its state across sizes, so any sequence of blocks gives the samples
// one long read gives, and the offset counts what was given.
TEST_F (SoundNatives, BlocksOfAnySizeGiveTheSamplesOfOneLongRead)
{
    // Half a second once converted to 48 kHz, of a tone loud enough that a skipped or repeated
    // source sample shows.
    const auto tone = [] (int, int i) { return 0.5f * std::sin ((float) i * 0.137f) + 0.25f * std::sin ((float) i * 0.0123f); };
    constexpr int converted = 24000;
    constexpr int longest = 2048;

    std::vector<int> randomSizes;
    // The fixed seed gives the same block sizes on each run, so a failure can be repeated.
    juce::Random random (94);

    // nextInt answers 0 to 2047, so sizes run from 1 to 2048. They add up to at least 48000, twice
    // what there is to read, so the list does not start over within one pass.
    for (int total = 0; total < 2 * converted; total += randomSizes.back())
        randomSizes.push_back (1 + random.nextInt (longest));

    struct Sequence
    {
        const char* name;
        std::function<int (size_t)> size;
    };

    const Sequence sequences[] = {
        { "512 each", [] (size_t) { return 512; } },
        { "512 and 480 in turn", [] (size_t k) { return k % 2 == 0 ? 512 : 480; } },
        { "random 1 to 2048", [&randomSizes] (size_t k) { return randomSizes[k % randomSizes.size()]; } },
        { "one frame each", [] (size_t) { return 1; } },
    };

    for (const int rate : { 44100, 48000 })
    {
        // Half a second at either rate: 22050 frames at 44100 Hz, or 24000 at 48000 Hz. Both come
        // to the 24000 converted samples expected below.
        const int frames = rate / 2;

        for (const bool fromFile : { true, false })
        {
            auto [twin, sound] = makeSound();
            auto arrays = floats (frames, [&] (int i) { return tone (0, i); });
            const auto file = SoundFiles::write (soundFile ("tone-" + juce::String (rate) + ".wav"), "wav", 1, (double) rate, frames, tone);

            const auto load = [&, twin = twin]
            {
                return fromFile ? loadFile (twin, file) : loadSamples (twin, arrays.get(), nullptr, frames, rate);
            };

            ASSERT_TRUE (load());
            auto whole = floats (4 * converted);
            // Asks for four times what there is. The answer is then the true length, and this
            // single read is the reference for all block sequences.
            ASSERT_EQ (read (twin, 4 * converted, whole.get(), nullptr), converted) << rate << " Hz";
            const auto reference = elements (whole.get());

            // At the output rate the ratio is 1, so the samples must be identical, not merely
            // close. This anchors the reference to the source; for 44100 Hz the sequences are
            // compared with the long read alone.
            if (rate == 48000)
                for (int i = 0; i < converted; ++i)
                    ASSERT_EQ (reference[(size_t) i], tone (0, i)) << "one long read at the data's own rate gives the data, at " << i;

            for (const auto& sequence : sequences)
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, " + (fromFile ? "file, " : "sample arrays, ") + sequence.name);
                // Each sequence starts from a fresh load, so neither the position nor the
                // converter's state carries over from the one before.
                ASSERT_TRUE (load());
                auto left = floats (longest);
                auto right = floats (longest);
                int given = 0, departed = 0, firstDeparted = -1, offsetsAmiss = 0;
                juce::String firstOffsetAmiss;
                float worst = 0.0f;

                // The loop normally ends with the read that answers 0. The bound stops it should
                // the sound go on giving samples past its end.
                for (size_t k = 0; given < converted + longest; ++k)
                {
                    const int wanted = sequence.size (k);
                    const int got = read (twin, wanted, left.get(), right.get());

                    // Each block must be full until fewer samples are left than asked for. With
                    // 512 each, 46 blocks give 23552, the next gives the remaining 448, and the
                    // one after gives 0.
                    if (got != juce::jmin (wanted, converted - given))
                    {
                        ADD_FAILURE() << "block " << k << " of " << wanted << " after " << given << " gave " << got;
                        break;
                    }

                    if (got == 0)
                        break;

                    const auto gotLeft = elements (left.get());
                    const auto gotRight = elements (right.get());

                    for (int i = 0; i < got; ++i)
                    {
                        const float delta = std::abs (gotLeft[(size_t) i] - reference[(size_t) (given + i)]);

                        // The left side may differ from the long read by rounding only. The right
                        // must equal the left exactly, because the source has one channel.
                        if (delta > 1.0e-6f || gotRight[(size_t) i] != gotLeft[(size_t) i])
                        {
                            ++departed;
                            worst = juce::jmax (worst, delta);

                            if (firstDeparted < 0)
                                firstDeparted = given + i;
                        }
                    }

                    given += got;

                    // The offset must equal the running total after each block. The second
                    // condition is evaluated only for a wrong offset, so it counts them all and
                    // keeps the text of the first.
                    if (const int shown = offset (twin); shown != given && offsetsAmiss++ == 0)
                        firstOffsetAmiss << shown << " after " << given;
                }

                EXPECT_EQ (given, converted);
                EXPECT_EQ (departed, 0) << "samples that depart from one long read, the first at " << firstDeparted
                                        << ", the worst by " << worst;
                EXPECT_EQ (offsetsAmiss, 0) << "offsets that are not the samples given, the first " << firstOffsetAmiss;
            }
        }
    }
}

TEST_F (SoundNatives, SeekToMovesTheSourceInOutputSamplesAndRefusesTheEnd)
{
    auto [twin, sound] = makeSound();
    // At 96000 Hz the ratio is 2, so one output sample is two source frames, and the same file is
    // 48000 samples long when resampled and 96000 when read directly.
    ASSERT_TRUE (loadFile (twin, SoundFiles::write (soundFile ("seek.wav"), "wav", 2, 96000.0, 96000, SoundFiles::ramp)));

    struct Case
    {
        bool resampling;
        int position;
        bool accepted;
        juce::int64 sourcePosition;
        int shownOffset;
    };

    // The cases build on each other: a refused seek must leave the position the case before it
    // set. Position 47999 resampled is source frame 95998, and after the refusals that same frame
    // shows as 95998 direct or 47999 resampled.
    const Case cases[] = {
        { false, 1000, true, 1000, 1000 },
        { true, 1000, true, 2000, 1000 },
        { true, 47999, true, 95998, 47999 },
        { true, 48000, false, 95998, 47999 },      // at the end: refused, position kept
        { false, 96000, false, 95998, 95998 },
        { false, 2000000000, false, 95998, 95998 },
        { true, -1, false, 95998, 47999 },
        { false, 0, true, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.position) + (c.resampling ? " resampling" : " direct"));
        // The switch comes before the seek because it decides the unit in which the position is
        // understood.
        resample (twin, c.resampling);
        EXPECT_EQ (seek (twin, c.position), c.accepted ? JNI_TRUE : JNI_FALSE);
        EXPECT_EQ (sound->source->getNextReadPosition(), c.sourcePosition);
        EXPECT_EQ (offset (twin), c.shownOffset);
    }
}

TEST_F (SoundNatives, AReadAfterASeekStartsAtTheNewPosition)
{
    // The resampler reads a few samples ahead; after a seek those came from the old position.
    auto [twin, sound] = makeSound();
    // With data at 48000 Hz the ratio is 1, so samples after a seek can be compared for equality,
    // and a single stale one from the read-ahead shows.
    const auto tone = [] (int, int i) { return 0.5f * std::sin ((float) i * 0.137f); };
    ASSERT_TRUE (loadFile (twin, SoundFiles::write (soundFile ("seek-read.wav"), "wav", 1, 48000.0, 4800, tone)));
    auto left = floats (512);

    for (const int target : { 1000, 200, 3000 })
    {
        SCOPED_TRACE (target);
        // This read fills the converter with samples from the start of the tone. Without it there
        // would be nothing old for the seek to clear.
        ASSERT_EQ (read (twin, 512, left.get(), nullptr), 512);
        ASSERT_TRUE (seek (twin, target));
        EXPECT_EQ (offset (twin), target);
        ASSERT_EQ (read (twin, 512, left.get(), nullptr), 512);

        const auto got = elements (left.get());

        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (got[(size_t) i], tone (0, target + i)) << "sample " << i << " after the seek";

        EXPECT_EQ (offset (twin), target + 512);
        // Returns to the start so that each round reads the same 512 samples before its seek,
        // whether the target lies ahead of them or within them.
        ASSERT_TRUE (seek (twin, 0));
    }
}

TEST_F (SoundNatives, SampleArraysKeepTheirChannelsRatioAndLoop)
{
    auto [twin, sound] = makeSound();
    auto left = floats (100, [] (int i) { return (float) i; });
    // The right channel is the negated left, so swapped or doubled channels give a wrong sign.
    auto right = floats (100, [] (int i) { return (float) -i; });

    ASSERT_TRUE (loadSamples (twin, left.get(), right.get(), 100, 44100));
    EXPECT_DOUBLE_EQ (sound->resampler->getResamplingRatio(), 0.91875);
    // Sample arrays are kept in memory and have no file reader, which is also why they carry no
    // metadata.
    EXPECT_EQ (sound->reader, nullptr);
    resample (twin, false);

    auto outLeft = floats (256);
    auto outRight = floats (256);
    EXPECT_EQ (read (twin, 256, outLeft.get(), outRight.get()), 100) << "not looping: what is left";
    EXPECT_EQ (elements (outRight.get())[99], -99.0f);
    EXPECT_TRUE (sound->IsFinishedPlaying());

    // With right null both channels carry left.
    ASSERT_TRUE (loadSamples (twin, left.get(), nullptr, 100, 48000));
    // A new load works out its own ratio: 48000 / 48000 is 1, in place of the 0.91875 of the
    // arrays before it.
    EXPECT_DOUBLE_EQ (sound->resampler->getResamplingRatio(), 1.0);
    EXPECT_EQ (read (twin, 100, outLeft.get(), outRight.get()), 100);
    EXPECT_EQ (elements (outRight.get())[42], 42.0f);

    // Looping: 100, the same 100, then the first 56, in one block of the source.
    ASSERT_TRUE (seek (twin, 0));
    call (twin, "SetLooping", "(Z)V", (jboolean) JNI_TRUE);
    EXPECT_TRUE (call<jboolean> (twin, "Looping", "()Z"));
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    // The block is taken from the source itself, which is what wraps round. 256 samples out of 100
    // need two wraps inside one call.
    sound->source->getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 256));

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (block.getSample (0, i), (float) (i < 200 ? i % 100 : i - 200)) << i;

    // A looping source that has run past its length has only started again, so it must not count
    // as finished.
    EXPECT_FALSE (sound->IsFinishedPlaying());
}

TEST_F (SoundNatives, CountsAndArraysThatDoNotAgreeAreRefusedOrCut)
{
    auto [twin, sound] = makeSound();
    auto ten = floats (10, [] (int i) { return (float) i + 1.0f; });
    auto twenty = floats (20, [] (int i) { return (float) i + 1.0f; });
    // A good load of 20 samples goes first, so a refused one can be seen to leave it in place.
    ASSERT_TRUE (loadSamples (twin, twenty.get(), nullptr, 20, 48000));
    resample (twin, false);

    struct LoadCase
    {
        const char* name;
        jfloatArray left, right;
        int count, rate;
    };

    // Every case breaks one rule only. In the second, the left array is long enough for 20 and the
    // right has just 10, so both lengths have to be checked against the count.
    const LoadCase refused[] = {
        { "count past the left array", ten.get(), nullptr, 11, 48000 },
        { "count past the right array", twenty.get(), ten.get(), 20, 48000 },
        { "count 0", ten.get(), nullptr, 0, 48000 },
        { "count -1", ten.get(), nullptr, -1, 48000 },
        { "count 10^9", ten.get(), nullptr, 1000000000, 48000 },
        { "rate 0", ten.get(), nullptr, 10, 0 },
        { "rate -1", ten.get(), nullptr, 10, -1 },
        { "no left array", nullptr, ten.get(), 10, 48000 },
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (loadSamples (twin, c.left, c.right, c.count, c.rate));
        EXPECT_EQ (numSamples (twin), 20) << "the sound keeps its data";
    }

    struct ReadCase
    {
        const char* name;
        int count;
        jfloatArray left, right;
        int answered;
    };

    // A read is cut where a load is refused: the answer is the smallest of the count and the
    // arrays' lengths, so 15 into arrays of 20 and 10 gives 10. No count, or no left array, gives
    // 0.
    const ReadCase reads[] = {
        { "count past the left array", 15, ten.get(), nullptr, 10 },
        { "count past the right array", 15, twenty.get(), ten.get(), 10 },
        { "count 10^9", 1000000000, ten.get(), nullptr, 10 },
        { "count 0", 0, ten.get(), nullptr, 0 },
        { "count -1", -1, ten.get(), nullptr, 0 },
        { "no left array", 5, nullptr, ten.get(), 0 },
    };

    for (const auto& c : reads)
    {
        SCOPED_TRACE (c.name);
        // Back to the start, so the offset afterwards is exactly what this one read gave.
        ASSERT_TRUE (seek (twin, 0));
        EXPECT_EQ (read (twin, c.count, c.left, c.right), c.answered);
        EXPECT_EQ (offset (twin), c.answered);
    }
}

TEST_F (SoundNatives, EveryFormatLoadsFromFileAndFromBytesAndBadDataEmptiesTheSound)
{
    for (const juce::String format : { "wav", "aiff", "flac", "ogg" })
    {
        SCOPED_TRACE (format);
        auto [twin, sound] = makeSound();
        // The right channel is the left with its sign turned, so a format that swaps or merges
        // channels fails the comparison.
        const auto file = SoundFiles::write (soundFile ("tone." + format), format, 2, 44100.0, 4410,
                                             [] (int c, int i) { return 0.5f * std::sin ((float) i * 0.1f) * (c == 0 ? 1.0f : -1.0f); });
        // The samples read back as written: exactly in float WAV, within 16-bit steps in AIFF and
        // FLAC, within the encoder's error in Ogg.
        const float tolerance = format == "wav" ? 0.0f : (format == "ogg" ? 0.05f : 2.0f / 32768.0f);
        // Reads the whole sound in one block and leaves it at its end, so it has to follow a fresh
        // load.
        const auto expectWritten = [&]
        {
            auto left = floats (4410);
            auto right = floats (4410);
            ASSERT_EQ (read (twin, 4410, left.get(), right.get()), 4410);
            const auto l = elements (left.get());
            const auto r = elements (right.get());

            for (int i = 0; i < 4410; ++i)
            {
                const auto v = 0.5f * std::sin ((float) i * 0.1f);
                ASSERT_NEAR (l[(size_t) i], v, tolerance) << "left sample " << i;
                ASSERT_NEAR (r[(size_t) i], -v, tolerance) << "right sample " << i;
            }
        };

        ASSERT_TRUE (loadFile (twin, file));
        resample (twin, false);
        EXPECT_EQ (numSamples (twin), 4410);
        EXPECT_TRUE (call<jboolean> (twin, "IsStereo", "()Z"));
        expectWritten();

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        ASSERT_TRUE (loadBytes (twin, bytes));
        // Resampling was turned off before this second load and stays off through it: with it on,
        // 4410 frames at 44100 Hz would show as 4800.
        EXPECT_EQ (numSamples (twin), 4410);
        expectWritten();

        // Cut to half: a clear answer, or a sound that reads (the length may be a guess), never a crash.
        juce::MemoryBlock half (bytes.getData(), bytes.getSize() / 2);

        if (loadBytes (twin, half))
        {
            auto block = floats (4096);

            // At most 16 blocks of 4096 are read, so a length that was guessed too large cannot
            // keep the test going.
            for (int round = 0; round < 16 && read (twin, 4096, block.get(), nullptr) > 0; ++round) {}
        }
    }

    auto [twin, sound] = makeSound();
    ASSERT_TRUE (loadSamples (twin, floats (10).get(), nullptr, 10, 48000));
    juce::MemoryBlock empty;
    JniLocalRef<jbyteArray> none (e, e->NewByteArray (0));
    // An empty array is turned away before the old data is given up, unlike the noise below, which
    // gets as far as a decoder and leaves the sound empty.
    EXPECT_FALSE (call<jboolean> (twin, "LoadFromMemory", "([B)Z", none.get()));
    EXPECT_EQ (numSamples (twin), 10) << "an empty array leaves the sound as it was";

    // A fixed seed, so the same bytes are tried each time.
    juce::Random random (53);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    EXPECT_FALSE (loadBytes (twin, noise));
    EXPECT_EQ (numSamples (twin), 0) << "a failed load empties the sound";

    EXPECT_FALSE (loadFile (twin, soundFile ("missing.wav")));
    EXPECT_FALSE (loadFile (twin, juce::File()));
    // Neither a missing file nor an empty path may leave a source behind that could be played.
    EXPECT_EQ (sound->source, nullptr);
}

TEST_F (SoundNatives, AWavHeaderClaimingAHugeLengthReadsOnlyWhatIsThere)
{
    auto bytes = SoundFiles::bytes ("wav", 1, 48000.0, 64, SoundFiles::ramp);
    ASSERT_GT (bytes.getSize(), 60u);

    // The data chunk's size field claims 10^9 frames of 4 bytes in a file of under 1 KB.
    auto* data = static_cast<char*> (bytes.getData());
    bool patched = false;

    // The search starts at 12, behind the RIFF tag, its size and the WAVE tag, and needs 8 bytes
    // for a chunk's tag and size.
    for (size_t i = 12; i + 8 <= bytes.getSize() && ! patched; ++i)
    {
        if (std::memcmp (data + i, "data", 4) == 0)
        {
            // WAV sizes are little-endian. The value fits an unsigned 32-bit number but not a
            // signed one, so it also catches a size that turns negative on the way.
            const auto claimed = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 4000000000u);
            std::memcpy (data + i + 4, &claimed, 4);
            patched = true;
        }
    }

    ASSERT_TRUE (patched);

    auto [twin, sound] = makeSound();
    ASSERT_TRUE (loadBytes (twin, bytes)) << "the 64 frames there are a sound";

    resample (twin, false);
    // The length must come from the bytes present, 64 frames of 4 bytes, and not from the 10^9
    // frames the header claims.
    EXPECT_EQ (numSamples (twin), 64);
    auto left = floats (512);
    ASSERT_EQ (read (twin, 512, left.get(), nullptr), 64);
    const auto samples = elements (left.get());

    for (int i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ (samples[(size_t) i], SoundFiles::ramp (0, i)) << "sample " << i;

    EXPECT_EQ (read (twin, 512, left.get(), nullptr), 0) << "nothing after what is there";
}

// A header's channels and rate size the converter's buffers before a sample is read: the fuzzer's
// WAV claiming 19,714 channels at 4,210,688 Hz asked for 3.5 GB. Such headers are refused.
TEST_F (SoundNatives, AHeaderClaimingChannelsOrARateNoRecordingHasIsRefused)
{
    struct Case { int channels; int rate; bool loads; };

    // The pairs 64 and 65 channels, and 768000 and 768001 Hz, sit on either side of the limits,
    // which are themselves still accepted.
    for (const auto& c : { Case { 19714, 4210688, false }, Case { 2, 4210688, false }, Case { 65, 48000, false },
                           Case { 2, 768001, false }, Case { 64, 48000, true }, Case { 2, 768000, true }, Case { 6, 192000, true } })
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels at " + juce::String (c.rate));
        auto bytes = SoundFiles::bytes ("wav", 1, 48000.0, 64, SoundFiles::ramp);
        auto* data = static_cast<char*> (bytes.getData());
        bool patched = false;

        // The format chunk: channels two bytes after its tag and size, the rate after them.
        for (size_t i = 12; i + 16 <= bytes.getSize() && ! patched; ++i)
        {
            if (std::memcmp (data + i, "fmt ", 4) == 0)
            {
                // Only these two fields are changed, and the sample data stays that of 64 mono
                // frames. They are stored little-endian, as WAV requires.
                const auto channels = juce::ByteOrder::swapIfBigEndian ((juce::uint16) c.channels);
                const auto rate = juce::ByteOrder::swapIfBigEndian ((juce::uint32) c.rate);
                // The tag and the chunk size take 4 bytes each and the format code 2, which puts
                // the channels at 10 and the rate right after them at 12.
                std::memcpy (data + i + 10, &channels, 2);
                std::memcpy (data + i + 12, &rate, 4);
                patched = true;
            }
        }

        ASSERT_TRUE (patched);
        auto [twin, sound] = makeSound();
        EXPECT_EQ (loadBytes (twin, bytes), c.loads);

        const auto file = soundFile ("header.wav");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        // The same bytes go through the file path as well, so a limit kept in only one of the two
        // loaders would show.
        EXPECT_EQ (loadFile (twin, file), c.loads);

        if (! c.loads)
            EXPECT_EQ (sound->source, nullptr);
    }
}

TEST_F (SoundNatives, AFileWhosePathHoldsNonAsciiCharactersLoads)
{
    auto [twin, sound] = makeSound();
    // Folder and file name both hold characters of two or three UTF-8 bytes. CharPointer_UTF8 is
    // needed because a plain char literal is taken as ASCII by juce::String.
    const auto file = SoundFiles::write (home().getChildFile (juce::CharPointer_UTF8 ("Kl\xc3\xa4nge \xe6\x97\xa5\xe6\x9c\xac")).getChildFile (juce::CharPointer_UTF8 ("S\xc3\xa4ge.wav")),
                                         "wav", 1, 48000.0, 480, SoundFiles::ramp);
    // Makes sure that the file was written under this name, so a failure on the next line is about
    // loading it.
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (loadFile (twin, file));
    EXPECT_EQ (numSamples (twin), 480);
}

TEST_F (SoundNatives, MetadataAnswersTheValueOrNull)
{
    auto [twin, sound] = makeSound();
    juce::StringPairArray metadata;
    metadata.set (juce::WavAudioFormat::bwavDescription, "kick drum");
    metadata.set (juce::WavAudioFormat::bwavOriginator, "");
    ASSERT_TRUE (loadFile (twin, SoundFiles::write (soundFile ("meta.wav"), "wav", 1, 48000.0, 100, SoundFiles::ramp, metadata)));

    // Calls the method directly and answers an optional, because plain text could not tell a null
    // answer from an empty string.
    const auto value = [&] (const char* key)
    {
        JniLocalRef<jstring> name (e, e->NewStringUTF (key));
        auto* method = e->GetMethodID (e->GetObjectClass (twin), "GetMetaDataValue", "(Ljava/lang/String;)Ljava/lang/String;");
        JniLocalRef<jstring> answer (e, (jstring) e->CallObjectMethod (twin, method, name.get()));
        return answer ? std::optional<juce::String> (javaStringToText (e, answer.get())) : std::nullopt;
    };

    EXPECT_EQ (value (juce::WavAudioFormat::bwavDescription), std::optional<juce::String> ("kick drum"));
    EXPECT_EQ (value ("NoSuchKey"), std::nullopt) << "a missing key is null, not empty";
    EXPECT_EQ (value (juce::WavAudioFormat::bwavOriginator), std::nullopt) << "an empty value is null";

    // The metadata belongs to the reader of the file, so replacing the file by sample arrays takes
    // the description away.
    ASSERT_TRUE (loadSamples (twin, floats (10).get(), nullptr, 10, 48000));
    EXPECT_EQ (value (juce::WavAudioFormat::bwavDescription), std::nullopt) << "sample arrays have no reader";
}

TEST_F (SoundNatives, PlayAndStopNotifyOnceEachAndStopNotifiesWhenNotPlaying)
{
    auto [twin, sound] = makeSound();
    SoundMessages messages;
    sound->addActionListener (&messages);

    // Play on an empty sound must not call back into Java, or the module would wait for an end
    // that never comes.
    call (twin, "Play", "(Z)V", (jboolean) JNI_FALSE);
    EXPECT_EQ (intField (twin, "playbacks"), 0) << "no data, no play";
    EXPECT_FALSE (call<jboolean> (twin, "IsPlaying", "()Z"));

    ASSERT_TRUE (loadSamples (twin, floats (48000).get(), nullptr, 48000, 48000));
    call (twin, "Play", "(Z)V", (jboolean) JNI_FALSE);
    EXPECT_TRUE (call<jboolean> (twin, "IsPlaying", "()Z"));
    EXPECT_EQ (intField (twin, "playbacks"), 1);

    call (twin, "Stop", "()V");
    EXPECT_FALSE (call<jboolean> (twin, "IsPlaying", "()Z"));
    call (twin, "Stop", "()V");
    // The Java callbacks are counted as soon as Stop returns, while the listener's messages below
    // need the loop to run first.
    EXPECT_EQ (intField (twin, "stops"), 2) << "a sound that is not playing still reports its stop";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return messages.stopped == 2; }, soundWaitMs));
    EXPECT_EQ (messages.played, 1);
    // The listener is a local that ends with this test, while the sound lives on in the module, so
    // it has to be taken off the list here.
    sound->removeActionListener (&messages);
}

TEST_F (SoundNatives, APlayedDisposingSoundIsDeletedAfterItsEndAndLaterCallsFindNothing)
{
    auto [twin, sound] = makeSound();
    ASSERT_TRUE (loadSamples (twin, floats (300, [] (int) { return 0.25f; }).get(), nullptr, 300, 48000));
    manager->prepareToPlay (256, 48000.0);
    // Turns null when the sound is deleted, which makes the deletion visible without touching the
    // freed object.
    juce::WeakReference<ZephrinSound> watch (sound);

    // True asks for the sound to be disposed of after playing. Its 300 samples take two blocks of
    // 256, the second with 44 left, so the four blocks allowed below are enough.
    call (twin, "Play", "(Z)V", (jboolean) JNI_TRUE);

    // The host's blocks play it to its end.
    for (int block = 0; block < 4 && manager->HasAdditionalSoundsToMix(); ++block)
        manager->getNextAudioBlock (*manager->mixInfo);

    // The sound is not deleted within the mixing call but later from the message loop, so it is
    // still valid while its last block is being mixed.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return watch.get() == nullptr; }, soundWaitMs));
    EXPECT_EQ (intField (twin, "stops"), 1) << "the end is reported once";

    EXPECT_EQ (numSamples (twin), 0);
    EXPECT_FALSE (call<jboolean> (twin, "IsPlaying", "()Z"));
    // The twin outlives its sound. Its natives must find nothing and give their empty answers, and
    // the Play after this must not raise the playback count.
    EXPECT_FALSE (loadSamples (twin, floats (10).get(), nullptr, 10, 48000));
    call (twin, "Play", "(Z)V", (jboolean) JNI_TRUE);
    EXPECT_EQ (intField (twin, "playbacks"), 1);
}

TEST_F (SoundNatives, AModuleLoadsReadsShowsAndPlaysItsResourceFromItsOwnThreads)
{
    auto* javaModule = loadModule ("SoundModule");
    ASSERT_NE (javaModule, nullptr);
    auto* moduleObject = javaModule->javaObject;
    ASSERT_NE (moduleObject, nullptr);

    const auto framesRead = [&] { return intField (moduleObject, "framesRead"); };
    // The field stays at -1 until the module's own thread has finished reading, so this waits for
    // that thread. The tone lasts 0.25 s, hence about 12000 frames at 48 kHz.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return framesRead() != -1; }, soundWaitMs));
    // The whole tone, read on the module's thread, less the few samples the resampler holds ahead.
    EXPECT_NEAR (framesRead(), 12000, 8);

    ZephrinSound* tone = nullptr;
    ZephrinSoundView* view = nullptr;

    for (auto* widget : javaModule->ListedWidgets())
    {
        if (auto* v = dynamic_cast<ZephrinSoundView*> (widget))
            view = v;
        else if (auto* s = dynamic_cast<ZephrinSound*> (widget))
            tone = s;
    }

    ASSERT_NE (tone, nullptr);
    ASSERT_NE (view, nullptr);
    EXPECT_FALSE (tone->resourceId.isNull());
    EXPECT_EQ (view->getParentComponent(), javaModule);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (10, 40, 124, 60));
    // The thumbnail is filled in the background, and its total length is compared only after it
    // reports being fully loaded.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return view->thumbnail != nullptr && view->thumbnail->isFullyLoaded(); }, soundWaitMs));
    EXPECT_NEAR (view->thumbnail->getTotalLength(), 0.25, 0.001);

    // Played from another thread of the module's, then stopped by its end.
    SoundMessages messages;
    tone->addActionListener (&messages);
    manager->prepareToPlay (256, 48000.0);
    JniLocalRef<jclass> moduleType (e, e->GetObjectClass (moduleObject));
    call (moduleObject, "playTone", "()V");
    EXPECT_TRUE (tone->IsPlaying());

    // The tone needs 47 blocks of 256. The bound of 100 lets it finish and still ends the loop if
    // it never does.
    for (int block = 0; block < 100 && manager->HasAdditionalSoundsToMix(); ++block)
        manager->getNextAudioBlock (*manager->mixInfo);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return messages.stopped > 0; }, soundWaitMs));
    // The module made this twin itself, so it is fetched from the module's field, not from
    // makeSound.
    JniLocalRef<jobject> twin (e, e->GetObjectField (moduleObject, e->GetFieldID (moduleType.get(), "tone", "Lzephrintest/SoundModule$Tone;")));
    EXPECT_EQ (intField (twin.get(), "playbacks"), 1);
    EXPECT_EQ (intField (twin.get(), "stops"), 1);
    EXPECT_EQ (messages.played, 1);
    tone->removeActionListener (&messages);

    // A name the module does not list leaves the sound empty.
    JniLocalRef<jstring> unknown (e, e->NewStringUTF ("no such sound"));
    // A failed load also clears the resource ID, so the emptied sound no longer points to the
    // resource it held before.
    EXPECT_FALSE (call<jboolean> (twin.get(), "LoadFromResource", "(Ljava/lang/String;)Z", unknown.get()));
    EXPECT_EQ (numSamples (twin.get()), 0);
    EXPECT_TRUE (tone->resourceId.isNull());
}

TEST_F (SoundNatives, AJavaThreadLoadingAndReadingWhileTheAudioThreadMixesAndTheModuleGoesStaysSafe)
{
    auto [twin, sound] = makeSound();
    auto data = floats (4800, [] (int i) { return (float) (i % 7) / 7.0f; });
    ASSERT_TRUE (loadSamples (twin, data.get(), nullptr, 4800, 48000));
    manager->prepareToPlay (128, 48000.0);
    // Looping keeps the short sound from ending on its own, so the mixer is still busy with it
    // when the module goes.
    call (twin, "SetLooping", "(Z)V", (jboolean) JNI_TRUE);
    call (twin, "Play", "(Z)V", (jboolean) JNI_FALSE);

    std::atomic<bool> mixing { true };
    // Stands for the host's audio thread and mixes without a pause, to overlap as often as
    // possible with the Java thread and with the deletion.
    std::thread audio ([&]
    {
        while (mixing)
            if (manager->HasAdditionalSoundsToMix())
                manager->getNextAudioBlock (*manager->mixInfo);
    });

    JniLocalRef<jobject> busy (e, e->CallObjectMethod (twin, e->GetMethodID (e->GetObjectClass (twin), "startBusyThread", "([F)Ljava/lang/Thread;"), data.get()));
    ASSERT_TRUE (busy);
    // Twenty rounds show that the Java thread is well under way, so the module is removed in the
    // midst of its calls and not before the first.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return intField (twin, "rounds") > 20; }, soundWaitMs));

    // The module (and with it the sound) goes while the Java thread is in and out of its natives.
    panels.clear();
    // The panels owned the module, so the fixture's pointer no longer points to anything and is
    // cleared with them.
    module = nullptr;

    const auto roundsAfter = intField (twin, "rounds");
    // Twenty more rounds after the deletion prove that the Java thread neither hangs on a lock nor
    // stops with an error.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return intField (twin, "rounds") > roundsAfter + 20; }, soundWaitMs))
        << "the Java thread goes on, finding no sound";

    JniLocalRef<jclass> twinType (e, e->GetObjectClass (twin));
    // The flag has to be cleared before the join, or the Java thread would never end and the join
    // would not return.
    e->SetBooleanField (twin, e->GetFieldID (twinType.get(), "keepGoing", "Z"), JNI_FALSE);
    JniLocalRef<jclass> threadType (e, e->GetObjectClass (busy.get()));
    e->CallVoidMethod (busy.get(), e->GetMethodID (threadType.get(), "join", "()V"));
    mixing = false;
    // A std::thread that is destroyed while still joinable ends the program, and this one also
    // uses locals of the test, so it is joined before they go.
    audio.join();

    EXPECT_EQ (numSamples (twin), 0);
}

TEST_F (SoundNatives, TheMp3FixtureLoadsAfterTheOtherFormatsAndATruncatedOneFailsClearly)
{
    juce::StringArray names;

    for (auto* format : manager->formatManager)
        names.add (format->getFormatName());

    ASSERT_GE (names.size(), 5);
    // The order of the formats is part of the contract: WAV is tried first and MP3 last, after the
    // others have had their turn.
    EXPECT_EQ (names[0], "WAV file");
    EXPECT_EQ (names[names.size() - 1], "MP3 file") << names.joinIntoString (", ");

    auto [twin, sound] = makeSound();
    const auto mp3 = SoundFiles::mp3Fixture();
    ASSERT_TRUE (mp3.existsAsFile()) << mp3.getFullPathName();
    ASSERT_TRUE (loadFile (twin, mp3));
    resample (twin, false);

    // 22050 frames of tone; the decoder's count may include the encoder's padding.
    EXPECT_GE (numSamples (twin), 22050);
    // An MP3 frame holds 1152 samples, so the count may run over by up to three frames: 22050 +
    // 3456 = 25506.
    EXPECT_LE (numSamples (twin), 22050 + 3 * 1152);
    EXPECT_EQ (call<jdouble> (twin, "SampleRate", "()D"), 44100.0);
    EXPECT_FALSE (call<jboolean> (twin, "IsStereo", "()Z"));

    // The tone is there: some block well inside carries half-level samples.
    ASSERT_TRUE (seek (twin, 11025));
    // The position is the middle of the tone, away from the padding at either end, so a full block
    // of real samples can be expected.
    auto left = floats (512);
    ASSERT_EQ (read (twin, 512, left.get(), nullptr), 512);
    float peak = 0.0f;

    for (auto v : elements (left.get()))
        peak = juce::jmax (peak, std::abs (v));

    // Lossy coding shifts the level a little, so anything from 0.4 to 0.6 passes; silence or
    // full-scale noise does not.
    EXPECT_NEAR (peak, 0.5f, 0.1f);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (mp3.loadFileAsData (bytes));

    // Half the file still holds whole frames, 300 bytes hold little more than a beginning, and 4
    // bytes are no more than a header's length.
    for (const auto cut : { bytes.getSize() / 2, (size_t) 300, (size_t) 4 })
    {
        SCOPED_TRACE (juce::String ((int) cut) + " bytes");
        juce::MemoryBlock truncated (bytes.getData(), cut);

        // A truncated MP3 may still report its full length; reading it gives what is there.
        if (loadBytes (twin, truncated))
        {
            resample (twin, false);
            EXPECT_LE (numSamples (twin), 22050 + 3 * 1152);
            auto block = floats (4096);

            // Eight blocks of 4096 are 32768 samples, more than the longest length allowed above,
            // so a good sound is read to its end and a bad one still stops.
            for (int round = 0; round < 8 && read (twin, 4096, block.get(), nullptr) > 0; ++round) {}
        }
        else
        {
            // A refused load must leave the sound empty, not with the data of the cut tried before
            // it.
            EXPECT_EQ (numSamples (twin), 0);
        }
    }
}

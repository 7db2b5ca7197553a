#include "jvm/support/SoundInstanceTest.h"

#include "support/SoundFiles.h"

#include <cmath>
#include <cstring>
#include <vector>

// Sound files from outside, made hostile from good ones: cut short, renamed, or with headers that
// claim more than they hold. Loaded from a file and from memory they must answer alike, claim
// only what their bytes hold, and never read louder than full scale.
namespace
{
constexpr double toneRate = 44100.0;
constexpr int toneFrames = 44100;
/** Above full scale only by a decoder's rounding. */
constexpr float fullScale = 1.0f + 1.0e-4f;
/** One block, page or frame pair of a compressed format: a cut may end inside one. */
constexpr int compressedSlack = 4608;

const juce::StringArray formats { "wav", "aiff", "flac", "ogg", "mp3" };

float tone (int channel, int index)
{
    const auto v = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * index / toneRate);
    return channel == 0 ? v : -v;
}

bool isPcm (const juce::String& format)  { return format == "wav" || format == "aiff"; }

/** What a module gets of a sound: whether it loaded, its length and every sample, at its own rate. */
struct Heard
{
    bool loaded = false;
    int length = 0;
    bool stereo = false;
    std::vector<float> left, right;

    float peak() const
    {
        float most = 0.0f;

        for (const auto* channel : { &left, &right })
            for (auto v : *channel)
                most = juce::jmax (most, std::abs (v));

        return most;
    }
};

/** The first index where two sample runs differ, or -1; the sizes must agree too. */
int firstDifference (const std::vector<float>& a, const std::vector<float>& b, float tolerance = 0.0f)
{
    for (size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
        if (std::abs (a[i] - b[i]) > tolerance)
            return (int) i;

    return a.size() == b.size() ? -1 : (int) juce::jmin (a.size(), b.size());
}

void put32 (juce::MemoryBlock& bytes, size_t at, juce::uint32 value, bool bigEndian)
{
    auto* data = static_cast<juce::uint8*> (bytes.getData());

    for (int i = 0; i < 4; ++i)
        data[at + (size_t) i] = (juce::uint8) (value >> (bigEndian ? 24 - 8 * i : 8 * i));
}

/** Where a chunk's tag stands in a RIFF or FORM file; npos when it has none. */
size_t chunkAt (const juce::MemoryBlock& bytes, const char* tag)
{
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, tag, 4) == 0)
            return i;

    return std::string::npos;
}

class HostileSoundFiles : public SoundInstanceTest
{
protected:
    juce::MemoryBlock goodBytes (const juce::String& format)
    {
        juce::MemoryBlock bytes;

        if (format == "mp3")
            EXPECT_TRUE (SoundFiles::mp3Fixture().loadFileAsData (bytes));
        else
            bytes = SoundFiles::bytes (format, 2, toneRate, toneFrames, tone);

        return bytes;
    }

    /** Loads the bytes from memory, or from a file of that extension, and reads the whole sound
        unless it claims more than readLimit: reading a false claim through would take hours. */
    Heard hear (const juce::MemoryBlock& bytes, const juce::String& extension = {}, int readLimit = 4 * toneFrames)
    {
        auto [twin, sound] = makeSound();
        Heard heard;

        if (extension.isEmpty())
        {
            heard.loaded = loadBytes (twin, bytes);
        }
        else
        {
            const auto file = soundFile ("hostile." + extension);
            EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            heard.loaded = loadFile (twin, file);
        }

        resample (twin, false);
        heard.length = numSamples (twin);
        heard.stereo = call<jboolean> (twin, "IsStereo", "()Z");

        if (heard.length > readLimit)
            return heard;

        auto left = floats (4096);
        auto right = floats (4096);

        for (int got; (got = read (twin, 4096, left.get(), right.get())) > 0;)
        {
            const auto l = elements (left.get());
            const auto r = elements (right.get());
            heard.left.insert (heard.left.end(), l.begin(), l.begin() + got);
            heard.right.insert (heard.right.end(), r.begin(), r.begin() + got);
        }

        return heard;
    }

    /** The same answers from the file as from memory, sample for sample. */
    static void expectAlike (const Heard& fromFile, const Heard& fromMemory)
    {
        EXPECT_EQ (fromFile.loaded, fromMemory.loaded);
        EXPECT_EQ (fromFile.length, fromMemory.length);
        EXPECT_EQ (fromFile.stereo, fromMemory.stereo);
        EXPECT_EQ (firstDifference (fromFile.left, fromMemory.left), -1) << "left channel";
        EXPECT_EQ (firstDifference (fromFile.right, fromMemory.right), -1) << "right channel";
    }

    /** Every sample of a loaded sound is read, within full scale. */
    static void expectReadWithinFullScale (const Heard& heard)
    {
        EXPECT_EQ ((int) heard.left.size(), heard.length) << "read to the end";
        EXPECT_LE (heard.peak(), fullScale);
    }
};
}

//==============================================================================
TEST_F (HostileSoundFiles, AFileWhoseNameLiesLoadsAsItsBytesDoFromMemory)
{
    for (const auto& content : formats)
    {
        const auto bytes = goodBytes (content);
        const auto fromMemory = hear (bytes);

        {
            SCOPED_TRACE (content + " from memory");
            ASSERT_TRUE (fromMemory.loaded);
            expectReadWithinFullScale (fromMemory);
            EXPECT_NEAR (fromMemory.peak(), 0.5f, 0.1f) << "the tone itself";

            if (content != "mp3")
                EXPECT_EQ (fromMemory.length, toneFrames);
        }

        for (const auto& extension : formats)
        {
            SCOPED_TRACE (content + " named ." + extension);
            const auto fromFile = hear (bytes, extension);
            expectAlike (fromFile, fromMemory);
            EXPECT_LE (fromFile.peak(), fullScale);
        }
    }
}

TEST_F (HostileSoundFiles, ATruncatedFileClaimsOnlyWhatItsBytesHold)
{
    for (const auto& format : formats)
    {
        const auto whole = goodBytes (format);
        const auto good = hear (whole);
        ASSERT_TRUE (good.loaded) << format;

        for (const auto fraction : { 0.75, 0.5, 0.1 })
        {
            const auto cut = (size_t) ((double) whole.getSize() * fraction);
            SCOPED_TRACE (format + " cut to " + juce::String ((int) cut) + " of " + juce::String ((int) whole.getSize()) + " bytes");
            const juce::MemoryBlock bytes (whole.getData(), cut);

            const auto fromMemory = hear (bytes);
            expectAlike (hear (bytes, format), fromMemory);

            // The frames are spread evenly enough that a cut keeps at most its share of them.
            const auto bound = (int) ((double) good.length * fraction) + (isPcm (format) ? 0 : compressedSlack);
            EXPECT_LE (fromMemory.length, bound);

            if (! fromMemory.loaded)
            {
                EXPECT_EQ (fromMemory.length, 0);
                continue;
            }

            expectReadWithinFullScale (fromMemory);

            // What is there reads as it did in the whole file.
            if (isPcm (format))
            {
                const std::vector<float> start (good.left.begin(), good.left.begin() + (long) juce::jmin (good.left.size(), fromMemory.left.size()));
                EXPECT_EQ (firstDifference (fromMemory.left, start), -1);
            }
        }
    }
}

TEST_F (HostileSoundFiles, AHeaderClaimingAHugeLengthGivesTheFramesThereInEveryFormat)
{
    struct Case
    {
        const char* format;
        std::function<void (juce::MemoryBlock&)> claim;
    };

    const Case cases[] = {
        // The data chunk's size: about 10^9 frames.
        { "wav", [] (juce::MemoryBlock& b) { put32 (b, chunkAt (b, "data") + 4, 0xfffffff0u, false); } },
        // The common chunk's frame count and the sound data chunk's size.
        { "aiff", [] (juce::MemoryBlock& b)
          {
              put32 (b, chunkAt (b, "COMM") + 10, 0x7fffffffu, true);
              put32 (b, chunkAt (b, "SSND") + 4, 0xfffffff0u, true);
          } },
        // The stream information's 36-bit sample count, after the marker, the block header and 10
        // bytes of block and frame sizes, 20 bits of rate, 3 of channels and 5 of bit depth.
        { "flac", [] (juce::MemoryBlock& b)
          {
              auto* data = static_cast<juce::uint8*> (b.getData());
              ASSERT_EQ (std::memcmp (data, "fLaC", 4), 0);
              data[21] &= 0xf0;
              put32 (b, 22, 0xf0000000u, true);
          } },
        // The encoder's tag frame: its frame count, after "Info" and the flags.
        { "mp3", [] (juce::MemoryBlock& b)
          {
              const auto* data = static_cast<const char*> (b.getData());
              size_t at = 0;

              while (at + 12 < b.getSize() && std::memcmp (data + at, "Info", 4) != 0)
                  ++at;

              ASSERT_LT (at + 12, b.getSize());
              put32 (b, at + 8, 0x00ffffffu, true);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        const auto whole = goodBytes (c.format);
        const auto good = hear (whole);
        ASSERT_TRUE (good.loaded);

        auto bytes = whole;
        c.claim (bytes);
        ASSERT_FALSE (bytes == whole);

        const auto fromMemory = hear (bytes);
        expectAlike (hear (bytes, c.format), fromMemory);
        ASSERT_TRUE (fromMemory.loaded);
        EXPECT_EQ (fromMemory.length, good.length) << "the frames the file holds";
        expectReadWithinFullScale (fromMemory);
        EXPECT_EQ (firstDifference (fromMemory.left, good.left), -1);
    }
}

TEST_F (HostileSoundFiles, AnMp3At8kHzIsRefusedFromFileAndFromMemory)
{
    // MPEG-2.5, which the decoder reads at twice its length with gaps.
    const auto file = juce::File (ZEPHRIN_SOURCE_ROOT).getChildFile ("tests/data/tone-440-mono-8000.mp3");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();

    const auto fromMemory = hear (bytes);
    expectAlike (hear (bytes, "mp3"), fromMemory);
    EXPECT_FALSE (fromMemory.loaded);
    EXPECT_EQ (fromMemory.length, 0);
}

/*
 * Feeds randomly damaged GIF files to GifDecoder and checks that the pictures it returns stay
 * within the pixel limits for one picture and for a whole decode. The test loads the seed files
 * once, then each run copies one, damages the copy and decodes it from memory. One generator with
 * a fixed seed drives the edits, so a failing run repeats only when the runs before it are
 * replayed over the same files in the same order. Decode's answer is ignored, since a damaged file
 * may rightly be refused.
 */
#include "core/ZephrinConstants.h"
#include "ui/foundation/GifDecoder.h"

#include <gtest/gtest.h>

namespace
{
/** Seeded mutations of the corpus through the decoder's entry point: the fuzz target's inputs
    without the fuzzer. ZEPHRIN_GIF_MUTATIONS sets the number of runs (short by default). */
class GifDecoderMutation : public ::testing::Test
{
protected:
    static int runs()
    {
        // Text with no leading number reads as 0, which jmax lifts to one run, so the test can't
        // pass without decoding something.
        const auto text = juce::SystemStats::getEnvironmentVariable ("ZEPHRIN_GIF_MUTATIONS", "5000");
        return juce::jmax (1, text.getIntValue());
    }

    static juce::Array<juce::MemoryBlock> corpus()
    {
        juce::Array<juce::MemoryBlock> files;

        for (auto& entry : juce::RangedDirectoryIterator (juce::File (ZEPHRIN_GIF_CORPUS), false, "*"))
        {
            juce::MemoryBlock bytes;
            entry.getFile().loadFileAsData (bytes);
            files.add (bytes);
        }

        return files;
    }

    static void mutate (juce::MemoryBlock& bytes, juce::Random& random, const juce::Array<juce::MemoryBlock>& files)
    {
        const int edits = 1 + random.nextInt (8);

        for (int i = 0; i < edits; ++i)
        {
            // Measured again for each edit, because the one before may have grown, cut or emptied
            // the block.
            const auto size = (int) bytes.getSize();
            const int at = size > 0 ? random.nextInt (size) : 0;

            switch (random.nextInt (6))
            {
                case 0:  if (size > 0) bytes[at] = (char) (bytes[at] ^ (1 << random.nextInt (8))); break;
                case 1:  if (size > 0) bytes[at] = (char) random.nextInt (256); break;
                case 2:  { const char b = (char) random.nextInt (256); bytes.insert (&b, 1, (size_t) at); break; }
                case 3:  if (size > 0) bytes.removeSection ((size_t) at, (size_t) juce::jmin (size - at, 1 + random.nextInt (16))); break;
                case 4:  bytes.setSize ((size_t) at); break;
                default:
                {
                    // A piece of another file, where field values of real files meet.
                    const auto& other = files.getReference (random.nextInt (files.size()));
                    // nextInt needs a bound above zero, so the corpus must hold no empty file.
                    const int from = random.nextInt ((int) other.getSize());
                    const int length = juce::jmin ((int) other.getSize() - from, 1 + random.nextInt (64));
                    bytes.insert (static_cast<const char*> (other.getData()) + from, (size_t) length, (size_t) at);
                    break;
                }
            }
        }
    }
};

TEST_F (GifDecoderMutation, MutatedFilesDecodeWithinTheCaps)
{
    const auto files = corpus();
    ASSERT_GE (files.size(), 8) << "corpus at " << ZEPHRIN_GIF_CORPUS;

    juce::Random random (20261213);
    const int count = runs();

    for (int run = 0; run < count; ++run)
    {
        // auto makes a copy here, so the edits leave the corpus whole for later runs.
        auto bytes = files.getReference (run % files.size());
        mutate (bytes, random, files);

        juce::MemoryInputStream stream (bytes, false);
        GifDecoder decoder (stream);
        juce::Array<juce::Image> images;
        decoder.Decode (images);

        juce::int64 pixels = 0;

        for (auto& image : images)
        {
            // The cast comes before the product, so large sides multiply in 64 bits.
            const auto count = (juce::int64) image.getWidth() * image.getHeight();
            ASSERT_LE (count, MAX_PICTURE_PIXELS) << "run " << run;
            pixels += count;
        }

        ASSERT_LE (pixels, MAX_DECODED_PIXELS) << "run " << run;
    }
}
}

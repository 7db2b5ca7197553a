/*
 * Checks a cache that turns SVG bytes into shared JUCE drawings, and the IsSVG test that tells
 * such bytes from others. getFromMemory and IncrementUse each add a use of a drawing, and remove
 * gives one back. The instance hangs on the static pointer svnc, which outlasts a single test, so
 * the fixture deletes it after each one.
 */
#include "FoundationTestSupport.h"

#include <gtest/gtest.h>

using namespace foundation_test;

namespace
{
class SVNCacheTest : public ::testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so cached drawings are deleted while JUCE
    // is still initialised.
    void TearDown() override  { SVNCache::deleteInstance(); }

    juce::ScopedJuceInitialiser_GUI gui;
    const juce::MemoryBlock svg = toBlock (makeSvg (juce::Colours::red));
};
}

TEST_F (SVNCacheTest, SameAddressSharesOneDrawingUntilItsLastUseReturns)
{
    auto* first = SVNCache::getFromMemory (svg.getData(), (int) svg.getSize());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (SVNCache::getFromMemory (svg.getData(), (int) svg.getSize()), first);
    EXPECT_EQ (SVNCache::svnc->getUseCount (first), 2);

    // A SafePointer turns null when its component is deleted, so destruction shows without
    // touching a freed drawing.
    juce::Component::SafePointer<juce::Component> drawing (first);
    SVNCache::remove (first);
    EXPECT_EQ (SVNCache::svnc->getUseCount (first), 1);
    EXPECT_NE (drawing.getComponent(), nullptr);

    SVNCache::remove (first);
    EXPECT_EQ (drawing.getComponent(), nullptr);
    // The instance itself outlives its last drawing and stays usable, only empty.
    EXPECT_EQ (SVNCache::svnc->getNumEntries(), 0);
}

TEST_F (SVNCacheTest, EntriesAreKeyedByAddressNotContentOrSize)
{
    // Copying a MemoryBlock allocates new storage: equal bytes at another address, hence a second
    // entry.
    const auto copy = svg;
    auto* a = SVNCache::getFromMemory (svg.getData(), (int) svg.getSize());
    auto* b = SVNCache::getFromMemory (copy.getData(), (int) copy.getSize());

    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (a, b);
    EXPECT_EQ (SVNCache::svnc->getNumEntries(), 2);

    // The address alone decides the hit. A size of 10 still returns the first drawing and raises
    // its count from 1 to 2.
    EXPECT_EQ (SVNCache::getFromMemory (svg.getData(), 10), a);
    EXPECT_EQ (SVNCache::svnc->getUseCount (a), 2);
}

TEST_F (SVNCacheTest, BytesThatAreNotSvgAreNotCached)
{
    const auto png = makePng (juce::Colours::blue);
    // 22 is the length of the text without its terminating zero.
    const juce::MemoryBlock text ("plain text, no drawing", 22);

    for (auto* block : { &png, &text })
        EXPECT_EQ (SVNCache::getFromMemory (block->getData(), (int) block->getSize()), nullptr);

    EXPECT_EQ (SVNCache::svnc->getNumEntries(), 0);
}

TEST_F (SVNCacheTest, IncrementUseAndRemoveIgnoreDrawingsTheCacheDoesNotHold)
{
    SVNCache::remove (nullptr);  // no cache yet
    // Returning a use does not create the cache; the first getFromMemory below does.
    EXPECT_EQ (SVNCache::svnc, nullptr);

    juce::DrawableComposite stranger;
    auto* cached = SVNCache::getFromMemory (svg.getData(), (int) svg.getSize());

    EXPECT_EQ (SVNCache::IncrementUse (&stranger), nullptr);
    SVNCache::remove (&stranger);
    EXPECT_EQ (SVNCache::svnc->getUseCount (cached), 1);

    EXPECT_EQ (SVNCache::IncrementUse (cached), cached);
    EXPECT_EQ (SVNCache::svnc->getUseCount (cached), 2);
}

TEST_F (SVNCacheTest, DeletingTheCacheDestroysDrawingsWhateverTheirUseCount)
{
    auto* drawing = SVNCache::getFromMemory (svg.getData(), (int) svg.getSize());
    SVNCache::IncrementUse (drawing);
    juce::Component::SafePointer<juce::Component> watch (drawing);

    // Deleting the instance directly must also clear svnc, or the calls below and TearDown would
    // work on a dangling pointer.
    delete SVNCache::svnc;
    EXPECT_EQ (SVNCache::svnc, nullptr);
    EXPECT_EQ (watch.getComponent(), nullptr);

    SVNCache::remove (drawing);  // a stale use handed back after shutdown is ignored
    EXPECT_EQ (SVNCache::svnc, nullptr);
}

TEST (IsSVG, LooksForSvgInTheFirst128BytesBeforeAnyZero)
{
    // The 300 trailing spaces keep the text longer than the 128 bytes searched. With at = 125 the
    // word fills bytes 125 to 127 and is found; with 126 its last letter is byte 128, just
    // outside.
    const auto padded = [] (int at, const char* word)
    {
        return juce::String::repeatedString (" ", at) + word + juce::String::repeatedString (" ", 300);
    };

    const struct { juce::String text; bool expected; const char* why; } cases[] {
        { "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true, "svg root" },
        { "<?xml version=\"1.0\"?><!DOCTYPE SVG PUBLIC \"-//W3C//DTD SVG 1.1//EN\"", true, "prolog and doctype" },
        { "<SVG>", true, "upper case" },
        { "<sVg>", true, "mixed case" },
        { padded (125, "svg"), true, "ends at byte 128" },
        { padded (126, "svg"), false, "crosses byte 128" },
        { padded (200, "<svg>"), false, "beyond the limit" },
        { "<html><body>no drawing</body></html>", false, "no mention" },
        { "ssvvgg", false, "letters not adjacent" },
        { "sssvg", true, "after a partial match" },
    };

    for (auto& c : cases)
    {
        const auto bytes = toBlock (c.text);
        EXPECT_EQ (IsSVG (bytes.getData(), (int) bytes.getSize()), c.expected) << c.why;
    }

    // The zero is byte 7 and the tag starts at byte 8, well within the size passed, so only the
    // zero can stop the search.
    const char zeroFirst[] = "<?xml?>\0<svg>";
    EXPECT_FALSE (IsSVG (zeroFirst, (int) sizeof (zeroFirst))) << "zero byte before the mention";

    const char zeroAfter[] = "<svg>\0";
    EXPECT_TRUE (IsSVG (zeroAfter, (int) sizeof (zeroAfter))) << "zero byte after the mention";

    const char shortText[] = "<svg>";
    EXPECT_FALSE (IsSVG (shortText, 3)) << "size cuts the mention";
    EXPECT_FALSE (IsSVG (nullptr, 100)) << "null data";
    EXPECT_FALSE (IsSVG (shortText, 0)) << "no bytes";
}

/*
 * Checks CheckedTreeReader on bytes written by JUCE's own ValueTree::writeToStream and on one
 * hand-made header. The table runs the same sample against limits that just fit or fall one short,
 * and the plain tests read without limits. A refusal shows as an invalid tree.
 */
#include "core/CheckedTreeReader.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

// A reader may bound what it accepts beyond a well-formed tree: its bytes, nodes and properties.

namespace
{
/** A root of three children, each with two properties. */
juce::MemoryBlock sampleTreeBytes()
{
    juce::ValueTree root ("root");

    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree child ("child");
        child.setProperty ("a", i, nullptr);
        child.setProperty ("b", "text", nullptr);
        root.appendChild (child, nullptr);
    }

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

struct LimitCase
{
    const char* name;
    int extraBytes;          // added to the tree's own size
    int maxNodes;
    int maxPropertiesPerNode;
    bool readable;
};

void PrintTo (const LimitCase& c, std::ostream* os)  { *os << c.name; }

class CheckedTreeReaderLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P (CheckedTreeReaderLimits, RefuseATreeBeyondThemAndReadOneWithin)
{
    const auto c = GetParam();
    const auto bytes = sampleTreeBytes();
    // The sample has 4 nodes, the root among them, and at most 2 properties on a node, so the
    // limits 4 and 2 just fit. The byte limit follows the size actually written; the cast to int
    // lets an extraBytes of -1 subtract before the sum turns back into size_t.
    const CheckedTreeReader::Limits limits { (size_t) ((int) bytes.getSize() + c.extraBytes), c.maxNodes, c.maxPropertiesPerNode };

    juce::MemoryInputStream in (bytes, false);
    const auto tree = CheckedTreeReader::read (in, limits);
    EXPECT_EQ (tree.isValid(), c.readable);

    if (c.readable)
        EXPECT_EQ (tree.getNumChildren(), 3);
}

INSTANTIATE_TEST_SUITE_P (Cases, CheckedTreeReaderLimits, ::testing::Values (
    LimitCase { "every limit met exactly", 0, 4, 2, true },
    LimitCase { "one byte too many", -1, 4, 2, false },
    LimitCase { "one node too many", 0, 3, 2, false },
    LimitCase { "one property too many", 0, 4, 1, false }
), CaseName());

TEST (CheckedTreeReader, WithoutLimitsReadsWhatTheBytesBack)
{
    const auto bytes = sampleTreeBytes();
    juce::MemoryInputStream whole (bytes, false);
    EXPECT_EQ (CheckedTreeReader::read (whole).getNumChildren(), 3);

    juce::MemoryInputStream cut (bytes.getData(), bytes.getSize() - 1, false);
    EXPECT_FALSE (CheckedTreeReader::read (cut).isValid());
}
TEST (CheckedTreeReader, ACountWhoseMagnitudeIsBeyondAnIntIsRefused)
{
    juce::MemoryOutputStream out;
    out.writeString ("root");
    out.writeCompressedInt (0);
    // These bytes stand where the child count belongs, after a type name and zero properties. The
    // magnitude 2^31 is one more than an int can hold.
    const juce::uint8 minusTwoToThe31[] = { 0x84, 0x00, 0x00, 0x00, 0x80 };
    out.write (minusTwoToThe31, sizeof (minusTwoToThe31));

    // The true makes the stream copy the block, which is a temporary here.
    juce::MemoryInputStream in (out.getMemoryBlock(), true);
    EXPECT_FALSE (CheckedTreeReader::read (in).isValid());
}
} // namespace

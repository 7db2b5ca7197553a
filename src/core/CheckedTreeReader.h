#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

/** Reads a binary value tree from outside bytes (module files, presets, host state, the store's
    catalog). JUCE's reader trusts every count and size it meets and allocates what they claim
    before it reads, so the bytes are walked first and refused unless every claim is backed. */
class CheckedTreeReader
{
public:
    /** What a reader accepts beyond a well-formed tree, so that a file of plausible size cannot
        make it build millions of nodes or properties. */
    struct Limits
    {
        size_t maxBytes;
        int maxNodes;
        int maxPropertiesPerNode;

        /** How deep arrays may nest in property values; 0 refuses every array. */
        int maxArrayDepth = 0;
    };

    /** The tree the stream holds, or an invalid tree when the bytes are not one readable tree. */
    static juce::ValueTree read (juce::InputStream& stream);

    /** As read, and also invalid when the tree or its bytes exceed the limits. */
    static juce::ValueTree read (juce::InputStream& stream, const Limits& limits);

    /** Whether the bytes are one tree that JUCE's reader can read without trusting a forged count,
        within the limits. */
    static bool isReadableTree (const void* bytes, size_t numBytes, const Limits& limits);

    /** No limits beyond what the bytes themselves back. */
    static Limits unlimited();
};

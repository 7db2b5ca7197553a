#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** A zip made by JUCE's own archiver from entry names and contents, each dated the same moment so
    that one list always gives the same bytes. An entry's bytes are read by pointer and size: a
    copy of an empty block would hand memcpy a null pointer. */
inline juce::MemoryBlock zipOf (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
{
    juce::ZipFile::Builder builder;

    for (const auto& [name, bytes] : entries)
        builder.addEntry (new juce::MemoryInputStream (bytes.getData(), bytes.getSize(), true), 9, name,
                          juce::Time (2026, 0, 1, 0, 0));

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The bytes of one class file of a loaded module file, held until Java asks for the class. */
struct ClassDataDescription
{
    ClassDataDescription() = default;

    /** Slash-separated name of the main class of the module file that brought this class. */
    juce::String ownerModule;
    /** Slash-separated class name: the archive entry name without ".class". */
    juce::String className;
    /** The class file; empty while the bytes are still in the archive. */
    juce::HeapBlock<char> classBytes;
    /** Length of classBytes; -1 while the bytes are still in the archive. */
    int classLength = 0;
    /** The whole module archive, shared by its entries while their bytes are unread. */
    std::shared_ptr<juce::MemoryBlock> archiveBlock;
    /** The archive entry of the class file, used while classLength is -1. */
    juce::String entryName;

private:
    JUCE_DECLARE_NON_COPYABLE (ClassDataDescription)
};

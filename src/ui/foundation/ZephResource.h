#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The bytes behind one resource id: a picture, drawing, sound file or stored skin.

    Holders share a resource by id through ResourceManager, which keeps the count; weak
    references (sounds, for instance) become null when the last holder lets it go. */
class ZephResource : public juce::ReferenceCountedObject
{
public:
    /** Values of `type`; others are kept as stored. */
    enum
    {
        typeNotLoaded = 0,
        typeFileData = 1,
        typeSkin = 4
    };

    ZephResource() = default;

    /** Builds a resource from a stored record ("id", "type", "data"). A record whose id parses
        to the null id yields an empty resource of type 0. */
    explicit ZephResource (const juce::ValueTree& record);

    ~ZephResource() override = default;

    /** Writes "id", "type" and "data" onto the record, without an undo manager. */
    void Save (juce::ValueTree& record) const;

    juce::Uuid id = juce::Uuid::null();
    int type = typeNotLoaded;
    juce::MemoryBlock data;
    /** The file the bytes were read from; empty unless ResourceManager::AddResource read them. */
    juce::String sourcePath;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephResource)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephResource)
};

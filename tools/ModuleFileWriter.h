#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

/** Builds a module file: the value tree "module" with its "code", "resources", "resourceLookup"
    and "info" children, written in JUCE's binary tree form. Used by the packer and by tests,
    which may change the tree or its bytes before writing them. */
class ModuleFileWriter
{
public:
    struct Resource
    {
        juce::String kind;      // lookup kind, e.g. "image", "audio", "binary", "module"
        juce::String name;      // the name the module's code uses
        int type = 1;           // resource kind code of the registry
        juce::MemoryBlock data;
        juce::Uuid id = juce::Uuid::null();  // null: the MD5 of the bytes
    };

    struct JackInfo
    {
        int type = 0;           // 0 audio in, 1 audio out, 2 MIDI in, 3 MIDI out, 4 poly in, 5 poly out
        juce::String name;
    };

    /** The id a resource gets: the MD5 of its bytes, so equal bytes are stored and shared once. */
    static juce::Uuid resourceId (const juce::MemoryBlock& data);

    /** A zip archive of the files, stored under the given entry names. */
    static juce::MemoryBlock makeArchive (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries);

    /** Adds a skin described in XML (root "skin" with a "Sections" child): the pictures its items
        name in a "File" attribute, relative to the description, become image resources that the
        items point at by id, and the stored tree is a type-4 resource whose "ID" is its own id.
        False, with the reason, when the description or a picture cannot be read. */
    bool addSkin (const juce::String& kind, const juce::String& name, const juce::File& description, juce::String& error);

    /** The tree; "code" only when there are archives. */
    juce::ValueTree build() const;
    static juce::MemoryBlock toBytes (const juce::ValueTree& tree);
    bool write (const juce::File& file) const;

    juce::String mainClass;
    std::vector<juce::MemoryBlock> archives;
    std::vector<Resource> resources;
    std::vector<JackInfo> jacks;
    bool describeJacks = false;
    int height = 0;
    int width = 0;
    juce::String copyright;
    std::optional<int> buildNumber;
    std::optional<int> apiLevel;
};

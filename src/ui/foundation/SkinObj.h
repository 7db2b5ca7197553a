#pragma once

#include <juce_data_structures/juce_data_structures.h>

class ZephResource;

/** One loaded skin: a stored tree of named sections holding named items (pictures, colours,
    data), read from a resource of type 4.

    While loaded it holds a reference on the skin's resource and on every item resource it
    names, so those stay in the registry while a widget shows them. Message thread only. */
class SkinObj
{
public:
    SkinObj();
    ~SkinObj();

    /** Replaces the current skin with the one stored in the resource with that id. False when
        no skin resource has that id or its bytes are not a tree; the skin is then empty and
        every look-up answers "missing". */
    bool LoadSkin (const juce::Uuid& id);

    /** Drops the references the loaded skin holds and empties it; keeps the default size. */
    void UnloadSkin();

    /** Adds the skin's own resource and its items' resources that are loaded, each once. */
    void GetResourcesUsed (juce::Array<ZephResource*>& list) const;

    /** Index of the first section with exactly that name, or -1. */
    int GetSectionIndex (const juce::String& name) const;

    /** The item's tree, invalid when the section or item is missing. The flag has no effect. */
    juce::ValueTree ItemTree (const juce::String& section, const juce::String& item, bool flag = false) const;

    juce::Uuid GetItemRezID (int sectionIndex, int itemIndex) const;
    juce::Uuid GetItemRezID (const juce::String& section, const juce::String& item) const;

    /** 0 none, 1 image, 2 colour, 3 data, 4 audio; by name in any case, else by number. */
    int GetItemType (const juce::String& section, const juce::String& item) const;

    juce::var GetItemData (const juce::String& section, const juce::String& item) const;
    juce::var GetItemProp (const juce::String& section, const juce::String& item, const juce::String& property) const;

    const juce::String kID { "ID" }, kName { "Name" }, kSections { "Sections" }, kType { "Type" }, kData { "Data" };

    juce::ValueTree skinTree;
    juce::Uuid skinId = juce::Uuid::null();
    juce::String skinName;
    int defaultWidth = 0;
    int defaultHeight = 0;
    juce::ValueTree sectionsTree;

private:
    void makeEmpty();
    void readDefaultSize();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkinObj)
};

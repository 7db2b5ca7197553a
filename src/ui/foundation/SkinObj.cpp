/*
 * Keeps a skin as a tree and pairs it with references in the resource registry. LoadSkin lets go
 * of the former skin, parses the stored bytes, then takes references for the skin and the items it
 * names; UnloadSkin walks the same tree to give them back, so the ids in the tree must not change
 * in between. The look-ups need few checks because an invalid ValueTree answers with invalid
 * children and void properties.
 */
#include "ui/foundation/SkinObj.h"

#include "core/ZephrinConstants.h"
#include "ui/foundation/ResourceManager.h"

namespace
{
juce::Uuid parseId (const juce::var& text)
{
    // A missing property reads as empty text, which parses to the null id; callers take that as
    // "no resource".
    return juce::Uuid (text.toString());
}

// Visits an id once for each item naming it, without merging duplicates. Two items sharing a
// picture therefore ask for it twice on loading and release it twice on unloading, which keeps the
// two walks balanced.
template <typename Function>
void forEachItemId (const juce::ValueTree& sections, const juce::Identifier& idKey, Function&& function)
{
    for (const auto& section : sections)
        for (const auto& item : section)
        {
            const auto id = parseId (item.getProperty (idKey));

            if (! id.isNull())
                function (id);
        }
}
}

SkinObj::SkinObj()
{
    makeEmpty();
}

SkinObj::~SkinObj()
{
    UnloadSkin();
}

// Leaves a valid root with an empty sections child. It does not touch skinId, which is already
// null wherever this is called.
void SkinObj::makeEmpty()
{
    skinTree = juce::ValueTree ("skin");
    skinTree.setProperty (kID, juce::Uuid::null().toString(), nullptr);
    skinTree.appendChild (juce::ValueTree (kSections), nullptr);
    sectionsTree = skinTree.getChildWithName (kSections);
}

bool SkinObj::LoadSkin (const juce::Uuid& id)
{
    UnloadSkin();

    auto* resource = ResourceManager::FindResource (id, false);

    if (resource == nullptr || resource->type != ZephResource::typeSkin)
    {
        // A skin without an "ID" is not emptied by UnloadSkin, so clear here whatever was loaded.
        makeEmpty();
        return false;
    }

    // The stream reads the resource's bytes in place, so it must not outlive this function; the
    // tree holds its own values.
    juce::MemoryInputStream stream (resource->data, false);
    auto tree = juce::ValueTree::readFromStream (stream);

    UnloadSkin();
    skinTree = tree;

    skinId = parseId (skinTree.getProperty (kID));
    skinName = skinTree.getProperty (kName).toString();
    readDefaultSize();
    sectionsTree = skinTree.getChildWithName (kSections);

    // The references go by the id written inside the tree, not by the one passed in. A tree
    // without an id still answers look-ups but holds no references.
    if (! skinId.isNull())
    {
        ResourceManager::FindResource (skinId, true);
        forEachItemId (sectionsTree, kID, [] (const juce::Uuid& itemId) { ResourceManager::FindResource (itemId, true); });
    }

    return skinTree.isValid();
}

// The first spelling with any text wins, and the separate width and height count only when all
// three are empty. Text that does not fit leaves the previous default size in place.
void SkinObj::readDefaultSize()
{
    juce::String text = skinTree.getProperty ("defaultSize").toString();

    if (text.isEmpty())
        text = skinTree.getProperty ("DefaultSize").toString();

    if (text.isEmpty())
        text = skinTree.getProperty ("defaultsize").toString();

    if (text.isEmpty())
    {
        const auto width = skinTree.getProperty ("defaultWidth").toString();
        const auto height = skinTree.getProperty ("defaultHeight").toString();
        const juce::String digits ("0123456789");

        // Digits only, so "-5" or "800px" rejects both values together.
        if (width.isNotEmpty() && height.isNotEmpty() && width.containsOnly (digits) && height.containsOnly (digits))
        {
            defaultWidth = width.getIntValue();
            defaultHeight = height.getIntValue();
        }

        return;
    }

    juce::StringArray parts;
    parts.addTokens (text, ",", "\"");

    // "800,600" gives 800 and 600, while "800" alone is one part and changes nothing.
    if (parts.size() == 2)
    {
        defaultWidth = parts[0].getIntValue();
        defaultHeight = parts[1].getIntValue();
    }
}

void SkinObj::UnloadSkin()
{
    if (skinId.isNull())
        return;

    // The ids to release are read from the tree, so this has to come before the tree is emptied.
    forEachItemId (sectionsTree, kID, [] (const juce::Uuid& itemId) { ResourceManager::UnloadResource (itemId); });
    ResourceManager::UnloadResource (skinId);

    skinId = juce::Uuid::null();
    skinTree.removeAllChildren (nullptr);
    skinTree.removeAllProperties (nullptr);
    // Look-ups must not keep answering from the skin that was just dropped.
    sectionsTree = juce::ValueTree();
}

void SkinObj::GetResourcesUsed (juce::Array<ZephResource*>& list) const
{
    if (skinId.isNull())
        return;

    // Looks up without taking a reference, so the list gives its reader no hold on the resources.
    // Entries already in the list stay.
    auto addIfLoaded = [&list] (const juce::Uuid& id)
    {
        if (auto* resource = ResourceManager::FindResource (id, false))
            list.addIfNotAlreadyThere (resource);
    };

    addIfLoaded (skinId);
    forEachItemId (sectionsTree, kID, addIfLoaded);
}

int SkinObj::GetSectionIndex (const juce::String& name) const
{
    if (! sectionsTree.isValid())
        return -1;

    for (int i = 0; i < sectionsTree.getNumChildren(); ++i)
        if (sectionsTree.getChild (i).getType().toString() == name)
            return i;

    return -1;
}

juce::ValueTree SkinObj::ItemTree (const juce::String& section, const juce::String& item, bool) const
{
    return sectionsTree.getChildWithName (section).getChildWithName (item);
}

juce::Uuid SkinObj::GetItemRezID (int sectionIndex, int itemIndex) const
{
    // getChild answers an invalid tree for any index out of range.
    return parseId (sectionsTree.getChild (sectionIndex).getChild (itemIndex).getProperty (kID));
}

juce::Uuid SkinObj::GetItemRezID (const juce::String& section, const juce::String& item) const
{
    return parseId (ItemTree (section, item).getProperty (kID));
}

int SkinObj::GetItemType (const juce::String& section, const juce::String& item) const
{
    const auto tree = ItemTree (section, item);

    if (! tree.isValid())
        return 0;

    // Only the item's text is lowered, so a name in the table can match only if it is itself in
    // lower case.
    const auto text = tree.getProperty (kType).toString().toLowerCase();

    for (int i = 0; i < (int) juce::numElementsInArray (skinTypeNames); ++i)
        if (text == skinTypeNames[i])
            return i;

    // Text that is neither a known name nor starts with a number reads as 0, the same answer as
    // for a missing item or a number beyond the table.
    const int number = text.getIntValue();
    return juce::isPositiveAndBelow (number, (int) juce::numElementsInArray (skinTypeNames)) ? number : 0;
}

juce::var SkinObj::GetItemData (const juce::String& section, const juce::String& item) const
{
    return ItemTree (section, item).getProperty (kData);
}

juce::var SkinObj::GetItemProp (const juce::String& section, const juce::String& item, const juce::String& property) const
{
    return ItemTree (section, item).getProperty (property);
}


/*
 * Builds an instance's host state by hand as a ValueTree and serialises it, so that a patch of I/O
 * panel cables needs no running interface. ioPanelCables makes the cable list, which
 * ioPanelPatchState puts beside an empty cabinet list.
 */
#include "jvm/support/IoPanelPatchState.h"

#include "routing/IOModule.h"

juce::ValueTree ioPanelCables (std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    const juce::String io (IOModule::fixedUuid);
    juce::ValueTree cables ("cables");

    for (const auto& [from, to] : pairs)
    {
        // Numbered by the cables already appended, so the names run cable_0, cable_1 and so on.
        // Both ends name the same module and differ in the jack alone.
        juce::ValueTree cable ("cable_" + juce::String (cables.getNumChildren()));
        cable.setProperty ("j1mod", io, nullptr);
        cable.setProperty ("mj1name", from, nullptr);
        cable.setProperty ("j1mjindex", 0, nullptr);
        cable.setProperty ("j2mod", io, nullptr);
        cable.setProperty ("mj2name", to, nullptr);
        cable.setProperty ("j2mjindex", 0, nullptr);
        cables.appendChild (cable, nullptr);
    }

    return cables;
}

juce::MemoryBlock ioPanelPatchState (std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    // The I/O panel's cabinet is always in the rack: an empty cabinet list keeps it alone.
    juce::ValueTree presetInfo ("presetInfo");
    presetInfo.appendChild (juce::ValueTree ("cabinets"), nullptr);
    presetInfo.appendChild (ioPanelCables (pairs), nullptr);
    juce::ValueTree root ("ZephrinState");
    root.appendChild (presetInfo, nullptr);

    // The binary ValueTree form, which ValueTree::readFromData turns back into the same tree.
    juce::MemoryOutputStream bytes;
    root.writeToStream (bytes);
    return bytes.getMemoryBlock();
}

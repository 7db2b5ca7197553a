/*
 * Builds a preset tree by letting the cabinets and the cable manager save themselves into child
 * nodes, with no undo manager involved.
 */
#include "jvm/support/RackPreset.h"

#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "routing/CableMgr.h"

juce::ValueTree rackAsPreset (CabinetMgr& rack)
{
    juce::ValueTree preset ("presetInfo");
    juce::ValueTree cabinets ("cabinets");
    preset.appendChild (cabinets, nullptr);

    for (int i = 0; i < rack.cabinetList.size(); ++i)
    {
        auto* c = rack.cabinetList[i];
        juce::ValueTree node ("cabinet_" + juce::String (i));
        // The I/O cabinet is told by its id, so the mark is right wherever it stands in the list.
        node.setProperty ("isIoModuleCabinet", c == rack.GetCabinet (rack.ioCabinetID), nullptr);
        c->SaveToPresetTree (node);
        cabinets.appendChild (node, nullptr);
    }

    juce::ValueTree cableNode ("cables");
    rack.cableMgr->SaveToPresetTree (cableNode, nullptr, nullptr);
    preset.appendChild (cableNode, nullptr);
    return preset;
}

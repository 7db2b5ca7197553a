/*
 * Redoes and undoes a cable edit by looking both jacks up again each time from their recorded
 * description. Connecting and disconnecting are each other's reverse, so perform and undo share
 * connect, disconnect and recolour and differ only in which one they pick for a kind. When the
 * cable manager or a needed jack cannot be found, these return false, which tells the undo manager
 * that the step failed.
 */
#include "rack/CableUndo.h"

#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "routing/Cable.h"
#include "routing/CableMgr.h"
#include "widgets/ZephrinJack.h"

static CableMgr* cableMgrOf (ZephrinObjects* objects)
{
    return objects != nullptr && objects->cabinetMgr != nullptr ? objects->cabinetMgr->cableMgr.get() : nullptr;
}

static void describe (ZephrinJack* jack, CableUndo::End& end)
{
    CableMgr::DescribeJack (jack, end.moduleUuid, end.multiJackName, end.index);
}

// Without a cable manager both ends stay empty. Both colours are the same here, as this form
// carries no new colour.
CableUndo::CableUndo (ZephrinObjects* context, TCableUndoType type, unsigned int id1, unsigned int id2, juce::Colour colour)
    : objects (context), kind (type), colourBefore (colour), colourAfter (colour)
{
    if (auto* manager = cableMgrOf (objects))
    {
        describe (manager->GetJack (id1), end1);
        describe (manager->GetJack (id2), end2);
    }
}

// Connections and disconnections skip their first perform, which only registers an edit already
// made. A colour change has yet to be applied, so its first perform does the work.
CableUndo::CableUndo (ZephrinObjects* context, TCableUndoType type, Cable& cable, juce::Colour newColour)
    : objects (context), kind (type), colourBefore (cable.GetColor()), colourAfter (newColour),
      skipFirstPerform (type != colourChange)
{
    describe (cable.getJack1 (false), end1);
    describe (cable.getJack2 (false), end2);
}

ZephrinJack* CableUndo::findJack (const End& end)
{
    auto* manager = cableMgrOf (objects);
    juce::String problem;

    // A re-created module has only its first sub-jacks: grow it to the recorded index.
    return manager != nullptr ? manager->FindSubJack (end.moduleUuid, end.multiJackName, end.index, end.index, problem)
                              : nullptr;
}

bool CableUndo::connect (juce::Colour colour)
{
    auto* manager = cableMgrOf (objects);
    auto* jack1 = findJack (end1);
    auto* jack2 = findJack (end2);

    if (manager == nullptr || jack1 == nullptr || jack2 == nullptr)
        return false;

    // The ids are read from the jacks just found, since the ids of the original jacks may no
    // longer exist after a module was re-created.
    auto* cable = manager->AddAndConnectCable (jack1->zephrinID, jack2->zephrinID, false, nullptr);

    if (cable == nullptr)
        return false;

    cable->SetColor (colour);
    return true;
}

bool CableUndo::disconnect()
{
    auto* manager = cableMgrOf (objects);

    if (manager == nullptr)
        return false;

    // Either end is enough to identify the cable, so the second is tried when the first jack is
    // missing or has no cable (id 0).
    for (auto* end : { &end1, &end2 })
        if (auto* jack = findJack (*end); jack != nullptr && jack->cableId != 0)
            return manager->DeleteCable (jack->cableId, false);

    return false;
}

bool CableUndo::recolour (juce::Colour colour)
{
    auto* manager = cableMgrOf (objects);

    // The colour is set once, through the first end that leads to a cable.
    for (auto* end : { &end1, &end2 })
        if (auto* jack = findJack (*end); manager != nullptr && jack != nullptr)
            if (auto* cable = manager->GetCable (jack->cableId))
            {
                cable->SetColor (colour);
                return true;
            }

    return false;
}

bool CableUndo::perform()
{
    // Cleared at once, so that a later redo really repeats the edit.
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }

    switch (kind)
    {
        case connection:
            // colourBefore holds the cable's own colour for this kind, so a redo brings it back as
            // it was.
            return connect (colourBefore);

        case disconnection:
            return disconnect();

        case colourChange:
            return recolour (colourAfter);
    }

    return false;
}

bool CableUndo::undo()
{
    switch (kind)
    {
        case connection:
            return disconnect();

        case disconnection:
            return connect (colourBefore);

        case colourChange:
            return recolour (colourBefore);
    }

    return false;
}

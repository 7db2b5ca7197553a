/*
 * Replays or reverses one bus change through BusManager, passing undoable as false so that a
 * replay records no further step. Adding and removing mirror each other, and an edit runs moveBus
 * with the two snapshots swapped for undo.
 */
#include "routing/BusManagerUndo.h"

#include "widgets/ZephrinMultiJack.h"

BusManagerUndo::BusManagerUndo (BusManager& managerToUse, UndoType type, const BusManager::_TBusInfo& before,
                                const BusManager::_TBusInfo& after)
    : manager (managerToUse), undoType (type), oldInfo (before), newInfo (after)
{
}

void BusManagerUndo::moveBus (const BusManager::_TBusInfo& from, const BusManager::_TBusInfo& to)
{
    const auto moved = from.channel != to.channel;
    // Listed before the edit: multi-jacks already on the target channel are taken off, then
    // reassigned once the bus is there. One deleted meanwhile reads null and is skipped.
    auto waiting = manager.GetJacksOfType (to.busType, to.channel);

    if (moved)
        for (auto& ref : waiting)
            if (auto* jack = ref.get())
                jack->SetBusAssignment (0, false);

    // EditBus takes a non-const reference, so it gets a copy and the snapshot stays intact.
    auto info = to;
    manager.EditBus (from.busType, from.channel, info, false);

    if (moved)
        for (auto& ref : waiting)
            if (auto* jack = ref.get())
                jack->SetBusAssignment (to.channel, false);
}

bool BusManagerUndo::perform()
{
    if (skipFirstPerform)
    {
        // UndoManager performs a step on taking it in, when the change is already made; later
        // calls are redos.
        skipFirstPerform = false;
        return true;
    }

    switch (undoType)
    {
        case UndoAddBus:
        {
            auto info = oldInfo;
            manager.EditBus (oldInfo.busType, newInfo.channel, info, false);
            break;
        }
        case UndoRemoveBus:
            manager.RemoveBus (oldInfo.busType, oldInfo.channel, false, true);
            break;
        case UndoEditBus:
            moveBus (oldInfo, newInfo);
            break;
    }

    return true;
}

bool BusManagerUndo::undo()
{
    switch (undoType)
    {
        case UndoAddBus:
            manager.RemoveBus (oldInfo.busType, oldInfo.channel, false, true);
            break;
        case UndoRemoveBus:
        {
            auto info = oldInfo;
            manager.EditBus (oldInfo.busType, oldInfo.channel, info, false);
            break;
        }
        case UndoEditBus:
            moveBus (newInfo, oldInfo);
            break;
    }

    return true;
}

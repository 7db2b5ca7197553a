/*
 * Replays or reverses one add, remove or update of a controller mapping through the manager's own
 * methods. Undo swaps the roles: an addition is removed, a removal is added back and an update
 * runs from after to record. Both directions finish by asking the manager for an asynchronous
 * update, and return false when no manager is found.
 */
#include "performance/ControllerMappingUndo.h"

#include "performance/ControlMappingManager.h"
#include "performance/MappingHost.h"

ControllerMappingUndo::ControllerMappingUndo (ZephrinObjects* objects, const ZephrinMapping::MapData& data, int kind)
    : zephrinObjects (objects), record (std::make_unique<ZephrinMapping::MapData> (data)), type (kind)
{
}

ControllerMappingUndo::ControllerMappingUndo (ZephrinObjects* objects, const ZephrinMapping::MapData& before, const ZephrinMapping::MapData& afterChange)
    : zephrinObjects (objects),
      record (std::make_unique<ZephrinMapping::MapData> (before)),
      after (std::make_unique<ZephrinMapping::MapData> (afterChange)),
      type (update)
{
}

ControllerMappingUndo::~ControllerMappingUndo() = default;

ControlMappingManager* ControllerMappingUndo::manager() const
{
    return zephrinObjects != nullptr && MappingHost::managerOf != nullptr ? MappingHost::managerOf (*zephrinObjects) : nullptr;
}

bool ControllerMappingUndo::perform()
{
    // UndoManager calls perform as soon as the action is handed to it. The flag is never set
    // again, so the later calls, which are redos, do the work.
    if (firstPerform)
    {
        firstPerform = false;
        return true;
    }

    auto* mappings = manager();

    if (mappings == nullptr)
        return false;

    if (type == update && after != nullptr)
        mappings->UpdateMapping (*record, *after);
    else if (type == remove)
        mappings->RemoveMapping (*record);
    else if (type == add)
        mappings->AddMapping (*record);

    mappings->triggerAsyncUpdate();
    return true;
}

bool ControllerMappingUndo::undo()
{
    auto* mappings = manager();

    if (mappings == nullptr)
        return false;

    if (type == update && after != nullptr)
        mappings->UpdateMapping (*after, *record);
    else if (type == remove)
        mappings->AddMapping (*record);
    else if (type == add)
        mappings->RemoveMapping (*record);

    mappings->triggerAsyncUpdate();
    return true;
}

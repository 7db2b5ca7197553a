/*
 * Recovers the rack by run-time cast; a null commonInterface also gives null.
 */
#include "media/PluginRack.h"

#include "ZephrinCommon.h"
#include "core/ZephrinObjects.h"

PluginRack* PluginRack::of (const ZephrinObjects* objects)
{
    return objects != nullptr ? dynamic_cast<PluginRack*> (objects->commonInterface) : nullptr;
}

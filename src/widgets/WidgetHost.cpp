/*
 * Finds an instance's WidgetHost by a run-time cast of its common interface.
 */
#include "widgets/WidgetHost.h"

#include "ZephrinCommon.h"
#include "core/ZephrinObjects.h"

WidgetHost* WidgetHost::of (const ZephrinObjects* objects)
{
    return objects != nullptr ? dynamic_cast<WidgetHost*> (objects->commonInterface) : nullptr;
}

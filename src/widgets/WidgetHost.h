#pragma once

#include <jni.h>

struct ZephrinObjects;
class ModulePanel;
class ThreadSafeZephrinComponentManager;

/** What widgets need of the plug-in instance above them: its update queue and its modules by id.
    The instance's natives object provides it. */
class WidgetHost
{
public:
    virtual ~WidgetHost() = default;

    /** The widget update queue of the instance's rack, or null. Any thread. */
    virtual ThreadSafeZephrinComponentManager* getUpdateQueue() const = 0;

    /** The first registered module of the instance with that id (low 32 bits), or null. Under the
        message-manager lock. */
    virtual ModulePanel* findModule (jlong moduleID) const = 0;

    /** The host of an instance: its natives object when that is one, else null. */
    static WidgetHost* of (const ZephrinObjects* objects);
};

#pragma once

#include "core/JavaEngine.h"
#include "core/ZephrinObjects.h"

#include <dlfcn.h>

/** Enters an instance's context in the entry library's table of live contexts, through which
    natives find their instance, and takes it out again. */
struct EntryLibraryContext
{
    static bool enter (ZephrinObjects& objects)
    {
        using Register = bool (*) (ZephrinObjects*);
        auto registerContext = reinterpret_cast<Register> (dlsym (JavaEngine::commonLibrary.handle, "RegisterZephrinObjects"));
        return registerContext != nullptr && registerContext (&objects);
    }

    static void leave (ZephrinObjects& objects)
    {
        if (JavaEngine::commonLibrary.handle != nullptr)
            if (auto unregister = reinterpret_cast<void (*) (ZephrinObjects*)> (dlsym (JavaEngine::commonLibrary.handle, "UnregisterZephrinObjects")))
                unregister (&objects);
    }
};

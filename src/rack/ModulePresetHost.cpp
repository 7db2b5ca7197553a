/*
 * Keeps one unowned pointer; installing null empties it.
 */
#include "rack/ModulePresetHost.h"

namespace
{
ModulePresetHost* installed = nullptr;
}

ModulePresetHost* ModulePresetHost::get()
{
    return installed;
}

void ModulePresetHost::install (ModulePresetHost* host)
{
    installed = host;
}

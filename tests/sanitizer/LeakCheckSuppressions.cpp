#include <dlfcn.h>

#include <cstring>

// What the leak check of a sanitized test program leaves out: memory that the framework's bundled
// LV2 library loses, not this program (setting the plug-in search path again, as loading a bundle
// from a folder of its own does, drops the copy of the previous path without freeing it), and
// memory that other makers' plug-ins lose, named by their libraries below.
extern "C" __attribute__ ((visibility ("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:lilv_world_set_option\n"
           "leak:/usr/lib/lv2/\n"
           "leak:/usr/lib/vst3/\n";
}

namespace
{
/** The folders where Debian installs other makers' LV2 and VST3 plug-ins. */
bool isOtherMakersPlugin (const char* file)
{
    return file != nullptr && (std::strncmp (file, "/usr/lib/lv2/", 13) == 0 || std::strncmp (file, "/usr/lib/vst3/", 14) == 0);
}
}

// Other makers' plug-in libraries, and the libraries their editors bring, are loaded by this
// program's hosting code and unloaded with the last instance: what they had allocated, and lost,
// would then name no module, and no suppression could tell it from this program's own leaks. In a
// sanitized test program they stay loaded until the process ends, as RTLD_NODELETE keeps a
// library: what they hold in their globals is still reachable, and what they lose is named by them.
extern "C" __attribute__ ((visibility ("default"), used)) void* dlopen (const char* file, int mode)
{
    static const auto next = reinterpret_cast<void* (*) (const char*, int)> (dlsym (RTLD_NEXT, "dlopen"));
    return next (file, isOtherMakersPlugin (file) ? mode | RTLD_NODELETE : mode);
}

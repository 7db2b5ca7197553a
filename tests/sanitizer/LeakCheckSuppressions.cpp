// What the leak check of a sanitized test program leaves out: memory that the framework's bundled
// LV2 library loses, not this program. Setting the plug-in search path again (as loading a bundle
// from a folder of its own does) drops the copy of the previous path without freeing it.
extern "C" __attribute__ ((visibility ("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:lilv_world_set_option\n";
}

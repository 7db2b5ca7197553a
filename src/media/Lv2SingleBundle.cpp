#include "media/Lv2SingleBundle.h"

// The toolkit's own copy of lilv, linked into every program that hosts plug-ins.
extern "C"
{
struct LilvWorldImpl;
struct LilvNodeImpl;

LilvNodeImpl* lilv_new_file_uri (LilvWorldImpl* world, const char* host, const char* path);
void lilv_node_free (LilvNodeImpl* node);
void lilv_world_load_bundle (LilvWorldImpl* world, const LilvNodeImpl* bundleUri);
void __real_lilv_world_load_all (LilvWorldImpl* world);
void __wrap_lilv_world_load_all (LilvWorldImpl* world);
}

namespace
{
/** The bundle folder (with its trailing slash) that this thread's search loads instead. */
thread_local const char* bundleToLoad = nullptr;
}

extern "C" void __wrap_lilv_world_load_all (LilvWorldImpl* world)
{
    if (bundleToLoad == nullptr)
    {
        __real_lilv_world_load_all (world);
        return;
    }

    if (auto* uri = lilv_new_file_uri (world, nullptr, bundleToLoad))
    {
        lilv_world_load_bundle (world, uri);
        lilv_node_free (uri);
    }
}

void Lv2SingleBundle::load (juce::AudioPluginFormat& lv2, const juce::File& bundle)
{
    const auto path = juce::File::addTrailingSeparator (bundle.getFullPathName());
    bundleToLoad = path.toRawUTF8();

    // No folder: should the search not come here, it finds nothing rather than a folder's worth.
    lv2.searchPathsForPlugins (juce::FileSearchPath(), false, false);
    bundleToLoad = nullptr;
}

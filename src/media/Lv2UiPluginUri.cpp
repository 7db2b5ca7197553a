#include "media/Lv2UiPluginUri.h"

#include <array>
#include <cstdint>
#include <dlfcn.h>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#if defined (__SANITIZE_ADDRESS__)
 #include <sanitizer/lsan_interface.h>
#endif

namespace
{
// The LV2 editor interface, laid out as every LV2 host and editor share it.
struct UiDescriptor
{
    const char* uri;
    void* (*instantiate) (const UiDescriptor*, const char* pluginUri, const char* bundlePath, void* write,
                          void* controller, void** widget, const void* const* features);
    void (*cleanup) (void*);
    void (*portEvent) (void*, std::uint32_t, std::uint32_t, std::uint32_t, const void*);
    const void* (*extensionData) (const char*);
};

using DescriptorFunction = const UiDescriptor* (*) (std::uint32_t);

/** A library's descriptor as we give it out: its own with our start, and the one it copies. */
struct Replaced
{
    UiDescriptor copy;
    const UiDescriptor* original;
};

constexpr size_t maxLibraries = 64;

std::mutex lock;
std::array<DescriptorFunction, maxLibraries> originals {};
// Kept to the process's very end: the toolkit calls an editor's functions through these copies
// until it unloads the editor's library, which may come after our statics go.
auto& replaced = []() -> std::map<const UiDescriptor*, std::unique_ptr<Replaced>>&
{
    auto* kept = new std::map<const UiDescriptor*, std::unique_ptr<Replaced>>();
   #if defined (__SANITIZE_ADDRESS__)
    // Left on purpose: a sanitized run must not report it once a host unloads this library.
    __lsan_ignore_object (kept);
   #endif
    return *kept;
}();
juce::String pluginBeingShown;
std::map<juce::String, juce::String> lastShown;  // by the URI without its fragment

void* instantiateWithWholeUri (const UiDescriptor* descriptor, const char* pluginUri, const char* bundlePath, void* write,
                               void* controller, void** widget, const void* const* features)
{
    // The copy is the first member of its record.
    const auto* original = reinterpret_cast<const Replaced*> (descriptor)->original;
    const auto uri = Lv2UiPluginUri::wholeUri (pluginUri);
    return original->instantiate (original, uri.toRawUTF8(), bundlePath, write, controller, widget, features);
}

const UiDescriptor* replacedDescriptor (size_t slot, std::uint32_t index)
{
    const auto* original = originals[slot] != nullptr ? originals[slot] (index) : nullptr;

    if (original == nullptr || original->instantiate == nullptr)
        return original;

    const std::lock_guard<std::mutex> held (lock);
    auto& entry = replaced[original];

    if (entry == nullptr)
    {
        entry = std::make_unique<Replaced>();
        entry->copy = *original;
        entry->copy.instantiate = instantiateWithWholeUri;
        entry->original = original;
    }

    return &entry->copy;
}

template <size_t... slots>
std::array<DescriptorFunction, sizeof... (slots)> makeSlotFunctions (std::index_sequence<slots...>)
{
    return { { [] (std::uint32_t index) { return replacedDescriptor (slots, index); }... } };
}

const auto slotFunctions = makeSlotFunctions (std::make_index_sequence<maxLibraries>());
}

Lv2UiPluginUri::ScopedPlugin::ScopedPlugin (const juce::String& uri)
{
    const std::lock_guard<std::mutex> held (lock);
    previous = std::exchange (pluginBeingShown, uri);

    if (uri.containsChar ('#'))
        lastShown[uri.upToFirstOccurrenceOf ("#", false, false)] = uri;
}

Lv2UiPluginUri::ScopedPlugin::~ScopedPlugin()
{
    const std::lock_guard<std::mutex> held (lock);
    pluginBeingShown = previous;
}

void* Lv2UiPluginUri::descriptorFunctionFor (void* original)
{
    const std::lock_guard<std::mutex> held (lock);

    for (size_t slot = 0; slot < maxLibraries; ++slot)
    {
        if (originals[slot] == reinterpret_cast<DescriptorFunction> (original))
            return reinterpret_cast<void*> (slotFunctions[slot]);

        if (originals[slot] == nullptr)
        {
            originals[slot] = reinterpret_cast<DescriptorFunction> (original);
            return reinterpret_cast<void*> (slotFunctions[slot]);
        }
    }

    return original;
}

juce::String Lv2UiPluginUri::wholeUri (const char* handed)
{
    const juce::String uri (juce::CharPointer_UTF8 (handed != nullptr ? handed : ""));
    const std::lock_guard<std::mutex> held (lock);

    if (pluginBeingShown.startsWith (uri + "#"))
        return pluginBeingShown;

    // The toolkit may make the editor's view again later (when the sample rate changes).
    const auto last = lastShown.find (uri);
    return last != lastShown.end() ? last->second : uri;
}

// Every program built on the library routes dlsym through here (a linker option): the toolkit
// looks editor libraries' descriptor functions up by name.
extern "C" void* __real_dlsym (void* handle, const char* name);

extern "C" void* __wrap_dlsym (void* handle, const char* name)
{
    auto* found = __real_dlsym (handle, name);

    if (found != nullptr && name != nullptr && std::strcmp (name, "lv2ui_descriptor") == 0)
    {
        // Editor libraries stay loaded once loaded: the drawing libraries they bring register
        // their types with a library that stays, naming them by strings of their own, and loaded
        // again they would find those strings gone (the second x42 editor of a session crashed).
        Dl_info library {};

        if (dladdr (found, &library) != 0 && library.dli_fname != nullptr)
            dlopen (library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);

        return Lv2UiPluginUri::descriptorFunctionFor (found);
    }

    return found;
}

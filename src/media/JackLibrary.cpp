/*
 * Opens the JACK client library at run time and looks up its functions by name, so the program
 * starts on machines without it. The first call of get() does the loading, and later calls return
 * the same result, failure included, until the process ends.
 */
#include "media/JackLibrary.h"

#include <dlfcn.h>

namespace
{
// Function is deduced from the member passed in, so the cast takes that member's declared type.
// Nothing checks the name against it: a wrong pairing compiles and goes wrong only when called.
template <typename Function>
bool resolve (void* handle, const char* name, Function& function)
{
    function = reinterpret_cast<Function> (dlsym (handle, name));
    return function != nullptr;
}
}

const JackLibrary* JackLibrary::get()
{
    // Loaded once and never closed: its threads may outlive any one device.
    static const JackLibrary* const loaded = []() -> const JackLibrary*
    {
        static JackLibrary library;
        // All or nothing: one missing function gives nullptr, so holders of a JackLibrary need not
        // test its pointers one by one.
        return library.load() ? &library : nullptr;
    }();

    return loaded;
}

bool JackLibrary::load()
{
    // The versioned name is tried first, since the plain one is often installed only with
    // development files.
    void* handle = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);

    if (handle == nullptr)
        handle = dlopen ("libjack.so", RTLD_LAZY | RTLD_LOCAL);

    if (handle == nullptr)
        return false;

    return resolve (handle, "jack_client_open", client_open)
        && resolve (handle, "jack_client_close", client_close)
        && resolve (handle, "jack_activate", activate)
        && resolve (handle, "jack_deactivate", deactivate)
        && resolve (handle, "jack_get_ports", get_ports)
        && resolve (handle, "jack_free", free)
        && resolve (handle, "jack_port_register", port_register)
        && resolve (handle, "jack_port_get_buffer", port_get_buffer)
        && resolve (handle, "jack_port_name", port_name)
        && resolve (handle, "jack_connect", connect)
        && resolve (handle, "jack_get_sample_rate", get_sample_rate)
        && resolve (handle, "jack_get_buffer_size", get_buffer_size)
        && resolve (handle, "jack_set_process_callback", set_process_callback)
        && resolve (handle, "jack_set_xrun_callback", set_xrun_callback)
        && resolve (handle, "jack_on_info_shutdown", on_info_shutdown)
        && resolve (handle, "jack_port_get_latency_range", port_get_latency_range)
        && resolve (handle, "jack_set_error_function", set_error_function)
        && resolve (handle, "jack_midi_get_event_count", midi_get_event_count)
        && resolve (handle, "jack_midi_event_get", midi_event_get)
        && resolve (handle, "jack_midi_clear_buffer", midi_clear_buffer)
        && resolve (handle, "jack_midi_event_write", midi_event_write);
}

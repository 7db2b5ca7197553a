#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

/** The JACK client library, opened at run time as JUCE opens it: the plug-ins and programs load
    on machines without JACK, where the JACK device type lists nothing. */
class JackLibrary
{
public:
    /** The loaded library, or nullptr when it or one of its functions is missing. */
    static const JackLibrary* get();

    decltype (&::jack_client_open) client_open = nullptr;
    decltype (&::jack_client_close) client_close = nullptr;
    decltype (&::jack_activate) activate = nullptr;
    decltype (&::jack_deactivate) deactivate = nullptr;
    decltype (&::jack_get_ports) get_ports = nullptr;
    decltype (&::jack_free) free = nullptr;
    decltype (&::jack_port_register) port_register = nullptr;
    decltype (&::jack_port_get_buffer) port_get_buffer = nullptr;
    decltype (&::jack_port_name) port_name = nullptr;
    decltype (&::jack_connect) connect = nullptr;
    decltype (&::jack_get_sample_rate) get_sample_rate = nullptr;
    decltype (&::jack_get_buffer_size) get_buffer_size = nullptr;
    decltype (&::jack_set_process_callback) set_process_callback = nullptr;
    decltype (&::jack_set_xrun_callback) set_xrun_callback = nullptr;
    decltype (&::jack_on_info_shutdown) on_info_shutdown = nullptr;
    decltype (&::jack_port_get_latency_range) port_get_latency_range = nullptr;
    decltype (&::jack_set_error_function) set_error_function = nullptr;
    decltype (&::jack_midi_get_event_count) midi_get_event_count = nullptr;
    decltype (&::jack_midi_event_get) midi_event_get = nullptr;
    decltype (&::jack_midi_clear_buffer) midi_clear_buffer = nullptr;
    decltype (&::jack_midi_event_write) midi_event_write = nullptr;

private:
    JackLibrary() = default;
    bool load();
};

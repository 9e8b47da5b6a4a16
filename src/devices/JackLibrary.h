#pragma once

#include <jack/jack.h>

namespace deduvave
{

/** The JACK library's functions the JACK device type uses, looked up at run time so that the
    program runs on machines without the library (the type then lists no device).
    Which thread may call what: see JackCallThread. */
struct JackLibrary
{
    /** The library, loaded on first use; null when it is not installed or lacks a function. */
    static const JackLibrary* get();

    jack_client_t* (*client_open) (const char*, jack_options_t, jack_status_t*, ...) = nullptr;
    int (*client_close) (jack_client_t*) = nullptr;
    int (*activate) (jack_client_t*) = nullptr;
    int (*deactivate) (jack_client_t*) = nullptr;
    jack_nframes_t (*get_buffer_size) (jack_client_t*) = nullptr;
    jack_nframes_t (*get_sample_rate) (jack_client_t*) = nullptr;
    void (*on_shutdown) (jack_client_t*, JackShutdownCallback, void*) = nullptr;
    int (*set_process_callback) (jack_client_t*, JackProcessCallback, void*) = nullptr;
    int (*set_port_connect_callback) (jack_client_t*, JackPortConnectCallback, void*) = nullptr;
    int (*set_xrun_callback) (jack_client_t*, JackXRunCallback, void*) = nullptr;
    jack_port_t* (*port_register) (jack_client_t*, const char*, const char*, unsigned long, unsigned long) = nullptr;
    void* (*port_get_buffer) (jack_port_t*, jack_nframes_t) = nullptr;
    const char* (*port_name) (const jack_port_t*) = nullptr;
    int (*port_connected) (const jack_port_t*) = nullptr;
    void (*port_get_latency_range) (jack_port_t*, jack_latency_callback_mode_t, jack_latency_range_t*) = nullptr;
    const char** (*get_ports) (jack_client_t*, const char*, const char*, unsigned long) = nullptr;
    int (*connect) (jack_client_t*, const char*, const char*) = nullptr;
    void (*free) (void*) = nullptr;
};

} // namespace deduvave

/*
 * Loads the JACK library at run time and fills a table of function pointers, so the program can
 * start on a system without JACK. The first get() does the loading, and later calls return the
 * same result. That result is either a complete table or null, which callers have to check before
 * using it.
 */
#include "devices/JackLibrary.h"

#include <dlfcn.h>

namespace deduvave
{

namespace
{
    // The type comes from the table's field, and the cast cannot verify it: a name paired with the
    // wrong field would still compile.
    template <typename Function>
    bool lookUp (void* library, const char* name, Function& function)
    {
        function = reinterpret_cast<Function> (dlsym (library, name));
        return function != nullptr;
    }

    JackLibrary* load()
    {
        // The versioned name is tried first, as the plain one often exists only where development
        // files are installed.
        auto* library = dlopen ("libjack.so.0", RTLD_LAZY);
        if (library == nullptr)
            library = dlopen ("libjack.so", RTLD_LAZY);
        if (library == nullptr)
            return nullptr;

        // Kept for the program's life, like the library itself.
        static JackLibrary jack;
        // Stops at the first missing function; a partly filled table is never handed out.
        const auto complete = lookUp (library, "jack_client_open", jack.client_open)
                           && lookUp (library, "jack_client_close", jack.client_close)
                           && lookUp (library, "jack_activate", jack.activate)
                           && lookUp (library, "jack_deactivate", jack.deactivate)
                           && lookUp (library, "jack_get_buffer_size", jack.get_buffer_size)
                           && lookUp (library, "jack_get_sample_rate", jack.get_sample_rate)
                           && lookUp (library, "jack_on_shutdown", jack.on_shutdown)
                           && lookUp (library, "jack_set_process_callback", jack.set_process_callback)
                           && lookUp (library, "jack_set_port_connect_callback", jack.set_port_connect_callback)
                           && lookUp (library, "jack_set_xrun_callback", jack.set_xrun_callback)
                           && lookUp (library, "jack_port_register", jack.port_register)
                           && lookUp (library, "jack_port_get_buffer", jack.port_get_buffer)
                           && lookUp (library, "jack_port_name", jack.port_name)
                           && lookUp (library, "jack_port_connected", jack.port_connected)
                           && lookUp (library, "jack_port_get_latency_range", jack.port_get_latency_range)
                           && lookUp (library, "jack_get_ports", jack.get_ports)
                           && lookUp (library, "jack_connect", jack.connect)
                           && lookUp (library, "jack_free", jack.free);
        return complete ? &jack : nullptr;
    }
}

const JackLibrary* JackLibrary::get()
{
    // Initialised once even when threads race here. A failure is kept too, so JACK installed later
    // is found only after a restart.
    static const JackLibrary* const library = load();
    return library;
}

} // namespace deduvave

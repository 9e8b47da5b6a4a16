#include "devices/QuietJackMessages.h"

#include <dlfcn.h>

namespace deduvave
{

namespace
{
    void dropMessage (const char*) {}
}

QuietJackMessages::QuietJackMessages()
{
    // The same library JUCE opens for its JACK device type: one instance, one set of callbacks.
    library = dlopen ("libjack.so.0", RTLD_LAZY);
    if (library == nullptr)
        library = dlopen ("libjack.so", RTLD_LAZY);
    if (library == nullptr)
        return;

    errorCallback = reinterpret_cast<Callback*> (dlsym (library, "jack_error_callback"));
    infoCallback = reinterpret_cast<Callback*> (dlsym (library, "jack_info_callback"));

    if (errorCallback != nullptr)
    {
        previousError = *errorCallback;
        *errorCallback = dropMessage;
    }

    if (infoCallback != nullptr)
    {
        previousInfo = *infoCallback;
        *infoCallback = dropMessage;
    }
}

QuietJackMessages::~QuietJackMessages()
{
    // A callback set meanwhile (JUCE sets its own when a JACK device opens) stays.
    if (errorCallback != nullptr && *errorCallback == dropMessage)
        *errorCallback = previousError;

    if (infoCallback != nullptr && *infoCallback == dropMessage)
        *infoCallback = previousInfo;

    if (library != nullptr)
        dlclose (library);
}

} // namespace deduvave

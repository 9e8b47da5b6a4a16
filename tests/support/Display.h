#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace deduvave::test
{

/** True when windows can go on a desktop. On Linux it also quietens X errors: JUCE installs
    its own X error handler only in a standalone application, and a bare X server (Xvfb, no
    window manager) rejects some window-manager properties, which Xlib's default handler
    turns into an exit of the whole test run. */
inline bool hasDisplay()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return false;

   #if JUCE_LINUX
    if (void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });

        dlclose (x11);
    }
   #endif

    return true;
}

} // namespace deduvave::test

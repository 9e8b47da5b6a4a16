#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace deduvave::test
{

/** True where the run says a display is there to be had (scripts/test makes one): a test that
    finds none there has failed, not skipped, or a broken display server would turn every
    window test green. */
inline bool displayIsRequired()
{
    const char* required = std::getenv ("DEDUVAVE_REQUIRE_DISPLAY");
    return required != nullptr && std::strcmp (required, "1") == 0;
}

/** True when windows can go on a desktop; where a display is required, its absence is also
    a failure of the calling test (which then skips the rest). On Linux it also quietens X
    errors: JUCE installs its own X error handler only in a standalone application, and a bare
    X server (Xvfb, no window manager) rejects some window-manager properties, which Xlib's
    default handler turns into an exit of the whole test run. */
inline bool hasDisplay()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        if (displayIsRequired())
            ADD_FAILURE() << "no display, though DEDUVAVE_REQUIRE_DISPLAY=1 says the run has one";

        return false;
    }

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

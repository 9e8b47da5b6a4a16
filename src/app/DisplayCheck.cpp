#include "app/DisplayCheck.h"

#include <X11/Xlib.h>
#include <cstdlib>

namespace deduvave
{

namespace
{
    /** Opens the display DISPLAY names, hands it to the check and closes it again. An unset
        DISPLAY counts as none, even where a server happens to listen on :0. */
    template <typename Check>
    bool withDisplay (Check&& check)
    {
        const char* name = std::getenv ("DISPLAY");

        if (name == nullptr || *name == 0)
            return false;

        auto* display = XOpenDisplay (name);

        if (display == nullptr)
            return false;

        const bool result = check (display);
        XCloseDisplay (display);
        return result;
    }
}

bool DisplayCheck::isAvailable()
{
    return withDisplay ([] (Display*) { return true; });
}

bool DisplayCheck::hasSystemTray()
{
    return withDisplay ([] (Display* display)
    {
        const auto selection = "_NET_SYSTEM_TRAY_S" + juce::String (DefaultScreen (display));
        const auto atom = XInternAtom (display, selection.toRawUTF8(), True);
        return atom != None && XGetSelectionOwner (display, atom) != None;
    });
}

juce::String DisplayCheck::missingDisplayMessage()
{
    return "Deduvave Veduroz needs a display (DISPLAY is not set or cannot be opened); "
           "to run it without one: xvfb-run -a scripts/run [project.ndg] [--quit-after-ms=N]";
}

} // namespace deduvave

#include "app/DisplayCheck.h"

#include <X11/Xlib.h>
#include <cstdlib>

namespace deduvave
{

bool DisplayCheck::isAvailable()
{
    // An unset DISPLAY counts as none, even where a server happens to listen on :0.
    const char* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == 0)
        return false;

    auto* display = XOpenDisplay (name);

    if (display == nullptr)
        return false;

    XCloseDisplay (display);
    return true;
}

bool DisplayCheck::hasSystemTray()
{
    const char* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == 0)
        return false;

    auto* display = XOpenDisplay (name);

    if (display == nullptr)
        return false;

    const auto selection = "_NET_SYSTEM_TRAY_S" + juce::String (DefaultScreen (display));
    const auto atom = XInternAtom (display, selection.toRawUTF8(), True);
    const bool found = atom != None && XGetSelectionOwner (display, atom) != None;
    XCloseDisplay (display);
    return found;
}

juce::String DisplayCheck::missingDisplayMessage()
{
    return "Deduvave Veduroz needs a display (DISPLAY is not set or cannot be opened); "
           "to run it without one: xvfb-run -a scripts/run [project.ndg] [--quit-after-ms=N]";
}

} // namespace deduvave

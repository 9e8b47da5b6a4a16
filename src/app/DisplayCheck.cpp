#include "app/DisplayCheck.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <utility>

namespace deduvave
{

namespace
{
    /** The display DISPLAY names, or null. An unset DISPLAY counts as none, even where a
        server happens to listen on :0. */
    Display* openNamedDisplay()
    {
        const char* name = std::getenv ("DISPLAY");
        return name != nullptr && *name != 0 ? XOpenDisplay (name) : nullptr;
    }

    /** Opens the display, hands it to the check and closes it again. */
    template <typename Check>
    bool withDisplay (Check&& check)
    {
        auto* display = openNamedDisplay();

        if (display == nullptr)
            return false;

        const bool result = check (display);
        XCloseDisplay (display);
        return result;
    }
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

bool DisplayCheck::prepareTrayIconWindow (void* nativeWindow, int minimumSize)
{
    if (nativeWindow == nullptr)
        return false;

    return withDisplay ([nativeWindow, minimumSize] (Display* display)
    {
        const auto window = (Window) (juce::pointer_sized_uint) nativeWindow;

        // XEmbed: protocol version 0, mapped. A tray host that finds no such property may
        // leave the icon unmapped, or give it no width.
        const auto info = XInternAtom (display, "_XEMBED_INFO", False);
        const long values[] { 0, 1 };
        XChangeProperty (display, window, info, info, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (values), 2);

        if (auto* hints = XAllocSizeHints())
        {
            hints->flags = PMinSize | PBaseSize;
            hints->min_width = hints->min_height = minimumSize;
            hints->base_width = hints->base_height = minimumSize;
            XSetWMNormalHints (display, window, hints);
            XFree (hints);
        }

        XSync (display, False);
        return true;
    });
}

DisplayCheck::HeldConnection::HeldConnection() : display (openNamedDisplay()) {}

DisplayCheck::HeldConnection::~HeldConnection()
{
    close();
}

void DisplayCheck::HeldConnection::close()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (std::exchange (display, nullptr)));
}

juce::String DisplayCheck::missingDisplayMessage()
{
    return "Deduvave Veduroz needs a display (DISPLAY is not set or cannot be opened); "
           "to run it without one: xvfb-run -a scripts/run [project.ndg] [--quit-after-ms=N]";
}

} // namespace deduvave

#include "support/TinyWindowManager.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <poll.h>

namespace deduvave::test
{

TinyWindowManager::TinyWindowManager (int delay) : delayMs (delay)
{
    thread = std::make_unique<std::thread> ([this] { run(); });
    started.wait (5000);
}

TinyWindowManager::~TinyWindowManager()
{
    stopping = true;
    thread->join();
}

void TinyWindowManager::run()
{
    const char* name = std::getenv ("DISPLAY");
    Display* display = name != nullptr && *name != 0 ? XOpenDisplay (name) : nullptr;
    if (display == nullptr)
    {
        started.signal();
        return;
    }

    // Only one client may take the root window's redirection: refused, another manager runs.
    static std::atomic<bool> refused;
    refused = false;
    auto* previous = XSetErrorHandler ([] (Display*, XErrorEvent* e) { refused = refused || e->error_code == BadAccess; return 0; });
    XSelectInput (display, DefaultRootWindow (display), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync (display, False);
    XSetErrorHandler (previous);
    active = ! refused;
    started.signal();

    // Errors of a window gone before its request was carried out go to whichever handler the
    // program has; this connection's requests on gone windows are harmless.
    pollfd fd { ConnectionNumber (display), POLLIN, 0 };
    while (active && ! stopping)
    {
        if (XPending (display) == 0)
        {
            poll (&fd, 1, 20);
            continue;
        }

        XEvent event;
        XNextEvent (display, &event);
        if (event.type == MapRequest)
        {
            juce::Thread::sleep (delayMs);
            XMapWindow (display, event.xmaprequest.window);
            XSetInputFocus (display, event.xmaprequest.window, RevertToPointerRoot, CurrentTime);
            XFlush (display);
        }
        else if (event.type == ConfigureRequest)
        {
            const auto& r = event.xconfigurerequest;
            juce::Thread::sleep (delayMs);
            XWindowChanges changes { r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail };
            XConfigureWindow (display, r.window, (unsigned) r.value_mask, &changes);
            XFlush (display);
        }
    }

    XCloseDisplay (display);
}

} // namespace deduvave::test

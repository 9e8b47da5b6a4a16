/*
 * Sends pointer, button and key events through XTest and reads window state back from the X
 * server, all over one connection separate from the program's own. Each sending call ends in a
 * sync, so the server has the events on return, but the program reads them only once its message
 * loop is pumped. Requests to the window manager are answered later still, so their effect has to
 * be polled for. Without a usable display, input calls do nothing and queries return false, 0 or
 * an empty rectangle.
 */
#include "support/ServerInput.h"
#include "support/MessagePump.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cstdlib>
#include <string>

// X's name for the key event, which JUCE's class of that name hides here.
#undef KeyPress

namespace deduvave::test
{

namespace
{
    /** The tests' own connection, opened once and kept: opening one per event would cost a
        round trip each and, on a server whose last client leaves, a reset. */
    Display* connection()
    {
        // Initialised on the first call only, so a failed open is remembered too: DISPLAY has to
        // be set before anything here is used.
        static Display* const display = []() -> Display*
        {
            const char* name = std::getenv ("DISPLAY");
            auto* d = name != nullptr && *name != 0 ? XOpenDisplay (name) : nullptr;
            int event = 0, error = 0, major = 0, minor = 0;
            // A display without XTest is treated like no display at all, which lets callers test
            // for null alone.
            if (d != nullptr && ! XTestQueryExtension (d, &event, &error, &major, &minor))
            {
                XCloseDisplay (d);
                d = nullptr;
            }
            return d;
        }();
        return display;
    }

    // XSync waits until the server has processed all requests, where a flush would only send them;
    // False keeps events already queued.
    void sync (Display* display)   { XSync (display, False); }

    ::Window windowOf (juce::Component& window)
    {
        // A component that is not on the desktop has no peer, and 0 then stands for no window.
        auto* peer = window.getPeer();
        return peer != nullptr ? (::Window) peer->getNativeHandle() : 0;
    }
}

bool ServerInput::isAvailable()
{
    return connection() != nullptr;
}

int ServerInput::managerProcessId()
{
    auto* display = connection();
    if (display == nullptr)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int pid = 0;
    // Xlib hands back format 32 data as an array of long, even where long has 64 bits, hence the
    // cast. A missing property still returns Success, so the count and format decide whether there
    // is a value.
    if (XGetWindowProperty (display, DefaultRootWindow (display), XInternAtom (display, "_OPENBOX_PID", False), 0, 1,
                            False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data != nullptr && count == 1 && format == 32)
        pid = (int) *reinterpret_cast<const long*> (data);
    if (data != nullptr)
        XFree (data);
    return pid;
}

bool ServerInput::windowManagerRuns()
{
    auto* display = connection();
    if (display == nullptr)
        return false;
    // Screen 0 gives "WM_S0", the selection a window manager owns for as long as it manages that
    // screen.
    const auto selection = "WM_S" + std::to_string (DefaultScreen (display));
    return XGetSelectionOwner (display, XInternAtom (display, selection.c_str(), False)) != None;
}

juce::Rectangle<int> ServerInput::placeOnScreen (juce::Component& window)
{
    auto* display = connection();
    const auto handle = windowOf (window);
    XWindowAttributes attributes {};
    if (display == nullptr || handle == 0 || ! XGetWindowAttributes (display, handle, &attributes)
        || attributes.map_state != IsViewable)
        return {};

    // Override-redirect windows, such as menus, bypass the manager and never get a frame, so
    // waiting for extents would report them as not shown for ever.
    if (windowManagerRuns() && ! attributes.override_redirect)
    {
        // A window the manager has taken on carries its frame's extents, even an empty frame.
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const auto read = XGetWindowProperty (display, handle, XInternAtom (display, "_NET_FRAME_EXTENTS", False), 0, 4,
                                              False, XA_CARDINAL, &type, &format, &count, &after, &data);
        if (data != nullptr)
            XFree (data);
        // The four values are the left, right, top and bottom extents; four zeros pass, while a
        // property not yet set has count 0.
        if (read != Success || count != 4)
            return {};
    }

    int x = 0, y = 0;
    ::Window child = 0;
    // The attributes give a position relative to the parent, which may be the manager's frame, so
    // the window's own origin is translated to root coordinates instead.
    XTranslateCoordinates (display, handle, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

void ServerInput::moveTo (juce::Point<int> screen)
{
    if (auto* display = connection())
    {
        // Screen number -1 means the screen the pointer is already on.
        XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
        sync (display);
    }
}

void ServerInput::click (juce::Point<int> screen, int button, int heldMs)
{
    // Messages are pumped both before the button goes down and while it is held, so other
    // callbacks of the program may run inside this call and even delete components.
    press (screen, button);
    pumpMessages (heldMs);   // the program runs while the hand holds the button
    release (button);
}

void ServerInput::press (juce::Point<int> screen, int button)
{
    auto* display = connection();
    if (display == nullptr)
        return;

    moveTo (screen);
    pumpMessages (100);   // a hand comes to rest before it clicks
    XTestFakeButtonEvent (display, (unsigned) button, True, CurrentTime);
    sync (display);
}

void ServerInput::release (int button)
{
    if (auto* display = connection())
    {
        XTestFakeButtonEvent (display, (unsigned) button, False, CurrentTime);
        sync (display);
    }
}

void ServerInput::key (const juce::KeyPress& keyPress)
{
    auto* display = connection();
    if (display == nullptr)
        return;

    KeySym symbol = NoSymbol;
    const auto code = keyPress.getKeyCode();
    // Both letter cases map to the same key, so 'A' and 'a' each give XK_a; a capital needs shift
    // among the modifiers. Any other key stops at the assertion, and where assertions are off
    // nothing is sent.
    if (code == juce::KeyPress::escapeKey)       symbol = XK_Escape;
    else if (code == juce::KeyPress::returnKey)  symbol = XK_Return;
    else if (code == juce::KeyPress::tabKey)     symbol = XK_Tab;
    else if (code >= 'A' && code <= 'Z')         symbol = (KeySym) (XK_a + (code - 'A'));
    else if (code >= 'a' && code <= 'z')         symbol = (KeySym) (XK_a + (code - 'a'));
    else if (code >= '0' && code <= '9')         symbol = (KeySym) (XK_0 + (code - '0'));
    jassert (symbol != NoSymbol);   // a key the tests have not needed yet
    if (symbol == NoSymbol)
        return;

    const auto mods = keyPress.getModifiers();
    juce::Array<KeyCode> held;
    if (mods.isShiftDown())    held.add (XKeysymToKeycode (display, XK_Shift_L));
    if (mods.isCtrlDown())     held.add (XKeysymToKeycode (display, XK_Control_L));
    if (mods.isAltDown())      held.add (XKeysymToKeycode (display, XK_Alt_L));

    // Modifiers go down before the key and come up after it in reverse order: ctrl+shift+A sends
    // shift, ctrl, A down, A up, ctrl, shift. One left down would affect all later input on the
    // server.
    for (auto k : held)
        XTestFakeKeyEvent (display, k, True, CurrentTime);
    const auto keyCode = XKeysymToKeycode (display, symbol);
    XTestFakeKeyEvent (display, keyCode, True, CurrentTime);
    XTestFakeKeyEvent (display, keyCode, False, CurrentTime);
    for (int i = held.size(); --i >= 0;)
        XTestFakeKeyEvent (display, held[i], False, CurrentTime);
    sync (display);
}

void ServerInput::askManagerToMaximise (juce::Component& window, bool maximise)
{
    auto* display = connection();
    const auto handle = windowOf (window);
    if (display == nullptr || handle == 0)
        return;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = handle;
    event.xclient.message_type = XInternAtom (display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = maximise ? 1 : 0;   // add or remove
    event.xclient.data.l[1] = (long) XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    event.xclient.data.l[2] = (long) XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    event.xclient.data.l[3] = 2;                  // from a user's pager or title bar
    // The request goes to the root window with the substructure masks because that is where a
    // window manager listens; setting the property directly would not make it act.
    XSendEvent (display, DefaultRootWindow (display), False,
                SubstructureRedirectMask | SubstructureNotifyMask, &event);
    sync (display);
}

bool ServerInput::managerShowsMaximised (juce::Component& window)
{
    auto* display = connection();
    const auto handle = windowOf (window);
    if (display == nullptr || handle == 0)
        return false;

    const auto vertical = XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const auto horizontal = XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool vert = false, horz = false;
    // Reads up to 64 states; as with other format 32 data, each arrives in a long, which is the
    // width of Atom.
    if (XGetWindowProperty (display, handle, XInternAtom (display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                            &type, &format, &count, &after, &data) == Success && data != nullptr)
    {
        const auto* atoms = reinterpret_cast<const Atom*> (data);
        for (unsigned long i = 0; i < count; ++i)
        {
            vert = vert || atoms[i] == vertical;
            horz = horz || atoms[i] == horizontal;
        }
        XFree (data);
    }
    // A window maximised in one direction only does not count.
    return vert && horz;
}

} // namespace deduvave::test

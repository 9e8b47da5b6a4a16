// The library's own X layer, which it opens to code that hosts windows of others.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "look/WindowManagerState.h"

namespace deduvave
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
    using juce::XWindowSystemUtilities::GetXProperty;

    ::Display* display()
    {
        // Null when there is no X display. The other helpers pass it straight to Xlib, so each
        // public method tests it, directly or through showsStates and askForStates, before
        // anything else.
        return juce::XWindowSystem::getInstance()->getDisplay();
    }

    Atom atom (const char* name)
    {
        // False has the server create a name it does not know yet, so an atom comes back even if
        // no manager ever used it; it then just matches nothing in the lists read.
        return juce::X11Symbols::getInstance()->xInternAtom (display(), name, False);
    }

    ::Window rootWindow()
    {
        auto& x = *juce::X11Symbols::getInstance();
        return x.xRootWindow (display(), x.xDefaultScreen (display()));
    }

    ::Window windowOf (juce::ComponentPeer& peer)
    {
        return (::Window) peer.getNativeHandle();
    }

    /** The atoms a list property holds (_NET_SUPPORTED, _NET_WM_STATE). */
    juce::Array<Atom> atomsOf (::Window window, Atom property)
    {
        juce::Array<Atom> atoms;
        // Declared before the property, so the lock is still held when the property's destructor
        // frees its data.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Offset and length count 32-bit units: this reads up to 1024 atoms from the start.
        GetXProperty prop (display(), window, property, 0, 1024, false, XA_ATOM);
        // A property that is not set, or has another type, fails here and gives an empty list,
        // which callers read as "no such state".
        if (prop.success && prop.actualFormat == 32 && prop.actualType == XA_ATOM)
        {
            // 32-bit items come as longs.
            const auto* items = reinterpret_cast<const long*> (prop.data);
            for (unsigned long i = 0; i < prop.numItems; ++i)
                atoms.add ((Atom) items[i]);
        }
        return atoms;
    }

    ::Window managerCheckWindow()
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        GetXProperty prop (display(), rootWindow(), atom ("_NET_SUPPORTING_WM_CHECK"), 0, 1, false, XA_WINDOW);
        // No such property means no manager has announced itself, and the 0 returned says so.
        if (prop.success && prop.actualFormat == 32 && prop.numItems == 1)
            return (::Window) *reinterpret_cast<const long*> (prop.data);
        return 0;
    }

    /** Whether the window's _NET_WM_STATE holds every one of the states. */
    bool showsStates (juce::ComponentPeer& peer, std::initializer_list<const char*> names)
    {
        if (display() == nullptr)
            return false;

        // Read once, so all the names are checked against the same moment. A window maximised only
        // in height holds the VERT atom but not the HORZ one, and gives false.
        const auto state = atomsOf (windowOf (peer), atom ("_NET_WM_STATE"));
        for (const auto* name : names)
            if (! state.contains (atom (name)))
                return false;
        return true;
    }

    /** Asks the manager to add or remove one or two states of a window it manages. */
    void askForStates (juce::ComponentPeer& peer, bool add, const char* first, const char* second = nullptr)
    {
        if (display() == nullptr)
            return;

        // Zeroed first, so the fields not set below go out as 0.
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = windowOf (peer);
        event.xclient.message_type = atom ("_NET_WM_STATE");
        event.xclient.format = 32;
        event.xclient.data.l[0] = add ? 1 : 0;        // add or remove
        event.xclient.data.l[1] = (long) atom (first);
        // Both states travel in one message, so the manager can change them in one step; 0 means
        // there is no second one.
        event.xclient.data.l[2] = second != nullptr ? (long) atom (second) : 0;
        event.xclient.data.l[3] = 1;                  // from the program itself

        auto& x = *juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Sent to the root window with the masks a window manager listens for there. This is a
        // request only: the state changes later, if at all, so showsStates called straight after
        // may still give the old answer.
        x.xSendEvent (display(), rootWindow(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        x.xFlush (display());
    }
}

bool WindowManagerState::isRunning()
{
    if (display() == nullptr || managerCheckWindow() == 0)
        return false;

    const auto supported = atomsOf (rootWindow(), atom ("_NET_SUPPORTED"));
    // Each name must be listed, since frameOf and the maximise calls depend on them. The "above"
    // state is not tested, so true here does not promise that askToKeepAbove has an effect.
    for (const auto* name : { "_NET_FRAME_EXTENTS", "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ" })
        if (! supported.contains (atom (name)))
            return false;
    return true;
}

std::optional<juce::BorderSize<int>> WindowManagerState::frameOf (juce::ComponentPeer& peer)
{
    if (display() == nullptr)
        return {};

    juce::XWindowSystemUtilities::ScopedXLock lock;
    GetXProperty prop (display(), windowOf (peer), atom ("_NET_FRAME_EXTENTS"), 0, 4, false, XA_CARDINAL);
    // Anything but four values counts as "not known", which differs from a known frame of zero
    // width.
    if (! (prop.success && prop.actualFormat == 32 && prop.numItems == 4))
        return {};

    // Left, right, top, bottom.
    const auto* sizes = reinterpret_cast<const long*> (prop.data);
    // BorderSize takes top, left, bottom, right: the values 1, 2, 30, 4 become top 30, left 1,
    // bottom 4, right 2.
    return juce::BorderSize<int> ((int) sizes[2], (int) sizes[0], (int) sizes[3], (int) sizes[1]);
}

bool WindowManagerState::showsMaximised (juce::ComponentPeer& peer)
{
    return showsStates (peer, { "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ" });
}

void WindowManagerState::askToMaximise (juce::ComponentPeer& peer, bool maximise)
{
    askForStates (peer, maximise, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
}

bool WindowManagerState::keepsAbove (juce::ComponentPeer& peer)
{
    return showsStates (peer, { "_NET_WM_STATE_ABOVE" });
}

void WindowManagerState::askToKeepAbove (juce::ComponentPeer& peer, bool above)
{
    askForStates (peer, above, "_NET_WM_STATE_ABOVE");
}

void WindowManagerState::askForArea (juce::ComponentPeer& peer, juce::Rectangle<int> area, juce::BorderSize<int> frame)
{
    if (display() == nullptr)
        return;

    // X works in physical pixels, so the area is converted first. The frame is subtracted as given
    // and must already be in those pixels, as frameOf returns it.
    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (area);
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // With a frame of 4 on the left and 30 on top, an area at 100, 50 is asked for at 96, 20. The
    // size stays that of the area alone, and at least 1, because X refuses a width or height of 0.
    x.xMoveResizeWindow (display(), windowOf (peer), physical.getX() - frame.getLeft(), physical.getY() - frame.getTop(),
                         (unsigned) juce::jmax (1, physical.getWidth()), (unsigned) juce::jmax (1, physical.getHeight()));
    // Sends the request now instead of leaving it in Xlib's buffer; it does not wait for the
    // result.
    x.xFlush (display());
}
#else
// Without X11 each query gives its "not managed" answer and each request does nothing, so callers
// need no platform test of their own.
bool WindowManagerState::isRunning()                                                               { return false; }
std::optional<juce::BorderSize<int>> WindowManagerState::frameOf (juce::ComponentPeer&)            { return {}; }
bool WindowManagerState::showsMaximised (juce::ComponentPeer&)                                     { return false; }
void WindowManagerState::askToMaximise (juce::ComponentPeer&, bool)                                {}
bool WindowManagerState::keepsAbove (juce::ComponentPeer&)                                         { return false; }
void WindowManagerState::askToKeepAbove (juce::ComponentPeer&, bool)                               {}
void WindowManagerState::askForArea (juce::ComponentPeer&, juce::Rectangle<int>, juce::BorderSize<int>) {}
#endif

} // namespace deduvave

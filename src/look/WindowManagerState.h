#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <optional>

namespace deduvave
{

/** What a window manager shows of a top-level window, and what it is asked to do with it,
    read from and sent to the X server as desktops agree to (EWMH). The library knows a window
    as maximised only when it maximised it itself, and places a window by a frame it may not
    know yet: these answer from the manager. Without a manager that keeps the state (none runs,
    or not X11), nothing is managed, nothing shows maximised and requests do nothing, so callers
    keep the library's own handling. Message thread. */
struct WindowManagerState
{
    /** Whether a window manager runs that frames windows and maximises them on request. */
    static bool isRunning();

    /** The frame the manager put round the window; none before it manages the window. */
    static std::optional<juce::BorderSize<int>> frameOf (juce::ComponentPeer&);

    /** Whether the manager shows the window maximised both ways. */
    static bool showsMaximised (juce::ComponentPeer&);

    /** Asks the manager to maximise the window, or to give it its normal size back. */
    static void askToMaximise (juce::ComponentPeer&, bool maximise);

    /** Whether the manager keeps the window above the others (_NET_WM_STATE_ABOVE). */
    static bool keepsAbove (juce::ComponentPeer&);

    /** Asks the manager to keep the window above the others, or to stack it as any other. The
        library states it only when it makes the native window: a window already shown must ask. */
    static void askToKeepAbove (juce::ComponentPeer&, bool above);

    /** Asks for the window's own area (without the frame) at these screen bounds, whatever
        the library last asked: the position given is that of the frame's outer corner, so
        the frame is taken off first. */
    static void askForArea (juce::ComponentPeer&, juce::Rectangle<int> area, juce::BorderSize<int> frame);
};

} // namespace deduvave

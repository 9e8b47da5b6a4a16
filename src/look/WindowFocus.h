#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** Keeps a component of the program holding the keyboard focus. A pop-up menu closes the
    moment it opens while no component holds it (the library takes that for the program being
    in the background), so a window that opens, or whose menu opens, with nothing focused
    takes the focus itself. The window is taken, not one of its children: keys and commands
    then go where they went while nothing was focused, and no text field starts catching
    typing unasked. Message thread. */
struct WindowFocus
{
    /** Gives the focus to the window that holds the component when nothing inside that window
        has it; true when a component of that window holds it afterwards. A window hidden or
        behind a modal one is left as it is. */
    static bool keepWithin (juce::Component& component);

    /** Before a pop-up opens: when no component at all holds the focus, the window under the
        pointer (else the active window) takes it. */
    static void keepForPopup();
};

} // namespace deduvave

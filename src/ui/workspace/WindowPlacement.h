#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** A window's place as a project or the settings keep it ("windowBounds": "x y w h", its own
    area without the window manager's frame, "fs x y w h" when maximised, the area then being
    where it goes back to). Maximised is read from the window manager, which the user may have
    asked through its own title bar. A window that was sized before it showed has no place of
    its own yet, and a project may come from a machine with other displays: both are handled
    here. */
struct WindowPlacement
{
    /** The window's state to store: its real bounds even when it has not shown since it
        was last sized (the window's own record is then still empty). */
    static juce::String describe (juce::ResizableWindow& window);

    /** Whether a stored state names a usable place: a non-empty area of which enough lies on
        one of the displays to grab the window's title bar. */
    static bool isUsable (const juce::String& state);

    /** Puts the window where the state says when that is usable, maximised when it was;
        otherwise leaves it where it is (its default place) and returns false. A window not
        yet framed by the window manager is placed once it is. */
    static bool restore (juce::ResizableWindow& window, const juce::String& state);
};

} // namespace deduvave

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The main window's place as a project keeps it ("windowBounds": "x y w h", "fs x y w h"
    when maximised). A window that was sized before it showed has no place of its own yet,
    and a project may come from a machine with other displays: both are handled here. */
struct WindowPlacement
{
    /** The window's state to store: its real bounds even when it has not shown since it
        was last sized (the window's own record is then still empty). */
    static juce::String describe (juce::ResizableWindow& window);

    /** Whether a stored state names a usable place: a non-empty area of which enough lies on
        one of the displays to grab the window's title bar. */
    static bool isUsable (const juce::String& state);

    /** Puts the window where the state says when that is usable; otherwise leaves it where
        it is (its default place) and returns false. */
    static bool restore (juce::ResizableWindow& window, const juce::String& state);
};

} // namespace deduvave

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** Where a top-level window of the program opens: centred on its owner as the user sees it,
    and wholly on the screen the owner is on. Message thread. */
struct ScreenPlacement
{
    /** Centres the window on the owner (none, or not showing: the screen), frame and all, kept
        inside that screen (a little off its edges when there is room): the owner may reach past
        the screen's edge. */
    static void centre (juce::Component& window, juce::Component* owner);

    /** Places the window so each time it comes on screen, until it goes: the library's own
        alert boxes centre themselves on their owner, partly off the screen where the owner
        reaches past its edge, or a side panel is half slid out. */
    static void centreWhenShown (juce::Component& window, juce::Component* owner);
};

} // namespace deduvave

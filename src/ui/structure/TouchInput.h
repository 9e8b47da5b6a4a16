#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace deduvave
{

/** Whether the user works with a finger: the desktop's main pointer is a touch source.
    Long presses open menus there, and a list that scrolls on drag must not select under a
    second finger. X11 reports no touch sources, so tests put in their own answer through
    `override`. Message thread. */
struct TouchInput
{
    static bool isOnTouchDevice()
    {
        if (override)
            return override();

        return juce::Desktop::getInstance().getMainMouseSource().isTouch();
    }

    /** The number of pointers that hold a button down right now. */
    static int countPressedSources()
    {
        if (pressedSources)
            return pressedSources();

        int pressed = 0;
        for (auto& source : juce::Desktop::getInstance().getMouseSources())
            if (source.isDragging())
                ++pressed;
        return pressed;
    }

    static inline std::function<bool()> override;
    static inline std::function<int()> pressedSources;
};

} // namespace deduvave

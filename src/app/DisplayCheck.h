#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** Whether the application has a display to put its windows on, asked before any window
    exists: without one the first window would bring the program down. */
class DisplayCheck
{
public:
    /** True when DISPLAY names an X server that accepts a connection. */
    static bool isAvailable();

    /** True when a status-area (tray) host runs on the display: only then can an icon there
        bring a hidden window back. */
    static bool hasSystemTray();

    /** The one line said when there is none, with the way to run without a screen. */
    static juce::String missingDisplayMessage();
};

} // namespace deduvave

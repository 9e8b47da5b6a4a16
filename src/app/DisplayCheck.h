#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** Whether the application has a display to put its windows on, asked before any window
    exists: without one the first window would bring the program down. */
class DisplayCheck
{
public:
    /** A connection to the display, held open while the application opens its own. An X
        server whose last client leaves resets itself, and the next client waits for that
        (a fifth of a second and more on a busy machine running xvfb-run): so the check's
        connection stays until the windows have theirs. */
    class HeldConnection
    {
    public:
        /** Connects to the display DISPLAY names (an unset DISPLAY counts as none). */
        HeldConnection();
        ~HeldConnection();

        bool isOpen() const noexcept    { return display != nullptr; }
        void close();

    private:
        void* display = nullptr;
        JUCE_DECLARE_NON_COPYABLE (HeldConnection)
    };

    /** True when a status-area (tray) host runs on the display: only then can an icon there
        bring a hidden window back. */
    static bool hasSystemTray();

    /** Marks a window as an icon for an XEmbed status area: it asks to be shown once docked
        and to be no smaller than the size given. False when the display cannot be reached. */
    static bool prepareTrayIconWindow (void* nativeWindow, int minimumSize);

    /** The one line said when there is none, with the way to run without a screen. */
    static juce::String missingDisplayMessage();
};

} // namespace deduvave

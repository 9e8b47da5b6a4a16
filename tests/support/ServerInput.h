#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave::test
{

/** A user's hand given to the X server itself (its XTest extension) rather than to a window's
    peer: the server routes each event, a window manager sees it (under openbox a click focuses
    the window it lands on) and the program reads it from its connection as any other. What
    UserInput cannot show (which window has the server's keyboard focus, what a window manager
    does with a click) is checked through this. Positions are the screen's; each call waits
    until the server has the events, and the caller pumps messages for the program to read
    them. Message thread. */
class ServerInput
{
public:
    /** Whether the display takes synthesised events (an X server with XTest). */
    static bool isAvailable();

    /** The process id the window manager gives on the root window (openbox does), else 0. */
    static int managerProcessId();

    /** Whether a window manager manages the display (it holds the screen's manager selection). */
    static bool windowManagerRuns();

    /** Where the server shows the window, on the screen; empty while it is not shown yet (not
        mapped, or under a window manager not yet taken on and framed by it). */
    static juce::Rectangle<int> placeOnScreen (juce::Component& window);

    static void moveTo (juce::Point<int> screen);

    /** Presses and releases the button (1 left, 3 right) at the point, holding it for the time. */
    static void click (juce::Point<int> screen, int button = 1, int heldMs = 60);

    /** The two halves of a click, for a hold that lasts until something shows: the pointer goes
        to the point and rests, then the button goes down; up again where the pointer is. */
    static void press (juce::Point<int> screen, int button = 1);
    static void release (int button = 1);

    /** The key with its modifiers (shift, ctrl, alt), to the window the server gives keys to. */
    static void key (const juce::KeyPress& keyPress);

    /** The window manager is asked to maximise the window, or to give it its normal size
        back, as its title bar's button does (_NET_WM_STATE). */
    static void askManagerToMaximise (juce::Component& window, bool maximise);

    /** Whether the window manager lists the window as maximised both ways (_NET_WM_STATE). */
    static bool managerShowsMaximised (juce::Component& window);
};

} // namespace deduvave::test

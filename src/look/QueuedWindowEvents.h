#pragma once

namespace deduvave
{

/** Keeps window events from waiting unread on X11. The event loop reads the display's events
    when its connection has bytes to read; a call that waits for the server's answer outside
    that reading (a repaint waiting for its image to be drawn, a pointer query from a timer)
    takes the events that arrived meanwhile into the library's queue, where nothing reads them
    until the next event arrives: a click the user made with a still hand then does nothing
    until the pointer moves. A timer on the message thread finds such events and has the
    server send the program a harmless event, which sets the loop reading, in order, everything
    queued. Nothing to do elsewhere. Message thread. */
struct QueuedWindowEvents
{
    /** Starts the watch once, for the program's life; later calls do nothing. */
    static void watch();
};

} // namespace deduvave

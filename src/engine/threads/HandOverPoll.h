#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace deduvave
{

/** The message thread's one look at what other threads left for it. The audio thread must
    never wake the message thread (posting a message allocates and takes a lock), so it raises
    atomic flags instead, and this poll looks at them: each client (the blocks' custom-action
    flags, the property changes made off the message thread) checks one flag of its own that
    every raise sets, and walks its records only when that flag was raised. A poll at rest costs
    a few atomic loads.

    While a window is on the desktop, the poll runs on that window's display frames (the vblank
    JUCE ticks for every window anyway, which the window's own layer hands on through
    driverStarted(), pollOnFrame() and driverStopped()), so it adds no wake-up of its own; with
    no window on the desktop (tests, the start) a timer of its own runs it, every `fastMs` while
    clients find work and every `restingMs` once they have found none for
    `quietPollsBeforeResting` polls. That timer runs only while a client has something registered.

    Clients are functions registered once for the program's life. Any thread may register,
    retain and release; polls run on the message thread. */
class HandOverPoll
{
public:
    static constexpr int fastMs = 10;
    static constexpr int restingMs = 66;
    static constexpr int quietPollsBeforeResting = 50;

    /** Looks at the client's flags and acts on what was raised; true when it found anything.
        Message thread; it may register, retain and release. */
    using Client = bool (*)();

    /** Adds a client (once; later calls with the same function do nothing). */
    static void addClient (Client);

    /** Counts a record a client keeps (a flag, a queue): the poll runs while any is counted. */
    static void retain();
    static void release();

    /** Runs every client now. Message thread. */
    static void pollNow();

    /** What a window's frames tell the poll: a window started or stopped giving them (the
        poll's own timer stops while any does), and a frame arrived (runs every client, then
        tells the frame listeners). Message thread. */
    static void driverStarted();
    static void driverStopped();
    static void pollOnFrame();

    /** Told of every frame while a window drives the poll, and of the driving starting and
        stopping, so that other message-thread polls can ride on the same frames instead of
        waking the message thread at times of their own. Message thread. */
    struct FrameListener
    {
        virtual ~FrameListener() = default;
        /** A window's frame, after the clients have been polled. */
        virtual void frameArrived() = 0;
        /** The first window started driving, or the last one stopped. */
        virtual void framesStartedOrStopped (bool onFrames) = 0;
    };

    static void addFrameListener (FrameListener&);
    static void removeFrameListener (FrameListener&);

    /** What tests and the summary look at. */
    static bool isOnFrames() noexcept;
    static bool isTimerRunning() noexcept;
    static int getTimerInterval() noexcept;
    static int getNumRetained() noexcept;
    static juce::int64 getPollsSoFar() noexcept;

private:
    HandOverPoll() = delete;
};

} // namespace deduvave

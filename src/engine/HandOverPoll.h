#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace deduvave
{

/** The message thread's one look at what other threads left for it. The audio thread must
    never wake the message thread (posting a message allocates and takes a lock), so it raises
    atomic flags instead, and this poll looks at them: each client (the blocks' custom-action
    flags, the property changes made off the message thread) checks one flag of its own that
    every raise sets, and walks its records only when that flag was raised. A poll at rest costs
    a few atomic loads.

    While a window is on the desktop, the poll runs on that window's display frames (the vblank
    JUCE ticks for every window anyway), so it adds no wake-up of its own; with no window on the
    desktop (tests, the start) a timer of its own runs it, every `fastMs` while clients find
    work and every `restingMs` once they have found none for `quietPollsBeforeResting` polls.
    That timer runs only while a client has something registered.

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

    /** Drives the poll from a window's display frames while the window is on the desktop;
        the poll's own timer stops meanwhile. The driver notices the window going onto the
        desktop and its deletion; JUCE tells nobody when a window merely leaves the desktop, so
        a window that does so must lose its driver first. Message thread. */
    class FrameDriver final : private juce::ComponentListener
    {
    public:
        explicit FrameDriver (juce::Component& window);
        ~FrameDriver() override;

        bool isDriving() const noexcept { return driving; }

    private:
        void componentParentHierarchyChanged (juce::Component&) override;
        void componentBeingDeleted (juce::Component&) override;
        void update();

        juce::Component* window;
        std::unique_ptr<juce::VBlankAttachment> frames;
        bool driving = false;

        JUCE_DECLARE_NON_COPYABLE (FrameDriver)
    };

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

#pragma once

#include <juce_events/juce_events.h>

namespace deduvave
{

/** A message-thread timer that rides on the main window's display frames while a window drives
    the HandOverPoll: each callback then runs on the first frame at or after its time, together
    with the frame JUCE ticks anyway, so it adds no wake-up of its own to an idle program (a
    juce::Timer of another period, or of another phase, wakes the timer thread and the message
    thread at times of its own). With no window on the desktop (the start, tests) a juce::Timer
    paces it. On frames its period is rounded up to the frame (10 to 17 ms): for polls that look
    at what changed, not for clocks.

    The interface is juce::Timer's, so a class can take it in that timer's place. Message thread. */
class FramePacedTimer
{
public:
    FramePacedTimer();
    virtual ~FramePacedTimer();

    virtual void timerCallback() = 0;

    /** (Re)starts the period from now. */
    void startTimer (int intervalMs);
    void stopTimer();

    bool isTimerRunning() const noexcept   { return intervalMs > 0; }
    int getTimerInterval() const noexcept  { return intervalMs; }
    /** Whether a juce::Timer of its own paces it now (running while no window drives frames). */
    bool isOnOwnTimer() const noexcept     { return fallback.isTimerRunning(); }

    /** Whether the window's frames pace these timers now (no juce::Timer of theirs runs). */
    static bool isOnFrames() noexcept;
    /** The timers running now: those paced by juce::Timers while not on frames. */
    static int countRunning() noexcept;

private:
    struct Fallback final : juce::Timer
    {
        explicit Fallback (FramePacedTimer& o) : owner (o) {}
        void timerCallback() override   { owner.fire(); }
        FramePacedTimer& owner;
    };

    friend struct FramePacedTimers;
    void fire();
    void followPacing (bool onFrames);

    Fallback fallback { *this };
    int intervalMs = 0;        // 0 while stopped
    double dueMs = 0.0;        // the next callback, on frames

    JUCE_DECLARE_NON_COPYABLE (FramePacedTimer)
};

} // namespace deduvave

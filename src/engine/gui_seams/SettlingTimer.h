#pragma once

#include "engine/gui_seams/FramePacedTimer.h"

namespace deduvave
{

/** A message-thread poll of something the audio thread leaves behind (a level, pin activity),
    which cannot wake the message thread itself. It ticks fast while its ticks find something new
    and, once they stop finding anything, slows down step by step (the interval doubles after
    each run of quiet ticks) to a resting pace: a display at rest is read a few times a second,
    not ten or twenty, and the first change after a rest brings the fast pace straight back.
    A subclass answers each tick with whether it showed something new. Its ticks ride on the
    window's frames while a window is on the desktop (FramePacedTimer).

    Every instance is counted, so that a test can tell whether the program's polls have come to
    rest (message thread only). */
class SettlingTimer : private FramePacedTimer
{
public:
    struct Schedule
    {
        int fastMs;                    // the pace while things move
        int restingMs;                 // the slowest pace
        int quietTicksBeforeSlowing;   // quiet ticks at one pace before the next, slower one
    };

    explicit SettlingTimer (Schedule);
    ~SettlingTimer() override;

    /** Ticks at the fast pace from now on (stopped or resting), e.g. when the display appears. */
    void tickFast();
    void stopTicking();

    bool isTicking() const noexcept     { return isTimerRunning(); }
    bool isResting() const noexcept     { return isTimerRunning() && getTimerInterval() >= schedule.restingMs; }
    int getTickInterval() const noexcept { return getTimerInterval(); }

    /** Runs one tick now, as the timer does (tests step the schedule with it). */
    void tickNow()                      { timerCallback(); }

    /** Instances ticking faster than their resting pace, and the ticks made by all so far. */
    static int countUnsettled() noexcept;
    static int countTicking() noexcept;
    static juce::int64 getTicksSoFar() noexcept;

protected:
    /** One poll: true when it showed something new (a changed level, a pin lit or put out). */
    virtual bool tick() = 0;

private:
    void timerCallback() override;

    const Schedule schedule;
    int quietTicks = 0;

    JUCE_DECLARE_NON_COPYABLE (SettlingTimer)
};

} // namespace deduvave

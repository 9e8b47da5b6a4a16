/*
 * Runs a poll whose pace follows what it finds. Each timer callback asks the subclass's tick() for
 * news: news brings back the fast interval, while a full run of quiet ticks doubles it, up to the
 * resting one. Instances list themselves in a shared store, from which the static counts are
 * taken.
 */
#include "engine/gui_seams/SettlingTimer.h"

#include <vector>
#include <algorithm>

namespace deduvave
{

namespace
{
    struct SettlingTimers
    {
        std::vector<SettlingTimer*> all;
        juce::int64 ticks = 0;
    };

    // Never destroyed: a poll that outlives the statics (one deleted at shut-down) still finds it.
    SettlingTimers& settlingTimers()
    {
        static auto* timers = new SettlingTimers();
        return *timers;
    }
}

SettlingTimer::SettlingTimer (Schedule s) : schedule (s)
{
    jassert (schedule.fastMs > 0 && schedule.restingMs >= schedule.fastMs && schedule.quietTicksBeforeSlowing > 0);
    settlingTimers().all.push_back (this);
}

SettlingTimer::~SettlingTimer()
{
    stopTimer();
    auto& all = settlingTimers().all;
    all.erase (std::remove (all.begin(), all.end(), this), all.end());
}

void SettlingTimer::tickFast()
{
    quietTicks = 0;
    // startTimer() begins the period anew, so a timer already at the fast pace is left alone:
    // calls coming faster than fastMs would otherwise keep putting the next tick off.
    if (! isTimerRunning() || getTimerInterval() != schedule.fastMs)
        startTimer (schedule.fastMs);
}

void SettlingTimer::stopTicking()
{
    quietTicks = 0;
    stopTimer();
}

void SettlingTimer::timerCallback()
{
    ++settlingTimers().ticks;

    const bool news = tick();

    // tick() may have stopped the timer (its display went away): it stays stopped.
    if (! isTimerRunning())
        return;

    if (news)
    {
        tickFast();
        return;
    }

    if (++quietTicks < schedule.quietTicksBeforeSlowing)
        return;

    // With fastMs 50, restingMs 300 and 3 quiet ticks per pace, the interval goes 50, 100, 200,
    // then 300, where the cap cuts 400 short.
    quietTicks = 0;
    const auto interval = getTimerInterval();
    if (interval < schedule.restingMs)
        startTimer (juce::jmin (schedule.restingMs, interval * 2));
}

int SettlingTimer::countUnsettled() noexcept
{
    const auto& all = settlingTimers().all;
    return (int) std::count_if (all.begin(), all.end(), [] (auto* t) { return t->isTicking() && ! t->isResting(); });
}

int SettlingTimer::countTicking() noexcept
{
    const auto& all = settlingTimers().all;
    return (int) std::count_if (all.begin(), all.end(), [] (auto* t) { return t->isTicking(); });
}

juce::int64 SettlingTimer::getTicksSoFar() noexcept
{
    return settlingTimers().ticks;
}

} // namespace deduvave

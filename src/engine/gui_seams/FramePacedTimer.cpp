#include "engine/gui_seams/FramePacedTimer.h"

#include "engine/threads/HandOverPoll.h"

#include <algorithm>
#include <vector>

namespace deduvave
{

/** The running timers, and the frames that pace them. Message thread. */
struct FramePacedTimers final : HandOverPoll::FrameListener
{
    FramePacedTimers()
    {
        running.reserve (32);
        due.reserve (32);
        onFrames = HandOverPoll::isOnFrames();
        HandOverPoll::addFrameListener (*this);
    }

    void frameArrived() override
    {
        // A callback running a modal loop sees frames meanwhile: they wait for it to return.
        if (inFrame)
            return;

        const juce::ScopedValueSetter<bool> busy (inFrame, true);

        // Less than half a frame early counts as on time: a period then keeps to its length
        // instead of slipping by a frame each time.
        const auto now = juce::Time::getMillisecondCounterHiRes() + 4.0;

        due.clear();   // keeps its capacity: no allocation per frame
        for (auto* t : running)
            if (t->dueMs <= now)
                due.push_back (t);

        // A callback may stop, start or delete any timer: each is looked up again before it runs.
        for (auto* t : due)
            if (std::find (running.begin(), running.end(), t) != running.end() && t->dueMs <= now)
                t->fire();
    }

    void framesStartedOrStopped (bool nowOnFrames) override
    {
        onFrames = nowOnFrames;
        const auto snapshot = running;
        for (auto* t : snapshot)
            t->followPacing (onFrames);
    }

    void add (FramePacedTimer* t)
    {
        if (std::find (running.begin(), running.end(), t) == running.end())
            running.push_back (t);
    }

    void remove (FramePacedTimer* t)
    {
        running.erase (std::remove (running.begin(), running.end(), t), running.end());
    }

    std::vector<FramePacedTimer*> running, due;
    bool onFrames = false, inFrame = false;
};

namespace
{
    // Never destroyed: a timer deleted at shut-down, after the statics, still finds it.
    FramePacedTimers& framePacedTimers()
    {
        static auto* timers = new FramePacedTimers();
        return *timers;
    }
}

FramePacedTimer::FramePacedTimer() = default;

FramePacedTimer::~FramePacedTimer()
{
    stopTimer();
}

void FramePacedTimer::startTimer (int newIntervalMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (newIntervalMs <= 0)
    {
        stopTimer();
        return;
    }

    auto& timers = framePacedTimers();
    intervalMs = newIntervalMs;
    dueMs = juce::Time::getMillisecondCounterHiRes() + intervalMs;
    timers.add (this);

    if (timers.onFrames)
        fallback.stopTimer();
    else
        fallback.startTimer (intervalMs);
}

void FramePacedTimer::stopTimer()
{
    if (intervalMs == 0)
        return;

    intervalMs = 0;
    fallback.stopTimer();
    framePacedTimers().remove (this);
}

void FramePacedTimer::fire()
{
    dueMs = juce::Time::getMillisecondCounterHiRes() + intervalMs;
    timerCallback();
}

void FramePacedTimer::followPacing (bool onFrames)
{
    if (intervalMs == 0)
        return;

    if (onFrames)
    {
        fallback.stopTimer();
        dueMs = juce::Time::getMillisecondCounterHiRes() + intervalMs;
    }
    else
    {
        fallback.startTimer (intervalMs);
    }
}

bool FramePacedTimer::isOnFrames() noexcept
{
    return framePacedTimers().onFrames;
}

int FramePacedTimer::countRunning() noexcept
{
    return (int) framePacedTimers().running.size();
}

} // namespace deduvave

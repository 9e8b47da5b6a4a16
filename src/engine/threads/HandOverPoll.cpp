/*
 * Runs a small table of client functions, from window frames while a window drives it and
 * otherwise from its own timer. One shared state holds the clients, the counts and the timer; a
 * change of either count happens under the lock, which also covers starting or stopping the timer
 * to match. The timer slows down after a run of empty polls and speeds up again once a client
 * finds work. Frames poll at their own pace, even with nothing retained.
 */
#include "engine/threads/HandOverPoll.h"

#include <array>

namespace deduvave
{

namespace
{
    /** The poll's own timer, for while no window drives it. */
    class HandOverPollTimer final : public juce::Timer
    {
    public:
        void timerCallback() override;
        int quietPolls = 0;
    };

    struct HandOverPollState
    {
        static constexpr int maxClients = 8;

        // Filled from the front and never emptied, so a slot below numClients keeps its function
        // for good.
        std::array<std::atomic<HandOverPoll::Client>, maxClients> clients {};
        std::atomic<int> numClients { 0 };

        juce::CriticalSection lock;   // guards what follows
        int retained = 0;
        int drivers = 0;
        HandOverPollTimer timer;

        // Copy of retained, written under the lock, so that getNumRetained() can read it without
        // taking the lock.
        std::atomic<int> retainedSeen { 0 };
        juce::int64 polls = 0;        // message thread
        juce::Array<HandOverPoll::FrameListener*> frameListeners;   // message thread
    };

    // Never destroyed: a record released during shut-down still finds it, and its timer is
    // stopped whenever nothing is retained.
    HandOverPollState& handOverPollState()
    {
        static auto* state = new HandOverPollState();
        return *state;
    }

    /** Starts or stops the timer for the counts; called with the lock held. */
    void handOverPollUpdateTimer (HandOverPollState& s)
    {
        const bool wanted = s.retained > 0 && s.drivers == 0;

        if (! wanted)
            s.timer.stopTimer();
        else if (! s.timer.isTimerRunning())
        {
            // A restarted timer begins a fresh quiet spell: 50 empty polls at 10 ms, about half a
            // second, before it rests.
            s.timer.quietPolls = 0;
            s.timer.startTimer (HandOverPoll::fastMs);
        }
    }

    bool handOverPollRunClients()
    {
        auto& s = handOverPollState();
        ++s.polls;

        // Each client is called before the || looks at found, so an earlier hit does not skip the
        // later clients.
        bool found = false;
        // Read once: a client registered during this round first runs in the next.
        const auto n = s.numClients.load (std::memory_order_acquire);
        for (int i = 0; i < n; ++i)
            if (auto client = s.clients[(size_t) i].load (std::memory_order_acquire))
                found = client() || found;

        return found;
    }

    /** Counts a window's frames in or out; the first in and the last out tell the listeners. */
    void handOverPollChangeDrivers (int delta)
    {
        auto& s = handOverPollState();
        // Decided under the lock but told after its release, so listeners do not run inside it.
        // Two windows opening take drivers from 0 to 1 to 2, and only the first step is told.
        bool started = false, stopped = false;
        {
            const juce::ScopedLock sl (s.lock);
            jassert (s.drivers + delta >= 0);
            s.drivers += delta;
            started = delta > 0 && s.drivers == 1;
            stopped = delta < 0 && s.drivers == 0;
            handOverPollUpdateTimer (s);
        }

        if (started || stopped)
            for (int i = s.frameListeners.size(); --i >= 0;)
                if (auto* listener = s.frameListeners[i])
                    listener->framesStartedOrStopped (started);
    }

    void HandOverPollTimer::timerCallback()
    {
        const bool found = handOverPollRunClients();

        auto& s = handOverPollState();
        const juce::ScopedLock sl (s.lock);

        // The clients ran without the lock, so a release() may have stopped the timer since;
        // starting it below would leave it running with nothing retained.
        if (! isTimerRunning())
            return;   // stopped meanwhile (a window came, the last record went)

        if (found)
        {
            quietPolls = 0;
            if (getTimerInterval() != HandOverPoll::fastMs)
                startTimer (HandOverPoll::fastMs);
        }
        else if (++quietPolls == HandOverPoll::quietPollsBeforeResting)
        {
            // Reached once per quiet spell, since the count goes on past the limit; the slow
            // interval then holds until a client finds work.
            startTimer (HandOverPoll::restingMs);
        }
    }
}

void HandOverPoll::addClient (Client client)
{
    jassert (client != nullptr);
    auto& s = handOverPollState();
    const juce::ScopedLock sl (s.lock);

    const auto n = s.numClients.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        if (s.clients[(size_t) i].load (std::memory_order_relaxed) == client)
            return;

    jassert (n < HandOverPollState::maxClients);
    if (n >= HandOverPollState::maxClients)
        return;

    // The slot is filled before the count rises, so a poll that sees the new count also finds the
    // function.
    s.clients[(size_t) n].store (client, std::memory_order_release);
    s.numClients.store (n + 1, std::memory_order_release);
}

void HandOverPoll::retain()
{
    auto& s = handOverPollState();
    const juce::ScopedLock sl (s.lock);
    // Only the steps from 0 to 1 and back can change whether the timer is wanted.
    if (++s.retained == 1)
        handOverPollUpdateTimer (s);
    s.retainedSeen.store (s.retained, std::memory_order_relaxed);
}

void HandOverPoll::release()
{
    auto& s = handOverPollState();
    const juce::ScopedLock sl (s.lock);
    jassert (s.retained > 0);
    if (s.retained > 0 && --s.retained == 0)
        handOverPollUpdateTimer (s);
    s.retainedSeen.store (s.retained, std::memory_order_relaxed);
}

void HandOverPoll::addFrameListener (FrameListener& listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    handOverPollState().frameListeners.addIfNotAlreadyThere (&listener);
}

void HandOverPoll::removeFrameListener (FrameListener& listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    handOverPollState().frameListeners.removeFirstMatchingValue (&listener);
}

// Leaves the quiet count and the timer's interval alone, and tells no frame listener.
void HandOverPoll::pollNow()
{
    handOverPollRunClients();
}

bool HandOverPoll::isOnFrames() noexcept
{
    auto& s = handOverPollState();
    const juce::ScopedLock sl (s.lock);
    return s.drivers > 0;
}

bool HandOverPoll::isTimerRunning() noexcept
{
    return handOverPollState().timer.isTimerRunning();
}

int HandOverPoll::getTimerInterval() noexcept
{
    return handOverPollState().timer.getTimerInterval();
}

int HandOverPoll::getNumRetained() noexcept
{
    return handOverPollState().retainedSeen.load (std::memory_order_relaxed);
}

juce::int64 HandOverPoll::getPollsSoFar() noexcept
{
    return handOverPollState().polls;
}

//==============================================================================
void HandOverPoll::driverStarted()
{
    JUCE_ASSERT_MESSAGE_THREAD
    handOverPollChangeDrivers (1);
}

void HandOverPoll::driverStopped()
{
    JUCE_ASSERT_MESSAGE_THREAD
    handOverPollChangeDrivers (-1);
}

void HandOverPoll::pollOnFrame()
{
    JUCE_ASSERT_MESSAGE_THREAD
    handOverPollRunClients();

    // By index: a listener may remove itself (or another) from its call.
    auto& listeners = handOverPollState().frameListeners;
    // Going down, a listener that removes itself shifts only those already called. If removals
    // leave i past the end, juce::Array returns a null pointer, which the check skips.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* listener = listeners[i])
            listener->frameArrived();
}

} // namespace deduvave

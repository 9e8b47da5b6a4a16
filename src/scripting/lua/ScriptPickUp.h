#pragma once

#include <juce_events/juce_events.h>

#include "scripting/lua/ScriptHandOver.h"
#include "scripting/lua/ScriptHandOverList.h"

namespace deduvave
{

/** Where one instance's hand-overs to the message thread are picked up: on the application's
    frame poll (ScriptHandOver) once one is installed, else on a juce::Timer of the instance's
    own every `ownTimerMs` until a poll appears.

    The instance raises its own flags and then raise() here; the poll's client, pickUpAll(),
    visits the instances only when one raised. The Instance gives (to this class, a friend):
    - `static bool pickUpAll()`: the poll's client, visiting through ScriptHandOverList;
    - `void lookOnOwnTimer()`: its look on its own timer;
    - `void raiseLeft() noexcept`: raises its flags for what may have been left before the poll
      took over.

    Message thread, but raise() on any (it never waits). */
template <typename Instance>
class ScriptPickUp : private juce::Timer
{
public:
    using List = ScriptHandOverList<Instance>;

    static constexpr int ownTimerMs = 100;

    explicit ScriptPickUp (Instance& instanceToServe) : instance (instanceToServe)
    {
        List::get().add (&instance);
        if (! followPoll())
            startTimer (ownTimerMs);
    }

    ~ScriptPickUp() override   { stop(); }

    /** Takes the instance out of every pick-up: it is visited no more. Calling it again does
        nothing. */
    void stop()
    {
        if (stopped)
            return;

        stopped = true;
        List::get().remove (&instance);
        stopTimer();
        if (poll != nullptr)
            poll->release();
    }

    /** After the instance raised a flag of its own. Any thread; never waits. */
    static void raise() noexcept   { List::get().raise(); }

    bool isOnOwnTimer() const noexcept   { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        instance.lookOnOwnTimer();
        followPoll();
    }

    /** Moves the pick-up onto the frame poll once one is installed; whether it is there. */
    bool followPoll()
    {
        if (poll != nullptr)
            return true;
        poll = ScriptHandOver::getPoll();
        if (poll == nullptr)
            return false;

        stopTimer();
        poll->addClient (&Instance::pickUpAll);
        poll->retain();
        instance.raiseLeft();   // anything left since the timer's last look
        return true;
    }

    Instance& instance;
    ScriptHandOver::Poll* poll = nullptr;   // the frame poll retained, once there is one
    bool stopped = false;

    JUCE_DECLARE_NON_COPYABLE (ScriptPickUp)
};

} // namespace deduvave

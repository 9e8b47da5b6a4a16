#include "engine/GlobalTimer.h"

#include "engine/ThreadChecks.h"

namespace deduvave
{

InternalPlugin::CustomActions::GlobalTimer* InternalPlugin::CustomActions::GlobalTimer::globalTimer = nullptr;

InternalPlugin::CustomActions::GlobalTimer::~GlobalTimer()
{
    stopTimer();
}

void InternalPlugin::CustomActions::GlobalTimer::Flag_S::call()
{
    // Acts on the owner's current object, and only when that is the one that registered the
    // flag: an action of a derived type must never run on an object of another type (one
    // built for the block but not installed yet, while the old one is still in place).
    if (action != nullptr && owner != nullptr && &owner->getCustomActions() == registrant)
        (owner->getCustomActions().*action) (argument);
}

void InternalPlugin::CustomActions::GlobalTimer::registerFlag (InternalPlugin& owner, const CustomActions& registrant,
                                                             std::atomic<bool>& flag, Action action,
                                                             const juce::String& argument)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (globalTimer == nullptr)
        globalTimer = new GlobalTimer();

    auto* record = new Flag_S();
    record->flag = &flag;
    record->registrant = &registrant;
    record->owner = &owner;
    record->action = action;
    record->argument = argument;
    globalTimer->flags.add (record);

    if (! globalTimer->isTimerRunning())
        globalTimer->startTimer (intervalMs);
}

void InternalPlugin::CustomActions::GlobalTimer::removeFlagsOf (const CustomActions& registrant)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    auto* timer = globalTimer;
    if (timer == nullptr)
        return;

    for (int i = timer->flags.size(); --i >= 0;)
        if (timer->flags.getUnchecked (i)->registrant == &registrant)
            timer->flags.remove (i);

    if (! timer->flags.isEmpty())
        return;

    timer->stopTimer();
    globalTimer = nullptr;

    // A block deleted by an action: the timer must outlive its own callback.
    if (timer->inCallback)
        timer->deleteWhenCallbackEnds = true;
    else
        delete timer;
}

void InternalPlugin::CustomActions::GlobalTimer::timerCallback()
{
    inCallback = true;

    for (int i = 0; i < flags.size(); ++i)
    {
        auto* record = flags.getUnchecked (i);

        // Clear before acting, so that a raise during the action counts for the next tick.
        if (! record->flag->exchange (false, std::memory_order_acq_rel))
            continue;

        record->call();

        // An action may have added or removed records: carry on from where this one is now.
        i = flags.indexOf (record);
        if (i < 0)
            break;
    }

    inCallback = false;

    if (deleteWhenCallbackEnds)
        delete this;
}

} // namespace deduvave

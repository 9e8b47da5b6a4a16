#include "engine/GlobalTimer.h"

#include "engine/ThreadChecks.h"

#include <unordered_map>

namespace deduvave
{

InternalPlugin::CustomActions::GlobalTimer* InternalPlugin::CustomActions::GlobalTimer::globalTimer = nullptr;

namespace
{
    /** How many records each registrant has, so that a removal stops once it has found them
        all. Records mostly go from either end (a block's actions replaced while it is built, a
        project's blocks destroyed last first or first first), so a removal that looks from both
        ends finds them at once instead of walking every record. Message thread. */
    std::unordered_map<const InternalPlugin::CustomActions*, int> recordsOf;
}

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
    ++recordsOf[&registrant];

    if (! globalTimer->isTimerRunning())
        globalTimer->startTimer (intervalMs);
}

void InternalPlugin::CustomActions::GlobalTimer::removeFlagsOf (const CustomActions& registrant)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    auto* timer = globalTimer;
    if (timer == nullptr)
        return;

    const auto found = recordsOf.find (&registrant);
    if (found == recordsOf.end())
        return;

    // From both ends at once, until all of the registrant's records are found.
    auto& flags = timer->flags;
    auto& left = found->second;
    const auto isTheirs = [&] (int i) { return flags.getUnchecked (i)->registrant == &registrant; };

    for (int lo = 0, hi = flags.size() - 1; left > 0 && lo <= hi;)
    {
        if (isTheirs (hi))
        {
            flags.remove (hi);
            --left;
        }
        --hi;

        if (left == 0 || lo > hi)
            break;

        if (isTheirs (lo))
        {
            flags.remove (lo);   // what follows moves down by one
            --left;
            --hi;
        }
        else
        {
            ++lo;
        }
    }

    recordsOf.erase (found);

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

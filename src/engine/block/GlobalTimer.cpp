#include "engine/block/GlobalTimer.h"

#include "engine/threads/ThreadChecks.h"

#include <utility>

namespace deduvave
{

InternalPlugin::CustomActions::GlobalTimer* InternalPlugin::CustomActions::GlobalTimer::globalTimer = nullptr;
std::atomic<bool> InternalPlugin::CustomActions::GlobalTimer::anyRaised { false };

InternalPlugin::CustomActions::GlobalTimer::GlobalTimer()
{
    HandOverPoll::addClient (&GlobalTimer::poll);
    HandOverPoll::retain();
}

InternalPlugin::CustomActions::GlobalTimer::~GlobalTimer()
{
    HandOverPoll::release();
}

void InternalPlugin::CustomActions::GlobalTimer::Flag_S::call()
{
    // Acts on the owner's current object, and only when that is the one that registered the
    // flag: an action of a derived type must never run on an object of another type (one
    // built for the block but not installed yet, while the old one is still in place).
    if (action != nullptr && owner != nullptr && &owner->getCustomActions() == registrant)
        (owner->getCustomActions().*action) (argument);
}

void InternalPlugin::CustomActions::GlobalTimer::registerFlag (InternalPlugin& owner, CustomActions& registrant,
                                                             std::atomic<bool>& flag, Action action,
                                                             const juce::String& argument)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    auto record = std::make_unique<Flag_S>();
    record->owner = &owner;
    record->action = action;
    record->argument = argument;
    registerRecord (*record, registrant, flag);
    record.release();   // the list owns it now
}

void InternalPlugin::CustomActions::GlobalTimer::registerRecord (FlagRecord& record, CustomActions& registrant,
                                                               std::atomic<bool>& flag)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (globalTimer == nullptr)
        globalTimer = new GlobalTimer();

    record.flag = &flag;
    record.registrant = &registrant;
    record.place = globalTimer->getNumFlags();
    record.olderOfRegistrant = registrant.newestRecord;
    globalTimer->flags.push_back (&record);
    registrant.newestRecord = &record;
}

void InternalPlugin::CustomActions::GlobalTimer::removeFlagsOf (CustomActions& registrant)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // Each record knows its place in the list and the registrant's record before it, so a
    // removal takes each out in constant time (the last record takes its place): a project of
    // tens of thousands of blocks goes in whatever order its nodes are destroyed, and a search
    // of the list, or a lookup in a table of all registrants, per block would cost a pass or a
    // cache miss each. The order of the records does not matter: a poll acts on every raised flag.
    auto* record = std::exchange (registrant.newestRecord, nullptr);
    auto* timer = globalTimer;
    if (timer == nullptr || record == nullptr)
        return;

    auto& flags = timer->flags;

    while (record != nullptr)
    {
        auto* older = record->olderOfRegistrant;
        const auto i = record->place;

        if (i >= 0 && i < timer->getNumFlags() && flags[(size_t) i] == record)
        {
            record->place = -1;

            if (i != timer->getNumFlags() - 1)
            {
                flags[(size_t) i] = flags.back();
                flags[(size_t) i]->place = i;
            }

            flags.pop_back();

            if (record->ownedByList)
                delete record;
        }

        record = older;
    }

    if (! timer->flags.empty())
        return;

    globalTimer = nullptr;

    // A block deleted by an action: the timer must outlive its own callback.
    if (timer->inCallback)
        timer->deleteWhenCallbackEnds = true;
    else
        delete timer;
}

bool InternalPlugin::CustomActions::GlobalTimer::poll()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // Cleared before the records are read: a raise meanwhile is seen by this poll or the next.
    if (! anyRaised.exchange (false, std::memory_order_acq_rel))
        return false;

    if (globalTimer != nullptr)
        globalTimer->runRaised();

    return true;
}

void InternalPlugin::CustomActions::GlobalTimer::runRaised()
{
    inCallback = true;
    const auto sizeBefore = getNumFlags();
    bool moved = false;

    for (int i = 0; i < getNumFlags(); ++i)
    {
        auto* record = flags[(size_t) i];

        // Clear before acting, so that a raise during the action counts for the next poll.
        if (! record->flag->load (std::memory_order_acquire) || ! record->flag->exchange (false, std::memory_order_acq_rel))
            continue;

        record->call();

        // An action may have added records (at the end) or removed some (each replaced by the
        // last): a record moved here is looked at now; one moved before here at the next poll.
        if (getNumFlags() != sizeBefore || (i < getNumFlags() && flags[(size_t) i] != record))
            moved = true;

        if (i < getNumFlags() && flags[(size_t) i] != record)
            --i;
    }

    inCallback = false;

    // A raised record the walk may have passed by: the next poll walks again.
    if (moved)
        anyRaised.store (true, std::memory_order_release);

    if (deleteWhenCallbackEnds)
        delete this;
}

} // namespace deduvave

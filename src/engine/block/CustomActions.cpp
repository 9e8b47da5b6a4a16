/*
 * Ties a block's label flag to the shared timer for as long as the object lives. The constructor
 * registers the flag, refreshLabel() raises it from any thread, and a later poll on the message
 * thread calls the record, which sends the message to the canvas. The destructor takes out every
 * record of this object, so none points into freed memory.
 */
#include "engine/block/CustomActions.h"

#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

InternalPlugin::CustomActions::CustomActions (InternalPlugin& ownerToUse)
    : owner (ownerToUse)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    // The record is a member, so the list must not delete it.
    labelRecord.ownedByList = false;
    GlobalTimer::registerRecord (labelRecord, *this, refreshLabelFlag);
}

void InternalPlugin::CustomActions::LabelRecord::call()
{
    // As every record: only while its registrant is the object installed on the block.
    static const juce::String refreshLabelMessage ("refreshLabel");   // one text for every block
    if (auto* actions = const_cast<CustomActions*> (registrant); &actions->owner.getCustomActions() == actions)
        actions->sendActionNow (refreshLabelMessage);
}

InternalPlugin::CustomActions::~CustomActions()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    GlobalTimer::removeFlagsOf (*this);
}

void InternalPlugin::CustomActions::refreshLabel() noexcept
{
    GlobalTimer::raise (refreshLabelFlag);
}

void InternalPlugin::CustomActions::registerFlag (std::atomic<bool>& flag, Action action, const juce::String& argument)
{
    GlobalTimer::registerFlag (owner, *this, flag, action, argument);
}

} // namespace deduvave

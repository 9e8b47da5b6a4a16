/*
 * Turns a label refresh into a later sendActionNow call on the message thread: the constructor
 * registers a flag with the global timer, and a tick that finds it raised clears it and acts, so
 * raises between two ticks share one call.
 */
#include "engine/CustomActions.h"

#include "engine/ThreadChecks.h"

namespace deduvave
{

InternalPlugin::CustomActions::CustomActions (InternalPlugin& ownerToUse)
    : owner (ownerToUse)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    // One text shared by every block's record, not a copy a block.
    static const juce::String refreshLabelMessage ("refreshLabel");
    registerFlag (refreshLabelFlag, &CustomActions::sendActionNow, refreshLabelMessage);
}

InternalPlugin::CustomActions::~CustomActions()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    // The timer's records point at this object and its flag, so they must go first.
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

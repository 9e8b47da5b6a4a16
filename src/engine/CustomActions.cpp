#include "engine/CustomActions.h"

#include "engine/ThreadChecks.h"

namespace deduvave
{

InternalPlugin::CustomActions::CustomActions (InternalPlugin& ownerToUse)
    : owner (ownerToUse)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    registerFlag (refreshLabelFlag, &CustomActions::sendActionNow, "refreshLabel");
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

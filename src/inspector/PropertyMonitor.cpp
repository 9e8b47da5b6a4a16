#include "inspector/PropertyMonitor.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

PropertyMonitor::PropertyMonitor (WithProperties* targetToUse, const juce::String& name)
    : target (targetToUse), propertyName (name)
{
}

PropertyMonitor::~PropertyMonitor()
{
    alive->store (false);

    // Synchronous, so that no updater keeps a pointer to this row after it is gone.
    sendSynchronousChangeMessage();

    const juce::MessageManagerLock mml;
    stopTimer();
}

void PropertyMonitor::timerCallback()
{
    refreshIfNeeded();
}

void PropertyMonitor::refreshIfNeeded()
{
    if (! shouldBeRefreshed())
        return;

    if (auto* row = dynamic_cast<juce::PropertyComponent*> (this))
        row->refresh();
}

void PropertyMonitor::updateAsync()
{
    if (ThreadChecks::isMessageThread())
    {
        refreshIfNeeded();
        return;
    }

    // Rows are destroyed on the message thread, where the job also runs: the flag read there
    // cannot race with the destructor.
    juce::MessageManager::callAsync ([this, stillAlive = alive]
    {
        if (stillAlive->load())
            refreshIfNeeded();
    });
}

} // namespace deduvave

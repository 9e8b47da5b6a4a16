#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>

#include "engine/gui_seams/PropertyComponentsUpdater.h"

namespace deduvave
{

class WithProperties;

/** Base that an inspector row mixes in so that the row of a changed property is refreshed.
    Every class deriving from it is also a juce::PropertyComponent; refreshing calls that
    component's refresh().

    Destroying a monitor tells its listeners synchronously (so updaters drop it) and stops its
    timer. Message thread, except updateAsync(), which may be called from any thread. */
class PropertyMonitor : public juce::Timer,
                        public PropertyComponentsUpdater::Row
{
public:
    PropertyMonitor (WithProperties* target, const juce::String& propertyName);
    ~PropertyMonitor() override;

    /** Polling owners start the timer; each tick refreshes the row when shouldBeRefreshed(). */
    void timerCallback() override;

    /** Whether the row should be redrawn now. */
    virtual bool shouldBeRefreshed() = 0;

    /** Refreshes the row now on the message thread; from any other thread posts a job that
        does it later, skipped when the monitor has been destroyed by then. */
    void updateAsync() override;

    const juce::String& getPropertyName() const noexcept override   { return propertyName; }
    WithProperties* getTarget() const noexcept              { return target; }

protected:
    WithProperties* target;     // not owned
    juce::String propertyName;

private:
    void refreshIfNeeded();

    std::shared_ptr<std::atomic<bool>> alive { std::make_shared<std::atomic<bool>> (true) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyMonitor)
};

} // namespace deduvave

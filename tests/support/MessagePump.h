#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace deduvave::test
{

/** Runs the message loop for the given time, delivering posted messages and timers. */
inline void pumpMessages (int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Pumps the message loop until the condition holds or the timeout passes, looking again after
    each `stepMs` of pumping (0: after each batch of messages). */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 2000, int stepMs = 5)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (stepMs);
    }
    return true;
}

/** Delivers every message posted so far (async updates, change and action messages, button
    clicks): a marker posted now runs after them. Unlike pumping for a fixed time, this holds on
    a machine too loaded to run the message loop within that time. Messages those deliveries
    post in turn may still wait; timers and other threads are not waited for. */
inline void deliverPendingMessages()
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    EXPECT_TRUE (pumpUntil ([&] { return delivered->load(); }, 10000, 0)) << "the message loop is stuck";
}

/** Waits until a window put on the desktop shows, then delivers what showing it posted (first
    layouts, async updates). Whether the X server has mapped it yet, nothing in the program says. */
inline bool waitUntilShowing (juce::Component& window, int timeoutMs = 5000)
{
    const juce::Component::SafePointer<juce::Component> shown (&window);
    if (! pumpUntil ([&] { return shown != nullptr && shown->getPeer() != nullptr && shown->isShowing(); }, timeoutMs))
        return false;
    deliverPendingMessages();
    return true;
}

} // namespace deduvave::test

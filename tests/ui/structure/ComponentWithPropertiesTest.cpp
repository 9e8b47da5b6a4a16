/*
 * Checks when a component's property hook runs and on which thread. Recorder logs each hook call
 * as name=value, and the tests compare that log with the stored values. Sets made on the test's
 * own thread show in the log at once; a worker's show only after messages are pumped.
 */
#include "ui/structure/ComponentWithProperties.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <thread>

namespace deduvave::test
{

namespace
{
    struct Recorder : ComponentWithProperties
    {
        void onPropertySet (const juce::String& name, const juce::var& value) override
        {
            calls.add (name + "=" + value.toString());
            if (counter != nullptr)
                ++*counter;
            // One call off the message thread leaves this false for good, so a single check at the
            // end covers every call.
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        }
        juce::StringArray calls;
        bool onMessageThread = true;
        // Points outside the recorder, so the count can still be read after the recorder is
        // destroyed.
        int* counter = nullptr;
    };
}

TEST (ComponentWithProperties, TheHookRunsOnlyWhenTheTextChanges)
{
    Recorder r;
    juce::Value attached;
    r.attachVar ("n", attached);

    r.setProperty ("n", 1);
    r.setProperty ("n", "1");                 // same text: stored, no hook
    EXPECT_TRUE (r.getProperty ("n").isString());
    r.setProperty ("n", 2, false);            // no notification asked
    r.setProperty ("n", 3);
    EXPECT_EQ (r.calls, juce::StringArray ({ "n=1", "n=3" }));
    EXPECT_EQ ((int) attached.getValue(), 3);
    EXPECT_EQ (r.getProperty ("missing", 7), juce::var (7));
}

TEST (ComponentWithProperties, AWorkerThreadStoresAtOnceAndTheHookFollowsOnTheMessageThread)
{
    Recorder r;
    std::thread worker ([&r]
    {
        r.setProperty ("x", "first");
        r.setProperty ("x", "second");
    });
    worker.join();
    EXPECT_EQ (r.getProperty ("x").toString(), "second");
    EXPECT_TRUE (r.calls.isEmpty());

    ASSERT_TRUE (pumpUntil ([&r] { return r.calls.size() == 2; }));
    EXPECT_EQ (r.calls, juce::StringArray ({ "x=first", "x=second" })) << "each hook sees the value as it was set";
    EXPECT_TRUE (r.onMessageThread);

    // A hook posted for an object that is gone by then does nothing.
    int hooksRun = 0;
    auto doomed = std::make_unique<Recorder>();
    doomed->counter = &hooksRun;
    std::thread late ([&doomed] { doomed->setProperty ("y", 1); });
    late.join();
    // Must come after the worker has posted and before messages are delivered: pumping first would
    // run the hook and make the count 1.
    doomed.reset();
    deliverPendingMessages();
    EXPECT_EQ (hooksRun, 0);
}

} // namespace deduvave::test

/*
 * Turns failed thread checks into GoogleTest failures. The constructor registers handle() with
 * ThreadChecks; handle() reports a failure on the test's thread directly and stores one from
 * another thread in a fixed array. OnTestEnd() then drains that array through failPending(). As
 * handle() is static, it shares its state with the listener's methods through the file-level
 * variables.
 */
#include "support/ThreadCheckFailures.h"

#include <array>
#include <atomic>
#include <thread>

namespace deduvave::test
{

namespace
{
    std::atomic<ThreadCheckFailures*> instance { nullptr };
    std::atomic<std::thread::id> testThread {};

    // Failures on other threads wait here for the end of the test: fixed slots, no allocation.
    struct Pending
    {
        std::array<ThreadChecks::Violation, 32> slots {};
        std::array<std::atomic<bool>, 32> filled {};
        std::atomic<int> next { 0 }, lost { 0 };
    };

    Pending pending;
}

ThreadCheckFailures::ThreadCheckFailures()
{
    testThread.store (std::this_thread::get_id());
    instance.store (this);
    ThreadChecks::setHandler (&ThreadCheckFailures::handle);
}

ThreadCheckFailures::~ThreadCheckFailures()
{
    ThreadChecks::setHandler (nullptr);
    instance.store (nullptr);
}

ThreadCheckFailures* ThreadCheckFailures::getInstance() noexcept
{
    return instance.load();
}

void ThreadCheckFailures::handle (const ThreadChecks::Violation& violation)
{
    if (std::this_thread::get_id() == testThread.load())
    {
        ADD_FAILURE_AT (violation.file, violation.line) << "Thread check failed: " << violation.describe();
        return;
    }

    // The atomic increment gives each failing thread an index of its own, so two threads don't
    // write the same slot.
    const auto index = pending.next.fetch_add (1);

    if (index >= (int) pending.slots.size())
    {
        pending.lost.fetch_add (1);
        return;
    }

    pending.slots[(size_t) index] = violation;
    // The release pairs with the acquire in failPending(): whoever sees the flag set also sees the
    // whole violation.
    pending.filled[(size_t) index].store (true, std::memory_order_release);
}

int ThreadCheckFailures::getNumPending() const noexcept
{
    // next keeps counting past the last slot, so it is capped before lost is added: 35 failures
    // give 32 + 3.
    return juce::jmin (pending.next.load(), (int) pending.slots.size()) + pending.lost.load();
}

void ThreadCheckFailures::failPending()
{
    // The exchange takes the count and restarts slot numbering at 0 in one step.
    const auto count = juce::jmin (pending.next.exchange (0), (int) pending.slots.size());

    for (int i = 0; i < count; ++i)
    {
        // A thread that took a slot has all but written it; wait for it rather than lose it.
        while (! pending.filled[(size_t) i].load (std::memory_order_acquire))
            std::this_thread::yield();

        const auto& v = pending.slots[(size_t) i];
        ADD_FAILURE_AT (v.file, v.line) << "Thread check failed on another thread: " << v.describe();
        pending.filled[(size_t) i].store (false);
    }

    if (const auto lost = pending.lost.exchange (0); lost > 0)
        ADD_FAILURE() << lost << " more thread checks failed on other threads";
}

void ThreadCheckFailures::OnTestStart (const ::testing::TestInfo&)
{
    testThread.store (std::this_thread::get_id());
}

void ThreadCheckFailures::OnTestEnd (const ::testing::TestInfo&)
{
    if (getNumPending() > 0)
        failPending();
}

} // namespace deduvave::test

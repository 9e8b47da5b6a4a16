#pragma once

#include <gtest/gtest.h>

#include "engine/threads/ThreadChecks.h"

namespace deduvave::test
{

/** Makes every failed thread check fail the test that caused it.

    A check that fails on the test's own thread fails the test at once, at the check's site.
    One that fails on another thread (a device, MIDI or worker thread the test started) is
    recorded without allocating or locking, and fails the test when it ends; failures that come
    between tests fail the next one to end. main() installs it for the whole test binary.

    In tests the main thread is the message thread; code that stands for the audio thread runs
    under a ScopedAudioThread (GraphHarness does that for its renders). */
class ThreadCheckFailures final : public ::testing::EmptyTestEventListener
{
public:
    ThreadCheckFailures();
    ~ThreadCheckFailures() override;

    /** The one installed in this process, or null. */
    static ThreadCheckFailures* getInstance() noexcept;

    /** Checks that failed on other threads and have not failed a test yet. */
    int getNumPending() const noexcept;

    /** Fails the running test once for each pending check, and forgets them. */
    void failPending();

    void OnTestStart (const ::testing::TestInfo&) override;
    void OnTestEnd (const ::testing::TestInfo&) override;

private:
    static void handle (const ThreadChecks::Violation&);
};

/** Runs fn as the audio thread: under the audio-thread mark, on this thread. */
template <typename Fn>
void onAudioThread (Fn&& fn)
{
    const ScopedAudioThread audioThread;
    fn();
}

} // namespace deduvave::test

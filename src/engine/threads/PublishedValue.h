#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>

namespace deduvave
{

/** Carries the newest of a stream of values from the audio thread to the message thread.

    Contract:
    - one thread publishes (usually the audio thread; any single thread will do): it stores
      and marks, never allocates, locks or waits;
    - the message thread owns the object (construction, destruction, flush) and receives the
      values: a timer hands the callback only the newest value published since the last
      delivery. Bursts coalesce on purpose (an audio-rate input would otherwise flood the
      message queue); values in between are skipped, never queued, so nothing can fill up;
    - the newest value is always delivered; a value published while a delivery reads it may
      be delivered again by the next one, so the receiver treats it as a state to show, not
      an event to count. Nothing is delivered when nothing was published.

    Memory order: the value is stored relaxed, then the flag with release; the message thread
    takes the flag with acquire before reading the value, so the flag publishes the value. */
class PublishedValue : private juce::Timer
{
public:
    /** The callback runs on the message thread. */
    explicit PublishedValue (std::function<void (double)> onMessageThread, int intervalMs = 30)
        : callback (std::move (onMessageThread))
    {
        startTimer (intervalMs);
    }

    ~PublishedValue() override { stopTimer(); }

    /** The publishing thread; never blocks or allocates. */
    void publish (double value) noexcept
    {
        latest.store (value, std::memory_order_relaxed);
        dirty.store (true, std::memory_order_release);   // publishes the value above
    }

    double getLatest() const noexcept { return latest.load (std::memory_order_relaxed); }

    /** Message thread: delivers a waiting value now (tests and shutdown use it). */
    void flush() { timerCallback(); }

private:
    void timerCallback() override
    {
        if (dirty.exchange (false, std::memory_order_acquire))
            callback (latest.load (std::memory_order_relaxed));
    }

    std::function<void (double)> callback;
    std::atomic<double> latest { 0.0 };
    std::atomic<bool> dirty { false };
};

} // namespace deduvave

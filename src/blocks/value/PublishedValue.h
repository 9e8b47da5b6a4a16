#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>

namespace deduvave
{

/** Carries the newest of a stream of values from the audio thread to the message
    thread without waiting or allocating: the audio thread stores and marks; a timer on
    the message thread hands only the newest value to the callback, coalescing bursts
    (an audio-rate input would otherwise flood the message queue). */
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

    /** Any thread; never blocks. */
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

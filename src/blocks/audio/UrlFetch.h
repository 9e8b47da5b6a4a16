#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace deduvave
{

/** Fetches one web resource at a time on a thread of its own, within a time and a size limit,
    and hands the result to the message thread. A new fetch replaces the one under way; the
    destructor abandons a fetch under way (curl is told to stop at its next progress report),
    so no thread outlives its owner: the stream under way is cancelled, which ends a blocking
    read at once.

    Construction, fetch(), destruction and the callback: message thread. */
class UrlFetch : private juce::Thread, private juce::AsyncUpdater
{
public:
    struct Limits
    {
        int timeoutMs = 10000;
        juce::int64 maxBytes = 64 * 1024 * 1024;
    };

    /** Called on the message thread: the bytes, or an error in the blocks' words. */
    using Callback = std::function<void (const juce::String& url, juce::MemoryBlock bytes, const juce::String& error)>;

    explicit UrlFetch (Callback whenDone);
    ~UrlFetch() override;

    void fetch (const juce::String& url, Limits limits);
    void fetch (const juce::String& url) { fetch (url, defaultLimits); }

    /** True while a fetch is under way or its result waits for the message thread. */
    bool isBusy() const;

    static Limits defaultLimits;

private:
    void run() override;
    void handleAsyncUpdate() override;
    void abandon();

    Callback callback;

    juce::CriticalSection lock;   // guards what the thread hands over, and `active`
    juce::WebInputStream* active = nullptr;
    juce::String url, resultUrl, resultError;
    juce::MemoryBlock resultBytes;
    Limits limits;
    std::atomic<bool> waiting { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UrlFetch)
};

} // namespace deduvave

#pragma once

#include "devices/QuietJackMessages.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace deduvave
{

/** Looks, once a second, whether a JACK server of that name answers, and says so once when it
    does. Each look opens and closes a client on JackCallThread without waiting for it: a server
    that is gone or frozen never holds the message thread, and while a look is still inside the
    library no further one starts. The library's own messages about the failed looks stay off
    stderr while the watch lives. Message thread. */
class JackServerWatch final : private juce::Timer
{
public:
    static constexpr int intervalMilliseconds = 1000;

    /** Starts looking at once; onServerAnswers runs on the message thread, once. */
    JackServerWatch (juce::String serverName, std::function<void()> onServerAnswers);
    ~JackServerWatch() override;

private:
    enum class Look { idle, pending, answered, noAnswer };

    void timerCallback() override;

    const juce::String serverName;
    std::function<void()> onServerAnswers;
    std::shared_ptr<std::atomic<Look>> look = std::make_shared<std::atomic<Look>> (Look::idle);   // shared with the job

    // Shared with a look that is still under way, and let go of on the message thread: a look
    // that outlives the watch stays quiet too.
    std::shared_ptr<const QuietJackMessages> quiet = std::make_shared<const QuietJackMessages>();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackServerWatch)
};

} // namespace deduvave

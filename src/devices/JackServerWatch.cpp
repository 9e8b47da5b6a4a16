/*
 * A message-thread timer and a job on JackCallThread pass the state of one look through a shared
 * atomic. A tick reads the last result and, unless a look is pending, posts the next. An answer is
 * therefore reported on the tick after the job stores it, and the timer then stops.
 */
#include "devices/JackServerWatch.h"
#include "devices/JackCallThread.h"
#include "devices/JackClient.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

JackServerWatch::JackServerWatch (juce::String server, std::function<void()> answered)
    : serverName (std::move (server)), onServerAnswers (std::move (answered))
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    timerCallback();
    startTimer (intervalMilliseconds);
}

JackServerWatch::~JackServerWatch()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    stopTimer();
}

void JackServerWatch::timerCallback()
{
    const auto* jack = JackLibrary::get();

    if (jack == nullptr)
    {
        stopTimer();
        return;
    }

    switch (look->load())
    {
        case Look::pending:
            return;   // still inside the library: a frozen server holds the helper, never us

        case Look::answered:
        {
            stopTimer();
            // Moved to a local first, so the function object survives if the call deletes the
            // watch.
            const auto callback = std::exchange (onServerAnswers, nullptr);

            if (callback != nullptr)
                callback();   // may delete this watch

            return;
        }

        case Look::idle:
        case Look::noAnswer:
            break;
    }

    // Stored before posting: the other way round, a quick job's result could be overwritten and
    // looking would stall.
    look->store (Look::pending);

    JackCallThread::post ([jack, server = serverName, result = look, keepQuiet = quiet]() mutable
    {
        auto* client = JackClient::openClient (*jack, JackClient::clientName, server);

        if (client != nullptr)
            jack->client_close (client);

        result->store (client != nullptr ? Look::answered : Look::noAnswer);
        juce::MessageManager::callAsync ([q = std::move (keepQuiet)] {});
    });
}

} // namespace deduvave

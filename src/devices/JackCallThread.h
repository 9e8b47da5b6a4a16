#pragma once

#include <functional>

namespace deduvave
{

/** The one thread that calls into the JACK library for the program (the server's own threads
    aside: they run the audio callback and the notifications).

    A JACK server that stops answering (stopped, swapped out, wedged) holds its client inside the
    library without a time limit. Calls that talk to the server therefore run here, in the order
    given, while the caller waits at most `boundMilliseconds`. When the bound passes, the caller
    gives up and the call is left to finish whenever the server answers again: its thread is
    never joined, and what the call works on must stay alive until it returns, so jobs own
    (share) their objects. While a call is overdue, further calls are refused at once instead of
    queueing behind it: one stuck call costs the user one bound, not one per call.

    The thread and its queue are made on first use and never destroyed: at exit the thread may
    still sit inside the library, and nothing may be torn down under it. Any thread. */
class JackCallThread
{
public:
    /** How long a caller waits for the server. */
    static constexpr int boundMilliseconds = 3000;

    /** What the user reads when the bound passed. */
    static constexpr const char* noAnswerMessage = "The JACK server does not answer.";

    /** Runs the job on the thread and waits for it at most the bound. Returns true when it ran to
        its end; false when the bound passed (the job runs later or still runs) or when an
        earlier call is still overdue (the job never runs). */
    static bool call (std::function<void()> job);

    /** Queues the job without waiting: the way to hand over what must be closed, even behind an
        overdue call. */
    static void post (std::function<void()> job);

    /** True while a call that passed its bound has not returned. */
    static bool isOverdue();

    /** Waits up to the given time for every queued job to finish; true when they did. For tests
        and for code that may wait. */
    static bool waitUntilIdle (int timeoutMilliseconds);
};

} // namespace deduvave

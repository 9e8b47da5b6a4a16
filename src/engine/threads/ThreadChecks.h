#pragma once

#include <juce_events/juce_events.h>

namespace deduvave
{

/** Marks the current thread as the audio thread for the scope's lifetime.
    The device callbacks put one at the top of each callback so that code reached
    from it can check where it runs. Cheap: one thread-local write. */
class ScopedAudioThread
{
public:
    ScopedAudioThread() noexcept : previous (current)  { current = true; }
    ~ScopedAudioThread() noexcept                      { current = previous; }

    /** One thread-local read: cheap enough for every block of every callback. */
    static bool isAudioThread() noexcept               { return current; }

private:
    static inline thread_local bool current = false;
    bool previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedAudioThread)
};

/** Where code may run, checked in every build type (not through jassert, which release builds
    drop). A check that fails calls the violation handler and goes on: the application never
    stops because of a check.

    The audio thread is whatever runs under a ScopedAudioThread; the message thread is JUCE's.
    A thread can be both (a test, or an offline render, that renders on the message thread):
    message-thread checks look at the thread only, audio-thread checks at the mark only.

    The handler may be called on the audio thread, so it must neither allocate nor block. The
    default one records each failing site once in a fixed table and writes the log line on the
    message thread (at once when it fails there, else at the next flush). */
class ThreadChecks
{
public:
    enum class Rule { audioThread, messageThread, notAudioThread };

    struct Violation
    {
        const char* file = nullptr;
        int line = 0;
        Rule rule = Rule::audioThread;
        bool onAudioThread = false, onMessageThread = false;

        /** "file:line: must run on the message thread, ran on the audio thread". Allocates. */
        juce::String describe() const;
    };

    using Handler = void (*) (const Violation&);

    /** Replaces the handler; null brings back the default one. Any thread. */
    static void setHandler (Handler handler) noexcept;
    static Handler getHandler() noexcept;

    /** Called by the check macros when a rule fails; kept out of line so the checks stay small. */
    static void fail (const char* file, int line, Rule rule) noexcept;

    /** Whether the caller runs on the message thread. Takes no lock: any thread. */
    static bool isMessageThread() noexcept;

    /** The default handler. */
    static void logOncePerSite (const Violation& violation);

    /** Writes the sites the default handler recorded away from the message thread. Message thread. */
    static void flushLog();

    /** Makes sure recorded sites get written: starts a slow message-thread timer that flushes
        the log (once per process). Message thread. */
    static void startLogFlushing();
};

} // namespace deduvave

/** The caller runs on the audio thread (under a ScopedAudioThread). */
#define DEDUVAVE_ASSERT_AUDIO_THREAD \
    do { if (! ::deduvave::ScopedAudioThread::isAudioThread()) \
             ::deduvave::ThreadChecks::fail (__FILE__, __LINE__, ::deduvave::ThreadChecks::Rule::audioThread); } while (false)

/** The caller runs on the message thread. */
#define DEDUVAVE_ASSERT_MESSAGE_THREAD \
    do { if (! ::deduvave::ThreadChecks::isMessageThread()) \
             ::deduvave::ThreadChecks::fail (__FILE__, __LINE__, ::deduvave::ThreadChecks::Rule::messageThread); } while (false)

/** The caller does not run on the audio thread. */
#define DEDUVAVE_ASSERT_NOT_AUDIO_THREAD \
    do { if (::deduvave::ScopedAudioThread::isAudioThread()) \
             ::deduvave::ThreadChecks::fail (__FILE__, __LINE__, ::deduvave::ThreadChecks::Rule::notAudioThread); } while (false)

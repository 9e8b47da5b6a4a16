#include "engine/threads/ThreadChecks.h"

#include "engine/gui_seams/FramePacedTimer.h"

#include <array>
#include <atomic>

namespace deduvave
{

namespace
{
    std::atomic<ThreadChecks::Handler> handler { &ThreadChecks::logOncePerSite };

    /** The failing sites the default handler has seen, each once. Slots are claimed without
        locks, so the audio thread can record a site; only the message thread writes the log. */
    struct SiteLog
    {
        enum State { empty, claimed, recorded, logged };

        struct Site
        {
            std::atomic<int> state { empty };
            std::atomic<const char*> file { nullptr };
            std::atomic<int> line { 0 }, rule { 0 };
            std::atomic<bool> onAudioThread { false }, onMessageThread { false };
        };

        std::array<Site, 64> sites;
        std::atomic<int> lost { 0 }, lostLogged { 0 };

        void record (const ThreadChecks::Violation& v) noexcept
        {
            for (auto& site : sites)
            {
                auto state = site.state.load (std::memory_order_acquire);

                if (state == empty && site.state.compare_exchange_strong (state, claimed, std::memory_order_acq_rel))
                {
                    site.file.store (v.file, std::memory_order_relaxed);
                    site.line.store (v.line, std::memory_order_relaxed);
                    site.rule.store ((int) v.rule, std::memory_order_relaxed);
                    site.onAudioThread.store (v.onAudioThread, std::memory_order_relaxed);
                    site.onMessageThread.store (v.onMessageThread, std::memory_order_relaxed);
                    site.state.store (recorded, std::memory_order_release);
                    return;
                }

                // A site being claimed by another thread right now may be this one: at worst logged twice.
                if (state >= recorded && site.line.load (std::memory_order_relaxed) == v.line
                     && site.file.load (std::memory_order_relaxed) == v.file)
                    return;
            }

            lost.fetch_add (1, std::memory_order_relaxed);
        }

        void flush()
        {
            for (auto& site : sites)
            {
                if (site.state.load (std::memory_order_acquire) != recorded)
                    continue;

                ThreadChecks::Violation v;
                v.file = site.file.load (std::memory_order_relaxed);
                v.line = site.line.load (std::memory_order_relaxed);
                v.rule = (ThreadChecks::Rule) site.rule.load (std::memory_order_relaxed);
                v.onAudioThread = site.onAudioThread.load (std::memory_order_relaxed);
                v.onMessageThread = site.onMessageThread.load (std::memory_order_relaxed);
                site.state.store (logged, std::memory_order_release);
                juce::Logger::writeToLog ("Thread check failed: " + v.describe());
            }

            if (const auto n = lost.load (std::memory_order_relaxed); n != lostLogged.exchange (n))
                juce::Logger::writeToLog ("Thread checks failed at " + juce::String (n) + " more sites");
        }
    };

    SiteLog& siteLog()
    {
        static SiteLog log;
        return log;
    }

    // On the window's frames while there is one: no wake-up of its own at rest.
    class LogFlusher final : public FramePacedTimer,
                             public juce::DeletedAtShutdown
    {
    public:
        LogFlusher() { startTimer (1000); }
        ~LogFlusher() override { clearSingletonInstance(); }
        void timerCallback() override { ThreadChecks::flushLog(); }

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (LogFlusher)
    };

    JUCE_IMPLEMENT_SINGLETON (LogFlusher)

    const char* ruleText (ThreadChecks::Rule rule) noexcept
    {
        switch (rule)
        {
            case ThreadChecks::Rule::audioThread:    return "must run on the audio thread";
            case ThreadChecks::Rule::messageThread:  return "must run on the message thread";
            case ThreadChecks::Rule::notAudioThread: return "must not run on the audio thread";
        }

        return "";
    }
}

juce::String ThreadChecks::Violation::describe() const
{
    const auto where = onAudioThread ? (onMessageThread ? "the message thread marked as audio thread" : "the audio thread")
                                     : (onMessageThread ? "the message thread" : "another thread");

    return juce::File::createFileWithoutCheckingPath (file != nullptr ? file : "").getFileName() + ":" + juce::String (line)
           + ": " + ruleText (rule) + ", ran on " + where;
}

void ThreadChecks::setHandler (Handler newHandler) noexcept
{
    handler.store (newHandler != nullptr ? newHandler : &logOncePerSite);
}

ThreadChecks::Handler ThreadChecks::getHandler() noexcept
{
    return handler.load();
}

bool ThreadChecks::isMessageThread() noexcept
{
    // The library's own check takes a lock (held while the message thread is being changed,
    // which this program never does after start-up): too dear for the checks made for every
    // block an open makes, and a wait where a failed check is reported on the audio thread.
    // The thread's ID is read as the library reads it to tell whether the message manager is
    // locked by the caller.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}

void ThreadChecks::fail (const char* file, int line, Rule rule) noexcept
{
    Violation v;
    v.file = file;
    v.line = line;
    v.rule = rule;
    v.onAudioThread = ScopedAudioThread::isAudioThread();
    v.onMessageThread = isMessageThread();
    handler.load() (v);
}

void ThreadChecks::logOncePerSite (const Violation& violation)
{
    siteLog().record (violation);

    if (violation.onMessageThread && ! violation.onAudioThread)
        flushLog();
}

void ThreadChecks::flushLog()
{
    if (isMessageThread())
        siteLog().flush();
}

void ThreadChecks::startLogFlushing()
{
    if (isMessageThread())
        LogFlusher::getInstance();
}

} // namespace deduvave

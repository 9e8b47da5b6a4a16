/*
 * Holds two process-wide atomics, the installed poll and the noted message thread's id, so that
 * threads can read either without locking. Until a thread is noted, isMessageThread() answers
 * false everywhere.
 */
#include "scripting/lua/ScriptHandOver.h"

#include <atomic>

namespace deduvave
{
namespace
{
    std::atomic<ScriptHandOver::Poll*> installedPoll { nullptr };
    std::atomic<juce::Thread::ThreadID> notedMessageThread { nullptr };
}

void ScriptHandOver::install (Poll& poll)
{
    noteMessageThread();
    // The release half pairs with getPoll()'s acquire, so a thread that sees the pointer also sees
    // the poll fully built.
    auto* previous = installedPoll.exchange (&poll, std::memory_order_acq_rel);
    jassert (previous == nullptr || previous == &poll);   // one poll for the program's life
    juce::ignoreUnused (previous);
}

ScriptHandOver::Poll* ScriptHandOver::getPoll() noexcept
{
    return installedPoll.load (std::memory_order_acquire);
}

void ScriptHandOver::noteMessageThread() noexcept
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
    {
        notedMessageThread.store (mm->getCurrentMessageThread(), std::memory_order_release);
        return;
    }
    // Without a MessageManager the first caller wins; later calls from other threads leave its id
    // in place.
    juce::Thread::ThreadID none = nullptr;
    notedMessageThread.compare_exchange_strong (none, juce::Thread::getCurrentThreadId());
}

bool ScriptHandOver::isMessageThread() noexcept
{
    return juce::Thread::getCurrentThreadId() == notedMessageThread.load (std::memory_order_acquire);
}

} // namespace deduvave

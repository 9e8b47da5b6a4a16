#pragma once

#include "engine/threads/SpscQueue.h"
#include "scripting/expression/ScriptEngine.h"

#include <atomic>
#include <memory>

namespace deduvave
{

/** Hands freshly compiled scripts from the message thread to the audio thread, so that a
    compile never touches the script being evaluated.

    Contract:
    - the message thread publishes a script; a published script the audio thread has not
      taken yet is replaced (and deleted) by a newer one;
    - the audio thread asks for the current script at the start of each block: it takes the
      newest published one when there is room to retire the one it ran before, never
      allocating, locking or waiting;
    - retired scripts go back to the message thread through a bounded queue and are deleted
      there, on the next publish() or collect(); the audio thread never deletes anything;
    - destruction: message thread, with the audio thread no longer running the block. */
class ScriptSlot
{
public:
    ScriptSlot() = default;

    ~ScriptSlot()
    {
        collect();
        delete pending.exchange (nullptr);
        delete active;
    }

    /** Message thread. */
    void publish (std::unique_ptr<CompiledScript> script)
    {
        collect();
        delete pending.exchange (script.release(), std::memory_order_acq_rel);
    }

    /** Message thread: deletes what the audio thread retired. */
    void collect()
    {
        CompiledScript* old = nullptr;
        while (retired.tryPop (old))
            delete old;
    }

    /** Audio thread: the script to evaluate now, or null before the first one compiled and
        while the one published last is halted (until a newer one is published). */
    CompiledScript* current() noexcept
    {
        if (pending.load (std::memory_order_relaxed) != nullptr && retired.getNumReady() < retired.getCapacity())
        {
            if (auto* fresh = pending.exchange (nullptr, std::memory_order_acq_rel))
            {
                if (active != nullptr)
                    retired.tryPush (active);   // cannot fail: only this thread pushes, and there was room
                active = fresh;
            }
        }
        return active != nullptr && ! active->isHalted() ? active : nullptr;
    }

    /** Audio thread, or the message thread while the audio thread does not run the block. */
    CompiledScript* peekActive() const noexcept   { return active; }

private:
    std::atomic<CompiledScript*> pending { nullptr };
    CompiledScript* active = nullptr;   // audio thread
    SpscQueue<CompiledScript*, 8> retired;

    JUCE_DECLARE_NON_COPYABLE (ScriptSlot)
};

} // namespace deduvave

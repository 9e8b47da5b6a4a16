/*
 * Keeps a flag per thread; each scope restores the value it found, so an inner scope's end leaves
 * it set.
 */
#include "engine/ThreadChecks.h"

namespace deduvave
{

namespace
{
    thread_local bool onAudioThread = false;
}

ScopedAudioThread::ScopedAudioThread() noexcept : previous (onAudioThread) { onAudioThread = true; }
ScopedAudioThread::~ScopedAudioThread() noexcept { onAudioThread = previous; }
bool ScopedAudioThread::isAudioThread() noexcept { return onAudioThread; }

} // namespace deduvave

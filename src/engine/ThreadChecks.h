#pragma once

#include <juce_events/juce_events.h>

namespace deduvave
{

/** Marks the current thread as the audio thread for the scope's lifetime.
    The render path puts one at the top of each callback so that code reached
    from it can assert where it runs. Cheap: one thread-local write. */
class ScopedAudioThread
{
public:
    ScopedAudioThread() noexcept;
    ~ScopedAudioThread() noexcept;

    static bool isAudioThread() noexcept;

private:
    bool previous;
};

} // namespace deduvave

/** Asserts (debug builds) that the caller is on the message thread. */
#define DEDUVAVE_ASSERT_MESSAGE_THREAD jassert (juce::MessageManager::existsAndIsCurrentThread())

/** Asserts (debug builds) that the caller is not on the audio thread. */
#define DEDUVAVE_ASSERT_NOT_AUDIO_THREAD jassert (! ::deduvave::ScopedAudioThread::isAudioThread())

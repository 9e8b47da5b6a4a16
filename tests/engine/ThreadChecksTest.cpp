/*
 * Checks that a ScopedAudioThread marks the thread it is made on as the audio thread until it is
 * destroyed, and that another thread does not see the mark.
 */
#include <gtest/gtest.h>
#include "engine/ThreadChecks.h"
#include <thread>

using deduvave::ScopedAudioThread;

TEST (ThreadChecks, AudioThreadMarkIsPerThreadAndScoped)
{
    EXPECT_FALSE (ScopedAudioThread::isAudioThread());
    {
        ScopedAudioThread mark;
        EXPECT_TRUE (ScopedAudioThread::isAudioThread());
        bool seenElsewhere = true;
        std::thread ([&] { seenElsewhere = ScopedAudioThread::isAudioThread(); }).join();
        EXPECT_FALSE (seenElsewhere);
    }
    EXPECT_FALSE (ScopedAudioThread::isAudioThread());
}

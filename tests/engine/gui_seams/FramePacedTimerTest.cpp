// Message-thread timers that ride on a window's frames while one drives them, and on a juce::Timer
// of their own otherwise, switching as the window comes and goes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/HandOverFrameDriver.h"
#include "engine/gui_seams/FramePacedTimer.h"
#include "engine/threads/HandOverPoll.h"
#include "support/Display.h"
#include "support/MessagePump.h"

using namespace deduvave;

namespace
{
    struct FramePacedTestTimer final : FramePacedTimer
    {
        void timerCallback() override
        {
            ++calls;
            if (onCall)
                onCall();
        }

        int calls = 0;
        std::function<void()> onCall;
    };
}

TEST (FramePacedTimer, WithoutFramesItsOwnTimerPacesItUntilStopped)
{
    // A window an earlier test left behind would still drive frames: that is a fault of its own.
    ASSERT_FALSE (FramePacedTimer::isOnFrames()) << "a window of an earlier test still drives frames";

    FramePacedTestTimer timer;
    EXPECT_FALSE (timer.isTimerRunning());
    const auto runningBefore = FramePacedTimer::countRunning();

    timer.startTimer (15);
    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), 15);
    EXPECT_TRUE (timer.isOnOwnTimer());
    EXPECT_EQ (FramePacedTimer::countRunning(), runningBefore + 1);
    ASSERT_TRUE (test::pumpUntil ([&] { return timer.calls >= 3; }, 3000));

    timer.stopTimer();
    EXPECT_FALSE (timer.isOnOwnTimer());
    EXPECT_EQ (FramePacedTimer::countRunning(), runningBefore);
    const auto calls = timer.calls;
    test::pumpMessages (80);
    EXPECT_EQ (timer.calls, calls) << "stopped";

    timer.startTimer (0);
    EXPECT_FALSE (timer.isTimerRunning()) << "a period of 0 stops it, as a juce::Timer's does";
}

TEST (DesktopFramePacedTimer, AWindowsFramesPaceItWithNoTimerOfItsOwnAndItsTimerTakesOverWhenTheWindowGoes)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";
    ASSERT_FALSE (FramePacedTimer::isOnFrames()) << "a window of an earlier test still drives frames";

    FramePacedTestTimer slow, fast;
    slow.startTimer (40);
    fast.startTimer (20);
    ASSERT_TRUE (slow.isOnOwnTimer());

    auto window = std::make_unique<juce::Component> ("frame-paced test window");
    window->setBounds (10, 10, 120, 80);
    HandOverFrameDriver driver (*window);
    window->addToDesktop (0);
    window->setVisible (true);
    ASSERT_TRUE (FramePacedTimer::isOnFrames());
    EXPECT_FALSE (slow.isOnOwnTimer()) << "the frames tick anyway";
    EXPECT_FALSE (fast.isOnOwnTimer());

    // Each keeps its own period on the frames: the fast one runs about twice as often.
    const auto slowBefore = slow.calls, fastBefore = fast.calls;
    ASSERT_TRUE (test::pumpUntil ([&] { return slow.calls >= slowBefore + 6; }, 5000)) << "called on the frames";
    EXPECT_GT (fast.calls - fastBefore, slow.calls - slowBefore);

    // A timer started on frames gets no timer of its own either.
    FramePacedTestTimer later;
    later.startTimer (30);
    EXPECT_FALSE (later.isOnOwnTimer());
    ASSERT_TRUE (test::pumpUntil ([&] { return later.calls >= 2; }, 3000));

    // A callback that deletes another timer due on the same frame, and stops itself.
    auto doomed = std::make_unique<FramePacedTestTimer>();
    doomed->startTimer (20);
    later.onCall = [&] { doomed.reset(); later.stopTimer(); };
    ASSERT_TRUE (test::pumpUntil ([&] { return doomed == nullptr; }, 3000));
    EXPECT_FALSE (later.isTimerRunning());
    const auto laterCalls = later.calls;
    test::pumpMessages (80);   // time for another call, which must not come
    EXPECT_EQ (later.calls, laterCalls);

    // The window goes: the running timers move to timers of their own and keep being called.
    window.reset();
    EXPECT_FALSE (FramePacedTimer::isOnFrames());
    EXPECT_TRUE (slow.isOnOwnTimer());
    EXPECT_TRUE (fast.isOnOwnTimer());
    EXPECT_FALSE (later.isOnOwnTimer()) << "stopped stays stopped";
    const auto slowOnOwn = slow.calls;
    EXPECT_TRUE (test::pumpUntil ([&] { return slow.calls >= slowOnOwn + 2; }, 3000));
}

// The message thread's one poll of what other threads raise: its own timer runs only while no
// window drives it, fast while work comes and at rest otherwise; a window on the desktop runs it
// on its frames instead.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/HandOverFrameDriver.h"
#include "engine/threads/HandOverPoll.h"
#include "support/Display.h"
#include "support/MessagePump.h"

using namespace deduvave;

namespace
{
    std::atomic<bool> handOverTestRaised { false };
    std::atomic<int> handOverTestActed { 0 };

    bool handOverTestClient()
    {
        if (! handOverTestRaised.exchange (false))
            return false;

        ++handOverTestActed;
        return true;
    }

    void handOverTestRaiseFromAnotherThread()
    {
        std::thread ([] { handOverTestRaised.store (true); }).join();
    }

    struct HandOverTestRecord
    {
        HandOverTestRecord()  { HandOverPoll::addClient (&handOverTestClient); HandOverPoll::retain(); }
        ~HandOverTestRecord() { HandOverPoll::release(); }
    };
}

TEST (HandOverPoll, ItsTimerTicksFastWhileWorkComesRestsOtherwiseAndStopsWithTheLastRecord)
{
    const bool othersRetained = HandOverPoll::getNumRetained() > 0;
    {
        HandOverTestRecord record;
        ASSERT_TRUE (HandOverPoll::isTimerRunning());

        // Nothing raised: it slows down to its resting pace.
        ASSERT_TRUE (test::pumpUntil ([] { return HandOverPoll::getTimerInterval() == HandOverPoll::restingMs; }, 5000));

        // A raise is acted on, once, and brings the fast pace back.
        const auto acted = handOverTestActed.load();
        handOverTestRaiseFromAnotherThread();
        ASSERT_TRUE (test::pumpUntil ([&] { return handOverTestActed.load() == acted + 1; }));
        EXPECT_EQ (HandOverPoll::getTimerInterval(), HandOverPoll::fastMs);
        test::pumpMessages (100);   // time for another call, which must not come
        EXPECT_EQ (handOverTestActed.load(), acted + 1);
    }

    if (! othersRetained)
    {
        EXPECT_FALSE (HandOverPoll::isTimerRunning()) << "nothing left to look at";
    }
}

TEST (DesktopHandOverPoll, AWindowOnTheDesktopRunsThePollOnItsFramesAndItsTimerStops)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    HandOverTestRecord record;
    auto window = std::make_unique<juce::Component> ("hand-over test window");
    window->setBounds (10, 10, 120, 80);
    auto driver = std::make_unique<HandOverFrameDriver> (*window);
    EXPECT_FALSE (driver->isDriving()) << "not on the desktop yet";
    EXPECT_TRUE (HandOverPoll::isTimerRunning());

    window->addToDesktop (0);
    window->setVisible (true);
    EXPECT_TRUE (driver->isDriving());
    EXPECT_TRUE (HandOverPoll::isOnFrames());
    EXPECT_FALSE (HandOverPoll::isTimerRunning()) << "the frames tick anyway";

    const auto polls = HandOverPoll::getPollsSoFar();
    const auto acted = handOverTestActed.load();
    handOverTestRaiseFromAnotherThread();
    ASSERT_TRUE (test::pumpUntil ([&] { return handOverTestActed.load() == acted + 1; }));
    EXPECT_GT (HandOverPoll::getPollsSoFar(), polls);
    EXPECT_FALSE (HandOverPoll::isTimerRunning());

    // The window deleted under its driver: the frames stop and the timer takes over.
    window.reset();
    EXPECT_FALSE (driver->isDriving());
    EXPECT_FALSE (HandOverPoll::isOnFrames());
    EXPECT_TRUE (HandOverPoll::isTimerRunning());

    handOverTestRaiseFromAnotherThread();
    EXPECT_TRUE (test::pumpUntil ([&] { return handOverTestActed.load() == acted + 2; }));

    // A driver that goes while its window stays on the desktop hands over to the timer too.
    juce::Component other ("hand-over second window");
    other.setBounds (10, 10, 120, 80);
    other.addToDesktop (0);
    driver = std::make_unique<HandOverFrameDriver> (other);
    EXPECT_TRUE (driver->isDriving());
    EXPECT_FALSE (HandOverPoll::isTimerRunning());
    driver.reset();
    EXPECT_TRUE (HandOverPoll::isTimerRunning());
}

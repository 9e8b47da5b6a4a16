#include "engine/gui_seams/SettlingTimer.h"

#include <gtest/gtest.h>
#include <vector>

using namespace deduvave;

namespace
{
/** Answers its ticks from a script: true where the tick is to show something new. */
struct ScriptedPoll final : SettlingTimer
{
    explicit ScriptedPoll (Schedule s) : SettlingTimer (s) {}

    bool tick() override
    {
        ++ticks;
        if (stopOnTick)
            stopTicking();
        return news;
    }

    bool news = false, stopOnTick = false;
    int ticks = 0;
};
}

TEST (SettlingTimer, QuietTicksSlowItStepByStepToItsRestAndNewsBringsTheFastPaceBack)
{
    ScriptedPoll poll ({ 50, 400, 3 });
    EXPECT_FALSE (poll.isTicking()) << "it ticks only once told to";

    poll.tickFast();
    EXPECT_EQ (poll.getTickInterval(), 50);

    // Each run of three quiet ticks doubles the interval, up to the rest and no further.
    struct Step { int quietTicks; int interval; bool resting; };
    const std::vector<Step> steps { { 2, 50, false }, { 1, 100, false }, { 3, 200, false },
                                    { 3, 400, true }, { 9, 400, true } };
    for (const auto& step : steps)
    {
        for (int i = 0; i < step.quietTicks; ++i)
            poll.tickNow();
        EXPECT_EQ (poll.getTickInterval(), step.interval) << "after " << poll.ticks << " ticks";
        EXPECT_EQ (poll.isResting(), step.resting);
    }

    // One tick with news: the fast pace at once, and the count of quiet ticks starts again.
    poll.news = true;
    poll.tickNow();
    EXPECT_EQ (poll.getTickInterval(), 50);
    poll.news = false;
    poll.tickNow();
    poll.tickNow();
    EXPECT_EQ (poll.getTickInterval(), 50) << "two quiet ticks are not yet a run of three";
    poll.tickNow();
    EXPECT_EQ (poll.getTickInterval(), 100);

    // Told again to tick fast (its display came back), from any pace.
    poll.tickFast();
    EXPECT_EQ (poll.getTickInterval(), 50);
}

TEST (SettlingTimer, APollThatStopsItselfStaysStoppedAndTheCountsFollowEveryInstance)
{
    const auto ticking = SettlingTimer::countTicking();
    const auto unsettled = SettlingTimer::countUnsettled();
    const auto ticksBefore = SettlingTimer::getTicksSoFar();

    ScriptedPoll fast ({ 100, 400, 2 }), resting ({ 100, 100, 1 });
    fast.tickFast();
    resting.tickFast();   // a schedule whose fast pace is its rest rests from the start
    EXPECT_EQ (SettlingTimer::countTicking(), ticking + 2);
    EXPECT_EQ (SettlingTimer::countUnsettled(), unsettled + 1);

    // A tick that finds its display gone stops the poll, news or not.
    fast.stopOnTick = true;
    fast.news = true;
    fast.tickNow();
    EXPECT_FALSE (fast.isTicking());
    EXPECT_EQ (SettlingTimer::countUnsettled(), unsettled);
    EXPECT_EQ (SettlingTimer::getTicksSoFar(), ticksBefore + 1);

    {
        ScriptedPoll gone ({ 10, 20, 1 });
        gone.tickFast();
        EXPECT_EQ (SettlingTimer::countTicking(), ticking + 2);
    }
    EXPECT_EQ (SettlingTimer::countTicking(), ticking + 1) << "a deleted poll is no longer counted";
}

// The long press that opens menus under a finger, timed against the real clock.
#include "ui/structure/LongPress.h"
#include "ui/structure/TouchInput.h"
#include "support/Display.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>

namespace deduvave::test
{

// The library's timer thread counts time it slept before a timer started, so a plain timer
// started while it sleeps fires early by up to a tenth of a second. A press made at any moment
// of that sleep must still be held the whole time before its menu opens.
TEST (LongPress, TheMenuWaitsForTheWholeHoldWhenEverThePressCame)
{
    for (const int offsetMs : { 0, 25, 50, 75, 95 })
    {
        SCOPED_TRACE (offsetMs);
        double pressedAt = 0.0, heldFor = -1.0;
        int calls = 0;
        LongPress press ([&]
        {
            heldFor = juce::Time::getMillisecondCounterHiRes() - pressedAt;
            ++calls;
        });

        pumpMessages (150);   // no timer runs: the timer thread sleeps its longest
        juce::Thread::sleep (offsetMs);
        pressedAt = juce::Time::getMillisecondCounterHiRes();
        press.begin();
        ASSERT_TRUE (pumpUntil ([&] { return calls > 0; }, 5000)) << "holding still opened nothing";
        EXPECT_GE (heldFor, (double) LongPress::holdMs);
        pumpMessages (100);
        EXPECT_EQ (calls, 1) << "one hold, one menu";
        EXPECT_FALSE (press.isPending());
    }
}

TEST (LongPress, AFingerThatMovesOrLiftsOpensNothing)
{
    int calls = 0;
    LongPress press ([&] { ++calls; });

    press.begin();
    pumpMessages (LongPress::holdMs / 2);
    press.cancel();
    EXPECT_FALSE (press.isPending());
    pumpMessages (LongPress::holdMs + 200);
    EXPECT_EQ (calls, 0);

    // A new press after a cancelled one counts from its own start.
    press.begin();
    EXPECT_TRUE (press.isPending());
    EXPECT_TRUE (pumpUntil ([&] { return calls == 1; }, 5000));
}

} // namespace deduvave::test

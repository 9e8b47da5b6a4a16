#include "support/StuckTestAlarm.h"

namespace deduvave::test::stuck_test_alarm_test
{

// A step that ends disarms its bound; one that outlasts its own ends the program, naming the
// step and the test.
TEST (StuckTestAlarm, EndsTheProgramOnlyWhenAnArmedStepOutlastsItsBound)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (
        {
            StuckTestAlarm alarm;
            alarm.arm ("doing the first step", std::chrono::seconds (1));
            alarm.disarm();
            std::this_thread::sleep_for (std::chrono::milliseconds (1500));
            alarm.arm ("doing the second step", std::chrono::seconds (1));
            std::this_thread::sleep_for (std::chrono::seconds (10));
        },
        "StuckTestAlarm.EndsTheProgramOnlyWhenAnArmedStepOutlastsItsBound: stuck for 1 s doing the second step");

    // Re-armed in time and let go: the alarm ends quietly with its owner.
    StuckTestAlarm alarm;
    alarm.arm ("a step", std::chrono::seconds (1));
    alarm.arm ("a longer step", std::chrono::seconds (60));
    std::this_thread::sleep_for (std::chrono::milliseconds (1200));
}

} // namespace deduvave::test::stuck_test_alarm_test

#include "engine/events/RefusalLog.h"

#include <gtest/gtest.h>

using namespace deduvave;

namespace refusal_log_test
{

TEST (RefusalLog, WhenItMayNotReportALookGivesNothingAndChangesNothing)
{
    // A run of counts as the audio thread leaves them between looks: a run starts, goes on,
    // ends, stays quiet, and starts again. Wherever mayReport says no, a look gives no line;
    // wherever a look gives a line, mayReport said yes.
    struct Look { std::uint32_t count; bool line; };
    const Look looks[] = { { 0, false }, { 0, false }, { 3, true }, { 5, false }, { 5, true },
                           { 5, false }, { 5, false }, { 9, true }, { 9, true }, { 9, false } };

    RefusalLog log, twin;   // twin is looked at every time, log only when it may report
    EventCapacity::Counter counter { 0 };
    int lines = 0;

    for (const auto& look : looks)
    {
        counter = look.count;
        const auto may = log.mayReport (counter);
        const auto line = may ? log.check ("Block \"A\"", counter) : juce::String();
        const auto always = twin.check ("Block \"A\"", counter);

        EXPECT_EQ (line, always) << "at count " << look.count;
        EXPECT_EQ (line.isNotEmpty(), look.line) << "at count " << look.count;
        EXPECT_TRUE (may || always.isEmpty()) << "at count " << look.count;
        EXPECT_EQ (log.isInRun(), twin.isInRun());
        lines += line.isNotEmpty() ? 1 : 0;
    }

    EXPECT_EQ (lines, 4);
    EXPECT_FALSE (log.mayReport (counter));
}

} // namespace refusal_log_test

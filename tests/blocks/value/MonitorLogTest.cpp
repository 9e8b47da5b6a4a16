/*
 * Feeds hand-made entries to a MonitorLog and checks the text lines it builds from them. Entries
 * wait in the log until makeLines is called with a pass number, which turns those of earlier
 * passes into lines, one for each pass and position. The tests also pin the limits on both stages,
 * waiting entries and finished lines, where the oldest go first.
 */
#include <gtest/gtest.h>

#include "blocks/value/MonitorLog.h"

namespace deduvave
{
namespace
{

MonitorLog::Entry entry (int block, int position, int input, double value, juce::int64 timeMs = 1700000000123)
{
    // The braces fill Entry with the input before the position, while the helper takes the
    // position first.
    return { timeMs, block, input, position, value };
}

TEST (MonitorLog, LineHasFixedColumns)
{
    MonitorLog log;
    log.add (entry (1234, 17, 0, 0.5));
    log.add (entry (1234, 17, 2, -12.0));
    ASSERT_TRUE (log.makeLines (1235));
    ASSERT_EQ (log.getLines().size(), 1);

    const auto spaces = juce::String::repeatedString (" ", 7);
    // Input 1 got no value, so seven spaces stand in its column; the loop adds inputs 3 to 7 the
    // same way.
    juce::String expected = MonitorLog::formatTime (1700000000123) + " 1234   17      0.50 " + spaces + "  -12.00";
    for (int i = 0; i < 5; ++i)
        expected << " " << spaces;

    const auto& line = log.getLines()[0];
    EXPECT_EQ (line.text, expected);
    EXPECT_EQ (line.text.length(), 88);
    EXPECT_EQ (line.block, 1234);
    EXPECT_EQ (line.position, 17);
    EXPECT_TRUE (MonitorLog::formatTime (1700000000123).endsWith (".123"));
}

TEST (MonitorLog, GroupsByPassAndPositionAndKeepsTheFirstValueOfAnInput)
{
    MonitorLog log;
    log.add (entry (1, 3, 0, 1.0));
    log.add (entry (1, 3, 0, 2.0));    // same input, same position: not shown
    log.add (entry (1, 10, 1, 3.0));
    log.add (entry (2, 3, 0, 4.0));    // a pass still being recorded stays waiting
    ASSERT_TRUE (log.makeLines (2));

    ASSERT_EQ (log.getLines().size(), 2);
    EXPECT_EQ (log.getLines()[0].position, 3);
    EXPECT_TRUE (log.getLines()[0].text.contains ("   1.00"));
    EXPECT_FALSE (log.getLines()[0].text.contains ("2.00"));
    EXPECT_EQ (log.getLines()[1].position, 10);
    EXPECT_EQ (log.getNumPending(), 1);

    EXPECT_TRUE (log.makeLines (3));
    EXPECT_EQ (log.getLines().size(), 3);
    EXPECT_EQ (log.getLines()[2].block, 2);
}

TEST (MonitorLog, KeepsTheNewestTwentyLinesSorted)
{
    MonitorLog log;
    for (int p = 0; p < 30; ++p)
        log.add (entry (5, p, 0, p));
    ASSERT_TRUE (log.makeLines (6));
    ASSERT_EQ (log.getLines().size(), MonitorLog::maxLines);
    // Positions 0 to 29 make 30 lines, so the first ten fall off and 10 to 29 stay.
    EXPECT_EQ (log.getLines().getFirst().position, 10);
    EXPECT_EQ (log.getLines().getLast().position, 29);
    EXPECT_FALSE (log.makeLines (6));
}

TEST (MonitorLog, WaitingEntriesAreBoundedAndTheOldestGoFirst)
{
    MonitorLog log (100);
    for (int i = 0; i < 250; ++i)
        log.add (entry (i, 0, 0, i));
    EXPECT_EQ (log.getNumPending(), 100);
    EXPECT_EQ (log.getNumDropped(), 150);

    ASSERT_TRUE (log.makeLines (1000));
    // Passes 150 to 249 were still waiting, and the limit of twenty lines leaves 230 to 249.
    EXPECT_EQ (log.getLines().getFirst().block, 230);
    EXPECT_EQ (log.getLines().getLast().block, 249);
}

TEST (MonitorLog, NewBlockSizeDropsPositionsItNoLongerHas)
{
    MonitorLog log;
    log.add (entry (1, 10, 0, 1.0));
    log.add (entry (1, 100, 0, 1.0));
    log.dropPositionsFrom (64);
    EXPECT_EQ (log.getNumPending(), 1);
}

} // namespace
} // namespace deduvave

#pragma once

#include <juce_core/juce_core.h>
#include <deque>

namespace deduvave
{

/** The message-thread side of the Monitor\Debugger: the recorded events waiting to be
    shown (bounded: the oldest are dropped first) and the log lines made from them.
    Message thread only. */
class MonitorLog
{
public:
    struct Entry
    {
        juce::int64 timeMs = 0;   // wall clock, milliseconds since 1970
        int block = 0;            // processing pass
        int input = 0;            // 0 to 7
        int position = 0;         // sample position in the pass
        double value = 0.0;
    };

    struct Line
    {
        int block = 0;
        int position = 0;
        juce::String text;
    };

    static constexpr int maxLines = 20;
    static constexpr int defaultMaxPending = 8192;
    static constexpr const char* lineFormat = "{time} {block} {pos} {0} {1} {2} {3} {4} {5} {6} {7}";

    explicit MonitorLog (int maxPendingEntries = defaultMaxPending) : maxPending (maxPendingEntries) {}

    /** Adds a recorded entry; beyond the limit the oldest waiting entry is dropped. */
    void add (const Entry& entry);

    /** Turns every waiting entry of a finished pass (block below blockCounter) into lines,
        keeps the newest maxLines and sorts them by pass and position. Returns whether any
        line was made. */
    bool makeLines (int blockCounter);

    /** Drops waiting entries at positions a new block size no longer has. */
    void dropPositionsFrom (int numPositions);

    const juce::Array<Line>& getLines() const noexcept { return lines; }
    juce::String getText() const;
    int getNumPending() const noexcept { return (int) pending.size(); }
    int getNumDropped() const noexcept { return dropped; }

    /** The local time of a wall-clock instant as "HH:MM:SS.mmm". */
    static juce::String formatTime (juce::int64 timeMs);

private:
    std::deque<Entry> pending;
    juce::Array<Line> lines;
    int maxPending;
    int dropped = 0;
};

} // namespace deduvave

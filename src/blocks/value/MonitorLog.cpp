/*
 * Collects monitor events and turns them into a short, sorted text log. Entries wait in a bounded
 * queue; makeLines takes those of finished passes, merges the ones that share a pass and position
 * into one line, and leaves the rest queued. Finished lines stay in a second list, from which
 * getText builds its text. Both lists are changed without a lock, so calls must come from one
 * thread.
 */
#include "blocks/value/MonitorLog.h"

#include <algorithm>

namespace deduvave
{

// With a limit of 3, a fourth entry pushes out the first and raises the dropped count to 1.
void MonitorLog::add (const Entry& entry)
{
    pending.push_back (entry);
    while ((int) pending.size() > maxPending)
    {
        pending.pop_front();
        ++dropped;
    }
}

// With 64 positions, entries at 0 to 63 stay. Entries removed here do not raise the dropped count.
void MonitorLog::dropPositionsFrom (int numPositions)
{
    pending.erase (std::remove_if (pending.begin(), pending.end(),
                                   [numPositions] (const Entry& e) { return e.position >= numPositions; }),
                   pending.end());
}

juce::String MonitorLog::formatTime (juce::int64 timeMs)
{
    const juce::Time t (timeMs);
    return t.formatted ("%H:%M:%S") + "." + juce::String::formatted ("%03d", (int) (timeMs % 1000));
}

bool MonitorLog::makeLines (int blockCounter)
{
    // Entries of a pass still being recorded stay for a later tick.
    std::vector<Entry> ready;
    std::deque<Entry> keep;
    for (const auto& e : pending)
    {
        if (e.block < blockCounter)
            ready.push_back (e);
        else
            keep.push_back (e);
    }
    pending.swap (keep);

    if (ready.empty())
        return false;

    // per position, oldest first
    std::stable_sort (ready.begin(), ready.end(),
                      [] (const Entry& a, const Entry& b) { return a.position < b.position; });

    Line current;
    bool building = false;
    const auto finish = [&]
    {
        if (! building)
            return;
        // An input without a value becomes seven blanks, the width of "%7.2f", so the columns stay
        // aligned.
        for (int i = 0; i < 8; ++i)
            current.text = current.text.replace ("{" + juce::String (i) + "}", "       ");
        lines.add (current);
        building = false;
    };

    for (size_t k = 0; k < ready.size(); ++k)
    {
        const auto& e = ready[k];
        // Entries merge only while they are neighbours, which is why the stable sort by position
        // has to come first.
        if (building && (e.block != current.block || e.position != current.position))
            finish();

        if (! building)
        {
            current.block = e.block;
            current.position = e.position;
            current.text = lineFormat;
            building = true;
        }

        // The first value of an input uses up its placeholder, so a second one for the same pass
        // and position changes nothing. An input of 9 would land in column 7.
        current.text = current.text
                           .replace ("{" + juce::String (juce::jlimit (0, 7, e.input)) + "}", juce::String::formatted ("%7.2f", e.value))
                           .replace ("{time}", formatTime (e.timeMs))
                           .replace ("{block}", juce::String::formatted ("%-6d", e.block))
                           .replace ("{pos}", juce::String::formatted ("%-4d", e.position));
    }
    finish();

    if (lines.size() > maxLines)
        lines.removeRange (0, lines.size() - maxLines);

    // New lines were appended by position, so pass 7 position 0 can stand before pass 6 position 4
    // until this sort.
    std::stable_sort (lines.begin(), lines.end(), [] (const Line& a, const Line& b)
    {
        return a.block != b.block ? a.block < b.block : a.position < b.position;
    });
    return true;
}

juce::String MonitorLog::getText() const
{
    juce::String text;
    for (const auto& line : lines)
        text << line.text << "\r\n";
    return text;
}

} // namespace deduvave

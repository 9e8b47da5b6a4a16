/*
 * Compares each reading of a counter with the one before, and remembers whether a run is open, to
 * report only its start and end.
 */
#include "engine/RefusalLog.h"

namespace deduvave
{

juce::String RefusalLog::check (const juce::String& who, const EventCapacity::Counter& counter)
{
    const auto now = counter.load (std::memory_order_relaxed);
    const auto risen = now != seen;   // unsigned: a count that wrapped still reads as risen
    const auto before = seen;
    seen = now;

    if (risen && ! inRun)
    {
        inRun = true;
        // The reading before the rise, so the total includes the refusals that opened the run:
        // readings 5, 8, 9, 9 report 9 - 5 = 4.
        runStart = before;
        return who + " refused events: more arrived in one block than a buffer holds ("
             + juce::String (EventCapacity::midiBytes) + " bytes of MIDI or "
             + juce::String (EventCapacity::valueDoubles / 2) + " values per pin); the surplus is dropped";
    }

    if (! risen && inRun)
    {
        inRun = false;
        return who + " stopped refusing events; " + juce::String (now - runStart) + " were dropped";
    }

    // Also reached when the count rises within an open run.
    return {};
}

} // namespace deduvave

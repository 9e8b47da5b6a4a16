/*
 * Compares rising refusal counters with the values seen at the previous poll and words only the
 * changes. Each kind of refusal has its own Run, so one kind can end while another goes on.
 * Run::look() decides whether a run started or ended, and the check() overloads turn that into
 * text.
 */
#include "engine/events/RefusalLog.h"

namespace deduvave
{

// With seen at 5, looks that read 8, 12 and 12 give started, none and ended, the last with dropped
// = 12 - 5 = 7. dropped is written only when a run ends.
RefusalLog::Run::Change RefusalLog::Run::look (const EventCapacity::Counter& counter, std::uint32_t& dropped) noexcept
{
    const auto now = counter.load (std::memory_order_relaxed);
    const auto risen = now != seen;   // unsigned: a count that wrapped still reads as risen
    const auto before = seen;
    seen = now;

    if (risen && ! inRun)
    {
        inRun = true;
        // The count before the rise, so that the refusals which opened the run are part of its
        // total.
        runStart = before;
        return Change::started;
    }

    if (! risen && inRun)
    {
        inRun = false;
        // Unsigned subtraction gives the right total even when the counter wrapped once during the
        // run.
        dropped = now - runStart;
        return Change::ended;
    }

    return Change::none;
}

juce::String RefusalLog::check (const juce::String& who, const EventCapacity::Counter& counter)
{
    std::uint32_t dropped = 0;

    switch (events.look (counter, dropped))
    {
        case Run::Change::started:
            return who + " refused events: more arrived in one block than a buffer holds ("
                 + juce::String (EventCapacity::midiBytes) + " bytes of MIDI or "
                 + juce::String (EventCapacity::valueDoubles / 2) + " values per pin); the surplus is dropped";
        case Run::Change::ended:
            return who + " stopped refusing events; " + juce::String (dropped) + " were dropped";
        case Run::Change::none:
            break;
    }

    // Reached both when all is quiet and while a run goes on, so a lasting flood adds no lines.
    return {};
}

juce::StringArray RefusalLog::check (const juce::String& who, const EventCapacity::Counters& counters)
{
    juce::StringArray lines;

    // The same condition under which look() would change anything, so skipping the call loses no
    // state.
    if (events.mayReport (counters.events))
        if (auto line = check (who, counters.events); line.isNotEmpty())
            lines.add (line);

    // Shared by the three switches below: each reads it only in its ended case, where look() has
    // just set it.
    std::uint32_t dropped = 0;

    switch (handOvers.look (counters.handOvers, dropped))
    {
        case Run::Change::started:
            lines.add (who + " refused values or messages handed between its editor and the audio thread:"
                             " a queue was full; the surplus is dropped");
            break;
        case Run::Change::ended:
            lines.add (who + " stopped refusing handed-over values or messages; " + juce::String (dropped) + " were dropped");
            break;
        case Run::Change::none:
            break;
    }

    switch (notNumbers.look (counters.notNumbers, dropped))
    {
        case Run::Change::started:
            lines.add (who + " computed values that were not numbers (a 0 divided by 0, say): it sends nothing for them");
            break;
        case Run::Change::ended:
            lines.add (who + " stopped computing values that were not numbers; " + juce::String (dropped) + " were not sent");
            break;
        case Run::Change::none:
            break;
    }

    switch (busyPasses.look (counters.busyPasses, dropped))
    {
        case Run::Change::started:
            lines.add (who + " could not run its script in some passes, while its window used it: the MIDI of those"
                             " passes waits for the next pass that runs, their audio passes unchanged");
            break;
        case Run::Change::ended:
            lines.add (who + " runs its script in every pass again; " + juce::String (dropped) + " passes waited");
            break;
        case Run::Change::none:
            break;
    }

    return lines;
}

} // namespace deduvave

#pragma once

#include <juce_core/juce_core.h>

#include "engine/events/EventCapacity.h"

namespace deduvave
{

/** Turns the refusal counts that the audio thread raises into log lines, polled on the message
    thread: one line when a run of refusals starts, one with the run's total at the first look
    that finds no new refusal. A flood of refusals never floods the log. The kinds of a place
    (EventCapacity::Counters: events beyond a buffer's room, messages its hand-over queues
    refused, values that were not numbers, passes its script was busy) run apart. Message thread. */
class RefusalLog
{
public:
    /** Looks at an events counter; the line to log now, or an empty string. `who` names the
        place ("Block \"MIDI Transpose\""), the line says the rest. */
    juce::String check (const juce::String& who, const EventCapacity::Counter& counter);

    /** Looks at every kind of a place's counters: the lines to log now (none, one or more). */
    juce::StringArray check (const juce::String& who, const EventCapacity::Counters& counters);

    /** Whether check() could have a line to give or a count to note: when not, it need not be
        called, nor its `who` made (a look over every block each second makes none). */
    bool mayReport (const EventCapacity::Counter& counter) const noexcept   { return events.mayReport (counter); }
    bool mayReport (const EventCapacity::Counters& counters) const noexcept
    {
        return events.mayReport (counters.events) || handOvers.mayReport (counters.handOvers)
            || notNumbers.mayReport (counters.notNumbers) || busyPasses.mayReport (counters.busyPasses);
    }

    bool isInRun() const noexcept   { return events.inRun || handOvers.inRun || notNumbers.inRun || busyPasses.inRun; }

private:
    struct Run
    {
        bool mayReport (const EventCapacity::Counter& counter) const noexcept
        {
            return inRun || counter.load (std::memory_order_relaxed) != seen;
        }

        /** Started, ended (with `dropped` set), or neither. */
        enum class Change { none, started, ended };
        Change look (const EventCapacity::Counter& counter, std::uint32_t& dropped) noexcept;

        std::uint32_t seen = 0, runStart = 0;
        bool inRun = false;
    };

    Run events, handOvers, notNumbers, busyPasses;
};

} // namespace deduvave

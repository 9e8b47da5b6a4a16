#pragma once

#include <juce_core/juce_core.h>

#include "engine/EventCapacity.h"

namespace deduvave
{

/** Turns a refusal count that the audio thread raises into log lines, polled on the message
    thread: one line when a run of refusals starts, one with the run's total at the first look
    that finds no new refusal. A flood of refusals never floods the log. Message thread. */
class RefusalLog
{
public:
    /** Looks at the counter; the line to log now, or an empty string. `who` names the place
        ("Block \"MIDI Transpose\""), the line says the rest. */
    juce::String check (const juce::String& who, const EventCapacity::Counter& counter);

    /** Whether check() could have a line to give or a count to note: when not, it need not be
        called, nor its `who` made (a look over every block each second makes none). */
    bool mayReport (const EventCapacity::Counter& counter) const noexcept
    {
        return inRun || counter.load (std::memory_order_relaxed) != seen;
    }

    bool isInRun() const noexcept   { return inRun; }

private:
    std::uint32_t seen = 0, runStart = 0;
    bool inRun = false;
};

} // namespace deduvave

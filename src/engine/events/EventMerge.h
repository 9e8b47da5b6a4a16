#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/events/ValueBuffer.h"

namespace deduvave
{

/** Allocation-free copy, window copy and k-way merge of MIDI and value buffers for the render path.

    juce::MidiBuffer::addEvent() searches from the front for every insert, so building a merged
    block of k sources event by event costs O(k^2 m^2). These helpers write events in time order by
    appending to the buffer's storage instead. Most merges have at most two buffers carrying
    events: those go in runs, each run copied whole (one append where they do not interleave).
    Up to eight go in runs too, the next found by looking along them; more go through a
    tournament, a merge of k sources with N events in O(N log k).
    They rely on the event layout of JUCE 7's MidiBuffer (int32 position, uint16 size, bytes),
    which the graph's tests check through the public iterator. On the audio thread nothing grows:
    what would not fit into a destination's block capacity (EventCapacity) is refused and counted.

    Audio thread, except construction of the merger (prepare time). */
class EventMerge
{
public:
    /** Sizes the scratch storage for merges of up to maxSources sources (destination included). */
    explicit EventMerge (int maxSources = 2);

    /** Makes `dest` an exact copy of `source`. */
    static void copy (juce::MidiBuffer& dest, const juce::MidiBuffer& source) noexcept;

    /** Appends an event at the end; the caller keeps positions non-decreasing. */
    static void append (juce::MidiBuffer& dest, const juce::uint8* data, int numBytes, int samplePosition) noexcept;

    /** Replaces `dest` by the events of `source` with start <= position < start + length, shifted to start at 0. */
    static void copyWindow (juce::MidiBuffer& dest, const juce::MidiBuffer& source, int start, int length) noexcept;

    /** Merges into `dest` the events of each source with 0 <= position < numSamples (all of them
        when numSamples is negative), in time order; on equal times `dest`'s events come first,
        then the sources' in list order. Linear where two buffers carry events (the usual merge),
        a plain append where they do not interleave; in runs up to eight, a tournament past. `scratch` must
        be pre-sized like `dest` (it holds the merge while `dest`'s own events are read). */
    void merge (juce::MidiBuffer& dest, juce::MidiBuffer& scratch, const juce::MidiBuffer* const* sources,
                int numSources, int numSamples) noexcept;

    /** The same for value buffers (times may be fractional). */
    void merge (ValueBuffer& dest, ValueBuffer& scratch, const ValueBuffer* const* sources,
                int numSources, int numSamples) noexcept;

    /** Appends the whole events in [from, to) of another buffer's storage, in one copy when they
        fit `room` bytes; past it, each event that still fits, the others refused and counted.
        The caller keeps the time order (the run starts at or after dest's last event). */
    static void appendRun (juce::MidiBuffer& dest, const juce::uint8* from, const juce::uint8* to, int room) noexcept;

private:
    struct Cursor
    {
        const juce::uint8* pos;
        const juce::uint8* end;
        int index;
    };

    /** A value source's next event, and its time as the merge orders it, kept beside it: the
        comparisons then read no buffer. */
    struct ValueCursor
    {
        const double* at;    // (time, value)
        const double* end;
        double time;
        int source;

        bool step (int events) noexcept
        {
            at += 2 * events;
            if (at >= end)
                return false;
            time = orderTime (at[0]);
            return true;
        }

        int remaining() const noexcept   { return (int) (end - at) / 2; }
    };

    /** A value event's time for ordering: a NaN time (allowed in a destination, where it sorts first) as the earliest. */
    static double orderTime (double t) noexcept
    {
        return std::isnan (t) ? -std::numeric_limits<double>::infinity() : t;
    }

    static void mergeTwo (juce::MidiBuffer& dest, juce::MidiBuffer& scratch, Cursor a, Cursor b, int room) noexcept;
    static void mergeTwo (ValueBuffer& out, const double* a, int numA, const double* b, int numB) noexcept;

    std::vector<Cursor> cursors;
    std::vector<ValueCursor> valueCursors;
    std::vector<int> tree;                  // the tournament past eight sources
    std::vector<std::uint8_t> spent;      // its sources that ran out
};

} // namespace deduvave

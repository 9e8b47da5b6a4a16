#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/events/EventBufferList.h"
#include "engine/events/EventCapacity.h"

namespace deduvave
{

/** Adds events to a MidiBuffer in non-decreasing time order.

    Places every event exactly where MidiBuffer::addEvent would (after every event already
    there at the same or an earlier position), but keeps a cursor instead of scanning the
    buffer from its start for each event, so that adding E events costs O(E) rather than
    O(E^2). Blocks that fan one input out to many outputs depend on this to stay inside the
    audio deadline.

    The events must already be cut to their length, as events read from a MidiBuffer are.
    Audio thread: an event that would take the buffer past its capacity (made with at least that
    much room) is refused and counted, never added by growing the buffer. */
class MidiBufferWriter
{
public:
    /** Capacity 0: the buffer's own (EventCapacity::capacityOf). Inline: blocks make one for
        each of their outputs in every pass. */
    explicit MidiBufferWriter (juce::MidiBuffer& target, int capacity = 0) noexcept
        : buffer (target), capacityBytes (capacity > 0 ? capacity : EventCapacity::capacityOf (target))
    {
    }

    /** Positions must not decrease from one call to the next. A short message behind every event
        already there (the usual case: events written in time order into a buffer of earlier ones)
        is appended inline; anything else takes the general path. */
    void add (const juce::uint8* data, int numBytes, int samplePosition)
    {
        if (appendsInOrder (numBytes, samplePosition))
            appendInOrder (data, numBytes, samplePosition);
        else
            addAnywhere (data, numBytes, samplePosition);
    }

    void add (const juce::MidiMessageMetadata& event)
    {
        add (event.data, event.numBytes, event.samplePosition);
    }

    /** Appends an event behind every event in the buffer, looking neither at them nor at the
        buffer's room: for code that keeps its own time order and room (both checked by the
        caller). Within the room the buffer was made with it never allocates. */
    static void append (juce::MidiBuffer& target, const juce::uint8* data, int numBytes, int samplePosition) noexcept
    {
        jassert (numBytes > 0 && numBytes <= std::numeric_limits<juce::uint16>::max());
        insertEvent (target, target.data.size(), samplePosition, data, numBytes);
    }

    /** Writes the header juce::MidiBuffer keeps before an event's bytes: position and size. */
    static void writeHeader (juce::uint8* destination, int samplePosition, int numBytes) noexcept
    {
        juce::writeUnaligned<juce::int32> (destination, samplePosition);
        juce::writeUnaligned<juce::uint16> (destination + sizeof (juce::int32), (juce::uint16) numBytes);
    }

    /** Writes an event of numBytes at byte offset `at` of the buffer's storage (moving what lies
        after it) and returns where its header went. Written in place: assembled in a small array
        first, its bytes would be read back right after their narrower stores, which the core
        cannot forward, and every event would wait for them to reach the cache. */
    static juce::uint8* insertEvent (juce::MidiBuffer& target, int at, int samplePosition, const juce::uint8* data, int numBytes) noexcept
    {
        // Notes, controllers and bends have three bytes: at a size known here, the room is made
        // and the bytes copied in a store or two rather than loops.
        return numBytes == 3 ? insertEventOfSize (target, at, samplePosition, data, 3)
                             : insertEventOfSize (target, at, samplePosition, data, numBytes);
    }

    /** Adds a copy of a short message (at most 3 bytes: every channel message) with one byte
        replaced, at the event's position. Longer messages are not copied. */
    void addWithByte (const juce::MidiMessageMetadata& event, int byteIndex, juce::uint8 newValue);

    /** Removes the events at positions [start, start + numSamples) without giving storage back.
        (MidiBuffer::clear (start, numSamples) shrinks the buffer when little is left, so the next
        block would allocate again.) Audio thread. */
    static void removeWindow (juce::MidiBuffer& buffer, int start, int numSamples);

    /** Where the events at positions [start, start + numSamples) lie in a buffer's bytes. */
    struct ByteRange { int start = 0, end = 0; };
    static ByteRange findWindow (const juce::MidiBuffer& buffer, int start, int numSamples) noexcept;

    /** Removes the events in the buffer's first numBytes (a whole number of events), keeping its
        storage as removeWindow() does. Audio thread. */
    static void removeFirstBytes (juce::MidiBuffer& buffer, int numBytes);

    /** Input intake in linear time: empties `to` (keeping its storage) and moves the events of
        `from` at positions [0, numSamples) into it; events outside stay in `from`. Audio thread;
        refuses (and counts) what would take `to` past capacityBytes (0: its capacityOf()). */
    static void moveWindow (juce::MidiBuffer& from, juce::MidiBuffer& to, int numSamples, int capacityBytes = 0);

    /** The intake's other form, for buffers whose storages the caller made hold the room of
        either (for as long as they may trade; storage never shrinks on the audio thread): empties
        `to` and, when every event of `from` lies in [0, numSamples) and fits capacityBytes (0:
        capacityOf() `to`), trades the two storages instead of copying and returns true. Else
        returns false with `from` as it was. */
    static bool tradeWholeWindow (juce::MidiBuffer& from, juce::MidiBuffer& to, int numSamples, int capacityBytes = 0);

    /** Removes the bytes [from, to) of the buffer's storage (whole events) without giving
        storage back, as removeWindow() does. Audio thread. */
    static void removeBytes (juce::MidiBuffer& buffer, int from, int to);

private:
    static constexpr int headerSize = EventCapacity::midiHeaderBytes;
    static constexpr int maxAppendBytes = 3;   // every channel message

    void addAnywhere (const juce::uint8* data, int numBytes, int samplePosition);

    static forcedinline juce::uint8* insertEventOfSize (juce::MidiBuffer& target, int at, int samplePosition,
                                                        const juce::uint8* data, int numBytes) noexcept
    {
        target.data.insertMultiple (at, 0, headerSize + numBytes);
        auto* item = target.data.getRawDataPointer() + at;
        writeHeader (item, samplePosition, numBytes);
        std::memcpy (item + headerSize, data, (size_t) numBytes);
        return item;
    }

    /** add()'s inline case: a short message behind every event already there, within the room. */
    bool appendsInOrder (int numBytes, int samplePosition) const noexcept
    {
        return cursor == buffer.data.size() && samplePosition >= lastPosition && numBytes > 0
               && numBytes <= maxAppendBytes && EventCapacity::fits (buffer, numBytes, capacityBytes);
    }

    /** Appends in that case, and returns where the event's bytes went. The event must not lie in
        this buffer, whose storage making room may move. */
    juce::uint8* appendInOrder (const juce::uint8* data, int numBytes, int samplePosition) noexcept
    {
        jassert (data[0] >= 0x80 && (data < buffer.data.begin() || data >= buffer.data.end()));
        auto* item = insertEvent (buffer, cursor, samplePosition, data, numBytes);
        cursor = buffer.data.size();
        lastPosition = samplePosition;
        return item + headerSize;
    }

    juce::MidiBuffer& buffer;
    const int capacityBytes;
    int cursor = 0;   // byte offset of the first event not known to lie at or before the last position
    int lastPosition = std::numeric_limits<int>::min();

    JUCE_DECLARE_NON_COPYABLE (MidiBufferWriter)
};

/** One writer per port buffer 0..N-1, for blocks that fan each input event out to several
    outputs in a single pass over the input. */
template <int N>
class MidiBufferWriters
{
public:
    explicit MidiBufferWriters (const EventBufferList<juce::MidiBuffer>& ports)
        : writers (make (ports, std::make_index_sequence<(size_t) N>()))
    {
    }

    MidiBufferWriter& operator[] (int index) noexcept  { return writers[(size_t) index]; }

private:
    // Made in place, each from its port: nothing is zeroed first for a writer to be put over it.
    template <size_t... I>
    static std::array<MidiBufferWriter, (size_t) N> make (const EventBufferList<juce::MidiBuffer>& ports, std::index_sequence<I...>)
    {
        jassert (ports.size() >= N);
        return { { MidiBufferWriter (*ports.getUnchecked ((int) I))... } };
    }

    std::array<MidiBufferWriter, (size_t) N> writers;
};

} // namespace deduvave

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace deduvave
{

/** Adds events to a MidiBuffer in non-decreasing time order.

    Places every event exactly where MidiBuffer::addEvent would (after every event already
    there at the same or an earlier position), but keeps a cursor instead of scanning the
    buffer from its start for each event, so that adding E events costs O(E) rather than
    O(E^2). Blocks that fan one input out to many outputs depend on this to stay inside the
    audio deadline.

    The events must already be cut to their length, as events read from a MidiBuffer are.
    Audio thread: allocates only when the buffer outgrows its reserved storage. */
class MidiBufferWriter
{
public:
    explicit MidiBufferWriter (juce::MidiBuffer& target) noexcept;

    /** Positions must not decrease from one call to the next. */
    void add (const juce::uint8* data, int numBytes, int samplePosition);

    void add (const juce::MidiMessageMetadata& event)
    {
        add (event.data, event.numBytes, event.samplePosition);
    }

    /** Adds a copy of a short message (at most 3 bytes: every channel message) with one byte
        replaced, at the event's position. Longer messages are not copied. */
    void addWithByte (const juce::MidiMessageMetadata& event, int byteIndex, juce::uint8 newValue);

private:
    static constexpr int headerSize = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

    juce::MidiBuffer& buffer;
    int cursor = 0;   // byte offset of the first event not known to lie at or before the last position
    int lastPosition = std::numeric_limits<int>::min();

    JUCE_DECLARE_NON_COPYABLE (MidiBufferWriter)
};

} // namespace deduvave

#include "engine/events/MidiBufferWriter.h"

#include <algorithm>
#include <cstring>

#include "engine/events/EventCapacity.h"
#include "engine/events/EventMerge.h"

namespace deduvave
{

void MidiBufferWriter::addAnywhere (const juce::uint8* data, int numBytes, int samplePosition)
{
    jassert (samplePosition >= lastPosition);
    jassert (numBytes > 0 && numBytes <= std::numeric_limits<juce::uint16>::max() && data[0] >= 0x80);

    auto& raw = buffer.data;
    jassert (data < raw.begin() || data >= raw.end());   // never read from the buffer being written

    lastPosition = samplePosition;

    if (! EventCapacity::admits (buffer, numBytes, capacityBytes))
        return;

    // Walk past the events that sort before the new one; the cursor never moves back.
    while (cursor < raw.size() && EventCapacity::midiEventTime (raw.begin() + cursor) <= samplePosition)
        cursor += EventCapacity::midiEventSize (raw.begin() + cursor);

    const int itemSize = headerSize + numBytes;
    insertEvent (buffer, cursor, samplePosition, data, numBytes);   // usually at the end: nothing to move
    cursor += itemSize;
}

MidiBufferWriter::ByteRange MidiBufferWriter::findWindow (const juce::MidiBuffer& buffer, int start, int numSamples) noexcept
{
    const auto& raw = buffer.data;
    const auto timeAt = [&raw] (int offset) { return EventCapacity::midiEventTime (raw.begin() + offset); };
    const auto sizeAt = [&raw] (int offset) { return EventCapacity::midiEventSize (raw.begin() + offset); };

    ByteRange range;
    while (range.start < raw.size() && timeAt (range.start) < start)
        range.start += sizeAt (range.start);

    range.end = range.start;
    while (range.end < raw.size() && timeAt (range.end) < start + numSamples)
        range.end += sizeAt (range.end);

    return range;
}

void MidiBufferWriter::removeWindow (juce::MidiBuffer& buffer, int start, int numSamples)
{
    const auto window = findWindow (buffer, start, numSamples);
    removeBytes (buffer, window.start, window.end);
}

void MidiBufferWriter::removeFirstBytes (juce::MidiBuffer& buffer, int numBytes)
{
    removeBytes (buffer, 0, std::min (numBytes, buffer.data.size()));
}

void MidiBufferWriter::removeBytes (juce::MidiBuffer& buffer, int from, int to)
{
    auto& raw = buffer.data;

    if (from >= to)
        return;

    const int tail = raw.size() - to;

    if (from == 0 && tail == 0)
    {
        raw.clearQuick();   // the usual case: every event was inside the window
        return;
    }

    // Move what lies outside the window to the front, then count it in again through a small
    // bounce buffer (Array copies with memcpy, so never from its own storage). Removing through
    // the Array would give storage back and make the next block allocate.
    auto* const storage = raw.getRawDataPointer();
    const int kept = from + tail;
    std::memmove (storage + from, storage + to, (size_t) tail);
    raw.clearQuick();

    juce::uint8 bounce[256];
    for (int done = 0; done < kept;)
    {
        const int n = std::min ((int) sizeof (bounce), kept - done);
        std::memcpy (bounce, storage + done, (size_t) n);
        raw.addArray (static_cast<const juce::uint8*> (bounce), n);   // within capacity: never reallocates
        done += n;
    }
}

void MidiBufferWriter::addWithByte (const juce::MidiMessageMetadata& event, int byteIndex, juce::uint8 newValue)
{
    const auto numBytes = event.numBytes;

    if (numBytes > 3 || byteIndex >= numBytes)
    {
        jassertfalse;
        return;
    }

    // Copied and changed where it lands: the event's bytes go into the buffer once.
    if (appendsInOrder (numBytes, event.samplePosition))
    {
        appendInOrder (event.data, numBytes, event.samplePosition)[byteIndex] = newValue;
        return;
    }

    juce::uint8 message[3];
    std::copy (event.data, event.data + numBytes, message);
    message[byteIndex] = newValue;
    addAnywhere (message, numBytes, event.samplePosition);
}

bool MidiBufferWriter::tradeWholeWindow (juce::MidiBuffer& from, juce::MidiBuffer& to, int numSamples, int capacityBytes)
{
    if (! to.data.isEmpty())
        to.data.clearQuick();   // keeps its storage

    if (from.data.isEmpty())
        return false;

    const auto window = findWindow (from, 0, numSamples);
    const int toRoom = capacityBytes > 0 ? capacityBytes : EventCapacity::capacityOf (to);

    if (window.start != 0 || window.end != from.data.size() || window.end > toRoom)
        return false;

    from.swapWith (to);   // `from` takes `to`'s emptied storage
    return true;
}

void MidiBufferWriter::moveWindow (juce::MidiBuffer& from, juce::MidiBuffer& to, int numSamples, int capacityBytes)
{
    if (! to.data.isEmpty())
        to.data.clearQuick();   // keeps its storage

    if (from.data.isEmpty())
        return;   // the usual input: nothing arrived

    const auto window = findWindow (from, 0, numSamples);

    if (window.start == window.end)
        return;

    // Events lie in time order and `to` is empty: the window goes in as one copy.
    const auto* raw = from.data.begin();
    EventMerge::appendRun (to, raw + window.start, raw + window.end,
                           capacityBytes > 0 ? capacityBytes : EventCapacity::capacityOf (to));

    removeBytes (from, window.start, window.end);
}

} // namespace deduvave

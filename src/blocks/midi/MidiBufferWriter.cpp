/*
 * Inserts events straight into a MidiBuffer's byte storage, where each item is a 32-bit position,
 * a 16-bit length and then the message bytes. The other ways of adding end in add(), so they share
 * its cursor and its time order. The cursor is a byte offset, so nothing else may change the
 * buffer between calls.
 */
#include "blocks/midi/MidiBufferWriter.h"

namespace deduvave
{

MidiBufferWriter::MidiBufferWriter (juce::MidiBuffer& target) noexcept
    : buffer (target)
{
}

void MidiBufferWriter::add (const juce::uint8* data, int numBytes, int samplePosition)
{
    jassert (samplePosition >= lastPosition);
    jassert (numBytes > 0 && numBytes <= std::numeric_limits<juce::uint16>::max() && data[0] >= 0x80);

    auto& raw = buffer.data;
    jassert (data < raw.begin() || data >= raw.end());   // never read from the buffer being written

    lastPosition = samplePosition;

    // Walk past the events that sort before the new one; the cursor never moves back.
    while (cursor < raw.size()
           && juce::readUnaligned<juce::int32> (raw.begin() + cursor) <= samplePosition)
        cursor += headerSize + juce::readUnaligned<juce::uint16> (raw.begin() + cursor + sizeof (juce::int32));

    // A three-byte message takes 4 + 2 + 3 = 9 bytes.
    const int itemSize = headerSize + numBytes;
    // Later events shift up; the zeros are placeholders that the writes below replace completely.
    raw.insertMultiple (cursor, 0, itemSize);

    auto* item = raw.begin() + cursor;
    juce::writeUnaligned<juce::int32> (item, samplePosition);
    juce::writeUnaligned<juce::uint16> (item + sizeof (juce::int32), (juce::uint16) numBytes);
    std::memcpy (item + headerSize, data, (size_t) numBytes);

    // Stepping past the new event makes the next one at the same position land after it.
    cursor += itemSize;
}

void MidiBufferWriter::addWithByte (const juce::MidiMessageMetadata& event, int byteIndex, juce::uint8 newValue)
{
    juce::uint8 message[3];

    if (event.numBytes > (int) sizeof (message) || byteIndex >= event.numBytes)
    {
        jassertfalse;
        return;
    }

    std::copy (event.data, event.data + event.numBytes, message);
    message[byteIndex] = newValue;
    add (message, event.numBytes, event.samplePosition);
}

} // namespace deduvave

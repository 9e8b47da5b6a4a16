#include "engine/MidiBufferWriter.h"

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

    const int itemSize = headerSize + numBytes;
    juce::uint8 header[headerSize];
    juce::writeUnaligned<juce::int32> (header, samplePosition);
    juce::writeUnaligned<juce::uint16> (header + sizeof (juce::int32), (juce::uint16) numBytes);

    if (juce::uint8 item[64]; itemSize <= (int) sizeof (item))
    {
        // Short events (all channel messages): one copy, and no tail to move when appending.
        std::memcpy (item, header, headerSize);
        std::memcpy (item + headerSize, data, (size_t) numBytes);
        raw.insertArray (cursor, item, itemSize);
    }
    else
    {
        raw.insertArray (cursor, data, numBytes);
        raw.insertArray (cursor, header, headerSize);
    }

    cursor += itemSize;
}

void MidiBufferWriter::removeWindow (juce::MidiBuffer& buffer, int start, int numSamples)
{
    auto& raw = buffer.data;
    const auto timeAt = [&raw] (int offset) { return juce::readUnaligned<juce::int32> (raw.begin() + offset); };
    const auto sizeAt = [&raw] (int offset)
    {
        return headerSize + (int) juce::readUnaligned<juce::uint16> (raw.begin() + offset + sizeof (juce::int32));
    };

    int from = 0;
    while (from < raw.size() && timeAt (from) < start)
        from += sizeAt (from);

    int to = from;
    while (to < raw.size() && timeAt (to) < start + numSamples)
        to += sizeAt (to);

    if (from == to)
        return;

    const int tail = raw.size() - to;

    if (from == 0 && tail == 0)
    {
        raw.clearQuick();   // the usual case: every event was inside the window
        return;
    }

    // Keep what lies outside the window, then put it back into the emptied (not freed) storage.
    juce::uint8 kept[2048];
    if (from + tail > (int) sizeof (kept))
    {
        buffer.clear (start, numSamples);   // rare and large: let JUCE do it
        return;
    }

    std::memcpy (kept, raw.begin(), (size_t) from);
    std::memcpy (kept + from, raw.begin() + to, (size_t) tail);
    raw.clearQuick();
    raw.addArray (static_cast<const juce::uint8*> (kept), from + tail);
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

#include "blocks/midi/MidiOnlyBlock.h"

#include <algorithm>
#include <cstring>

namespace deduvave
{

void removeMidiBytesKeepingStorage (juce::Array<juce::uint8>& raw, int offset, int count) noexcept
{
    auto* const storage = raw.getRawDataPointer();
    const int kept = raw.size() - count;
    std::memmove (storage + offset, storage + offset + count, (size_t) (raw.size() - offset - count));
    raw.clearQuick();

    // Counted in again through a bounce buffer: the Array copies with memcpy, never from its own
    // storage, and within its capacity it never reallocates.
    juce::uint8 bounce[256];
    for (int done = 0; done < kept;)
    {
        const int n = std::min ((int) sizeof (bounce), kept - done);
        std::memcpy (bounce, storage + done, (size_t) n);
        raw.addArray (static_cast<const juce::uint8*> (bounce), n);
        done += n;
    }
}

MidiByteRange midiWindowBytes (const juce::MidiBuffer& buffer, int numSamples) noexcept
{
    constexpr int headerBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    const auto* const bytes = buffer.data.begin();
    const int size = buffer.data.size();
    const auto timeAt = [bytes] (int offset) { return juce::readUnaligned<juce::int32> (bytes + offset); };
    const auto itemAt = [bytes] (int offset)
    {
        return headerBytes + (int) juce::readUnaligned<juce::uint16> (bytes + offset + sizeof (juce::int32));
    };

    MidiByteRange range;
    while (range.start < size && timeAt (range.start) < 0)
        range.start += itemAt (range.start);

    range.end = range.start;
    while (range.end < size && timeAt (range.end) < numSamples)
        range.end += itemAt (range.end);

    return range;
}

juce::StringArray numberedPinNames (const juce::String& prefix, int count)
{
    juce::StringArray names;
    for (int i = 1; i <= count; ++i)
        names.add (prefix + juce::String (i));
    return names;
}

} // namespace deduvave

#include "blocks/midi/MidiOnlyBlock.h"

#include <algorithm>
#include <cstring>

namespace deduvave
{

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

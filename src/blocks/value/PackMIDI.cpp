#include "blocks/value/PackMIDI.h"

#include "engine/events/MidiBufferWriter.h"
#include <cmath>

namespace deduvave
{

namespace
{
    juce::uint8 lowByte (double v) noexcept
    {
        // truncated toward zero, low 8 bits kept; out-of-range values give 0
        if (! std::isfinite (v) || std::abs (v) > 2.0e9)
            return 0;
        return (juce::uint8) ((juce::int64) v & 0xff);
    }

}

PackMIDI::PackMIDI()
    : BlockType (typeName, 0, 1, 5, 0,
                 { "Trigger", "Status", "Channel", "Data 1", "Data 2" }, { "MIDI Output" },
                 { "Trig", "Status", "Channel", "Data 1", "Data 2" }, { "MIDI Out" }, BusesProperties())
{
}

int PackMIDI::makeBytes (double s, double c, double d1, double d2, juce::uint8 (&bytes)[3]) noexcept
{
    if (std::isnan (s) || s > 15.0)
        return 0;

    bytes[1] = lowByte (d1);
    bytes[2] = lowByte (d2);

    if (s < 15.0)
    {
        bytes[0] = (juce::uint8) (lowByte (s) * 16 + lowByte (c));
        return (s >= 12.0 && s < 14.0) ? 2 : 3;
    }

    if (c == 2.0) { bytes[0] = 0xf2; return 3; }
    if (c == 3.0) { bytes[0] = 0xf3; return 2; }
    if (c > 3.0)  { bytes[0] = (juce::uint8) (0xf0 + lowByte (c)); return 1; }
    return 0;
}

void PackMIDI::process (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers&)
{
    const auto numTriggers = stagedValues (0).getNumEvents();
    if (numTriggers == 0)
        return;

    auto& out = *midi.getUnchecked (0);
    const auto lastSample = juce::jmax (0, blockLength (audio) - 1);

    // Event m of an input pairs with trigger m; an input with fewer events repeats its last.
    const auto pick = [this] (int input, int m)
    {
        const auto& staged = stagedValues (input);
        const auto n = staged.getNumEvents();
        if (n == 0)
            return lastValue (input);
        return staged.getValue (juce::jmin (m, n - 1));
    };

    MidiBufferWriter writer (out);   // in time order: appended, never searched for
    for (int m = 0; m < numTriggers; ++m)
    {
        juce::uint8 bytes[3] {};
        const auto size = makeBytes (pick (1, m), pick (2, m), pick (3, m), pick (4, m), bytes);
        // A first byte below 0x80 is no MIDI message; the buffer refuses it.
        if (size > 0 && bytes[0] >= 0x80)
            writer.add (bytes, size, juce::jmin (m, lastSample));
    }
}

} // namespace deduvave

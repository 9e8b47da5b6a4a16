#pragma once

#include "blocks/value/ValueBlock.h"

namespace deduvave
{

/** "Pack MIDI": one MIDI message from five value inputs per trigger event. */
class PackMIDI final : public BlockType<PackMIDI, ValueBlock>
{
public:
    static constexpr const char* typeName = "Pack MIDI";
    static constexpr bool typeProducesMidi = true;
    PackMIDI();

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;

    /** The bytes for status s, channel c and data d1, d2 (0 to 3 bytes; see the table in
        the implementation). Values are truncated and keep their low 8 bits. */
    static int makeBytes (double s, double c, double d1, double d2, juce::uint8 (&bytes)[3]) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackMIDI)
};

} // namespace deduvave

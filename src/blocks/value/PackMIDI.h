#pragma once

#include "blocks/value/ValueBlock.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

/** "Pack MIDI": one MIDI message from five value inputs per trigger event. */
class PackMIDI final : public BlockType<PackMIDI, ValueBlock>,
                       public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = "Pack MIDI";
    static constexpr bool typeProducesMidi = true;
    static constexpr const char* typeHelp = "Allows building channel MIDI messages from values as [16*Status+Channel,Data1,Data2]. For Status, use decimal values: 8 for note off, 9 for note on, 10 (=0xA) for poly aftertouch, 11 (=0xB) for control change, 12 (=0xC) for program change messages etc.";
    static constexpr int typeListOrder = 640;
    PackMIDI();

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;

    /** The bytes for status s, channel c and data d1, d2 (0 to 3 bytes; see the table in
        the implementation). Values are truncated and keep their low 8 bits. */
    static int makeBytes (double s, double c, double d1, double d2, juce::uint8 (&bytes)[3]) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackMIDI)
};

} // namespace deduvave

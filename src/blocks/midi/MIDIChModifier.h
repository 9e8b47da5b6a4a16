#pragma once

#include "blocks/midi/MirroredParameter.h"
#include "blocks/midi/MidiOnlyBlock.h"
#include "engine/block/RestsWithoutEvents.h"
#include <array>

namespace deduvave
{

/** "MIDI Ch Remap": moves every channel message to the channel chosen for its own channel and
    removes every system message. */
class MIDIChModifier final : public BlockType<MIDIChModifier, MidiOnlyBlock<1, 1>>,
                             public RestsWithoutEvents
{
    /** The target channels as the processing reads them (MirroredParameter), in one line. */
    std::array<std::atomic<std::uint8_t>, 16> targets {};

public:
    static constexpr const char* typeName = "MIDI Ch Remap";
    static constexpr const char* typeHelp = "Replaces incoming MIDI messages channel numbers as per the defined mapping";
    static constexpr const char* typeIcon = "channel remap";
    static constexpr int typeListOrder = 30;
    MIDIChModifier();

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** Target channel (1..16) of source channel n at index n - 1 ("Channel1" .. "Channel16"). */
    std::array<juce::AudioParameterInt*, 16> channels {};

    class MIDIChModifierEditor;

    void processMidi (int numSamples, MidiBuffers& ports) override;
};

} // namespace deduvave

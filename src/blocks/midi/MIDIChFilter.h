#pragma once

#include "blocks/midi/MirroredParameter.h"
#include "blocks/midi/MidiOnlyBlock.h"
#include "engine/block/RestsWithoutEvents.h"
#include <array>

namespace deduvave
{

/** "MIDI Ch Filter": passes the channel messages of the channels switched on and removes
    every system message. */
class MIDIChFilter final : public BlockType<MIDIChFilter, MidiOnlyBlock<1, 1>>,
                           public RestsWithoutEvents
{
    /** The channel switches as the processing reads them (MirroredParameter), in one line. */
    std::array<std::atomic<bool>, 16> passes {};

public:
    static constexpr const char* typeName = "MIDI Ch Filter";
    static constexpr const char* typeHelp = "Passes through MIDI messages from active channels only";
    static constexpr const char* typeIcon = "channel filter";
    static constexpr int typeListOrder = 10;
    MIDIChFilter();

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** Channel n's switch at index n - 1 ("Channel1" .. "Channel16"). */
    std::array<juce::AudioParameterBool*, 16> channels {};

    class MIDIChFilterEditor;

    void processMidi (int numSamples, MidiBuffers& ports) override;
};

} // namespace deduvave

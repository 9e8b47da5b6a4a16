#pragma once

#include "blocks/midi/MirroredParameter.h"
#include "blocks/midi/MidiOnlyBlock.h"
#include "engine/block/RestsWithoutEvents.h"
#include <array>

namespace deduvave
{

/** "MIDI Notes Filter": passes note messages whose note lies in their channel's range
    (bounds inclusive) and removes everything else. */
class MIDINotesFilter final : public BlockType<MIDINotesFilter, MidiOnlyBlock<1, 1>>,
                              public RestsWithoutEvents
{
    /** Channel n's bounds at index n - 1 as the processing reads them (MirroredParameter): the
        block's first line, where the parameters are 32 heap objects. */
    struct Bounds
    {
        std::atomic<std::uint8_t> minimum { 0 }, maximum { 127 };
    };
    std::array<Bounds, 16> bounds;

public:
    static constexpr const char* typeName = "MIDI Notes Filter";
    static constexpr const char* typeHelp = "Filters incoming MIDI Note (on/off) messages by notes ranges, definable per channel";
    static constexpr const char* typeIcon = "notes filter";
    static constexpr int typeListOrder = 120;
    MIDINotesFilter();

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** Channel n's bounds at index n - 1 ("ChnMin", "ChnMax"). */
    std::array<juce::AudioParameterInt*, 16> minimums {}, maximums {};

    class MIDINotesFilterEditor;

    void processMidi (int numSamples, MidiBuffers& ports) override;
};

} // namespace deduvave

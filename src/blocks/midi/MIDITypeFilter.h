#pragma once

#include "blocks/midi/MirroredParameter.h"
#include "blocks/midi/MidiOnlyBlock.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

/** "MIDI Filter": sorts MIDI by message kind onto 12 kind outputs, each event tested against a
    channel range and two data-byte ranges, and passes every event unchanged to a 13th output,
    "Thru". In "All but" mode each kind output passes everything but the matching events of
    its own kind. */
class MIDITypeFilter final : public BlockType<MIDITypeFilter, MidiOnlyBlock<1, 13>>,
                             public RestsWithoutEvents
{
    /** The parameters' values as the processing reads them (MirroredParameter), in one line. */
    struct Settings
    {
        std::atomic<std::uint8_t> channelMin { 1 }, channelMax { 16 }, data1Min { 0 }, data1Max { 127 }, data2Min { 0 }, data2Max { 127 };
        std::atomic<bool> allBut { false };
    };
    Settings settings;

public:
    static constexpr const char* typeName = "MIDI Filter";
    static constexpr const char* typeHelp = "Acts as both filter and type router - it redirects incoming MIDI messages by their type into appropriate outputs, optionally filtering them by channel and data";
    static constexpr const char* typeIcon = "filter";
    static constexpr int typeListOrder = 70;

    enum Kind
    {
        noteOn, noteOff, channelPressure, keyPressure, controlChange, programChange, pitchBend,
        sysEx, realTime, systemCommon, machineControl, other, thru
    };

    MIDITypeFilter();

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The kind output of an event (never thru). */
    static Kind classify (const juce::uint8* data, int numBytes) noexcept;

    juce::AudioParameterInt* channelRangeMin = nullptr;
    juce::AudioParameterInt* channelRangeMax = nullptr;
    juce::AudioParameterInt* data1RangeMin = nullptr;
    juce::AudioParameterInt* data1RangeMax = nullptr;
    juce::AudioParameterInt* data2RangeMin = nullptr;
    juce::AudioParameterInt* data2RangeMax = nullptr;
    juce::AudioParameterBool* allButMode = nullptr;

    class MIDITypeFilterEditor;

    void processMidi (int numSamples, MidiBuffers& ports) override;
};

} // namespace deduvave

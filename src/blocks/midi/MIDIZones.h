#pragma once

#include "blocks/midi/MirroredParameter.h"
#include "blocks/midi/MidiOnlyBlock.h"
#include "engine/block/RestsWithoutEvents.h"
#include <array>

namespace deduvave
{

/** "MIDI Zones": up to 16 note ranges, zone k sending on channel k. A note goes out once per
    active zone holding it, any other channel message once per active zone; system messages
    are removed. */
class MIDIZones final : public BlockType<MIDIZones, MidiOnlyBlock<1, 1>>,
                        public RestsWithoutEvents
{
    /** Zone k's values at index k - 1 as the processing reads them (MirroredParameter): the block's
        first line, where the parameters are 48 heap objects. */
    struct Zone
    {
        std::atomic<std::uint8_t> minimum { 0 }, maximum { 127 };
        std::atomic<bool> active { false };
    };
    std::array<Zone, 16> zones;

public:
    static constexpr const char* typeName = "MIDI Zones";
    static constexpr const char* typeHelp = "Maps the incoming MIDI Note (on/off) messages into MIDI channels based on note based on zones (notes ranges)";
    static constexpr const char* typeIcon = "zones";
    static constexpr int typeListOrder = 200;
    MIDIZones();

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** Zone k's parameters at index k - 1 ("ChkMin", "ChkMax", "ChkActive"). */
    std::array<juce::AudioParameterInt*, 16> minimums {}, maximums {};
    std::array<juce::AudioParameterBool*, 16> actives {};

    class MIDIZonesEditor;

    void processMidi (int numSamples, MidiBuffers& ports) override;
};

} // namespace deduvave

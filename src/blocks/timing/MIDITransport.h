#pragma once

#include "engine/events/MidiHandOver.h"
#include "blocks/timing/TimingBlock.h"
#include "engine/types/BlockType.h"

namespace deduvave
{

/** "MIDI Transport": Start, Continue, Stop and System Reset following the play head (when
    "SendGlobalTransport" is on) and from the editor's buttons; Song Position Pointer and Song
    Select from the editor.

    Threads: the running and paused state belongs to the audio thread. The editor posts its
    messages through the hand-over, and the audio thread applies a posted Start, Continue, Stop
    or Reset to that state as it sends it, so both sources share one view of the transport. */
class MIDITransport final : public BlockType<MIDITransport, TimingBlock>
{
public:
    static constexpr bool typeProducesMidi = true;
    static constexpr const char* typeName = "MIDI Transport";
    static constexpr const char* typeHelp = "Send MIDI System Real-time messages controlling sequencer functions";
    static constexpr const char* typeIcon = "transport";
    static constexpr int typeListOrder = 310;
    MIDITransport();

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** Any thread but the audio thread: queues a message for the next block. */
    bool post (std::initializer_list<juce::uint8> bytes);

    /** The Song Position Pointer and Song Select messages of the editor's values. */
    bool sendSongPosition (int sixteenths) { return post ({ 0xf2, (juce::uint8) (sixteenths & 0x7f), (juce::uint8) ((sixteenths >> 7) & 0x7f) }); }
    bool sendSongSelect (int song)         { return post ({ 0xf3, (juce::uint8) (song & 0x7f) }); }

    juce::AudioParameterInt* songPosition = nullptr;
    juce::AudioParameterInt* songSelect = nullptr;
    juce::AudioParameterBool* sendGlobalTransport = nullptr;

    class MIDITransportEditor;

private:
    void process (int numSamples, MidiBuffers& ports) override;
    void follow (juce::uint8 message) noexcept;

    MidiHandOver handOver;
    bool transportRunning = false, transportPaused = false;   // audio thread
};

} // namespace deduvave

#pragma once

#include "blocks/value/ValueBlock.h"
#include "engine/threads/PendingCount.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

/** "Unpack MIDI" (and "MIDI->Gate" without the gate): each channel message becomes
    status, channel and data values; Unpack MIDI also keeps a note gate. */
class UnpackMIDI : public BlockType<UnpackMIDI, ValueBlock>,
                   public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = "Unpack MIDI";
    static constexpr bool typeAcceptsMidi = true;
    static constexpr const char* typeHelp = "";
    static constexpr int typeListOrder = 650;
    UnpackMIDI();

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPortConnected (int index, bool isInput, SignalType type) override;
    void onPortDisconnected (int index, bool isInput, SignalType type) override;

protected:
    /** MIDI->Gate's form: no gate output. */
    explicit UnpackMIDI (const char* withoutGateTypeName);

private:
    void forgetHeldNotes() noexcept;

    const bool withGate;
    int heldNotes = 0;                      // audio thread
    std::atomic<bool> heldNotesStale { false };
    PendingCount pendingGateOffs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnpackMIDI)
};

/** "MIDI->Gate": made only when a project names it; Unpack MIDI without the gate. */
class MIDIToGate final : public BlockType<MIDIToGate, UnpackMIDI>
{
public:
    static constexpr const char* typeName = "MIDI->Gate";
    static constexpr const char* typeHelp = "";
    static constexpr int typeListOrder = BlockTypeInfo::unlisted;
    MIDIToGate() : BlockType (typeName) {}
};

} // namespace deduvave

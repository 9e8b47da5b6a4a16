#pragma once

#include "blocks/value/ValueBlock.h"
#include "blocks/value/PendingCount.h"

namespace deduvave
{

/** The blocks that turn MIDI messages into value events and back: "Pack MIDI",
    "Unpack MIDI", "MIDI Note Gate" and the factory-only "MIDI->Gate". */

/** "Pack MIDI": one MIDI message from five value inputs per trigger event. */
class PackMIDI final : public ValueBlock
{
public:
    PackMIDI();
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getPluginDescriptionX() const override { return getPluginDescription(); }

    int getNumMidiIns() const override   { return 0; }
    int getNumMidiOuts() const override  { return 1; }
    int getNumValueIns() const override  { return 5; }
    int getNumValueOuts() const override { return 0; }

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;

    /** The bytes for status s, channel c and data d1, d2 (0 to 3 bytes; see the table in
        the implementation). Values are truncated and keep their low 8 bits. */
    static int makeBytes (double s, double c, double d1, double d2, juce::uint8 (&bytes)[3]) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackMIDI)
};

/** "Unpack MIDI" (and "MIDI->Gate" without the gate): each channel message becomes
    status, channel and data values; Unpack MIDI also keeps a note gate. */
class UnpackMIDI : public ValueBlock
{
public:
    UnpackMIDI();
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getPluginDescriptionX() const override;

    int getNumMidiIns() const override   { return 1; }
    int getNumMidiOuts() const override  { return 0; }
    int getNumValueIns() const override  { return 0; }
    int getNumValueOuts() const override { return withGate ? 5 : 4; }

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPortConnected (int index, bool isInput, SignalType type) override;
    void onPortDisconnected (int index, bool isInput, SignalType type) override;

protected:
    struct WithoutGate {};
    explicit UnpackMIDI (WithoutGate);

private:
    void forgetHeldNotes() noexcept;

    const bool withGate;
    int heldNotes = 0;                      // audio thread
    std::atomic<bool> heldNotesStale { false };
    PendingCount pendingGateOffs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnpackMIDI)
};

/** "MIDI->Gate": made only when a project names it; Unpack MIDI without the gate. */
class MIDIToGate final : public UnpackMIDI
{
public:
    MIDIToGate() : UnpackMIDI (WithoutGate {}) {}
};

/** "MIDI Note Gate": Note On and Note Off messages become pitch, velocity and gate values. */
class MIDINoteGate final : public ValueBlock
{
public:
    MIDINoteGate();
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getPluginDescriptionX() const override { return getPluginDescription(); }

    int getNumMidiIns() const override   { return 1; }
    int getNumMidiOuts() const override  { return 0; }
    int getNumValueIns() const override  { return 0; }
    int getNumValueOuts() const override { return 5; }

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;

private:
    int heldNotes = 0;   // audio thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDINoteGate)
};

} // namespace deduvave

#pragma once

#include "engine/block/InternalPlugin.h"
#include "inspector/PropertyComponentsExposer.h"

#include <optional>

namespace deduvave
{

/** Base of the MIDI generator and timing blocks (each a BlockType over it): fixed pin counts,
    input intake, and one MIDI routine for both sample precisions (MIDI work does not
    depend on it).

    Threads: parameters are JUCE parameters holding atomic values, written on the message
    thread and read on the audio thread without a lock. process() runs on the audio thread. */
class TimingBlock : public InternalPlugin,
                    public PropertyComponentsExposer
{
public:
    /** The pins of a type: MIDI first, then value pins, in each direction. */
    struct Pins
    {
        int midiIns = 0, midiOuts = 0, valueIns = 0;
        juce::StringArray inputNames, outputNames, inputLabels, outputLabels;
    };

    int getNumMidiIns() const override      { return pins.midiIns; }
    int getNumMidiOuts() const override     { return pins.midiOuts; }
    int getNumValueIns() const override     { return pins.valueIns; }
    int getNumValueOuts() const override    { return 0; }
    bool acceptsMidi() const override       { return pins.midiIns > 0; }
    bool producesMidi() const override      { return pins.midiOuts > 0; }

    void processBlockInternal (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v) override   { run (a, m, v); }
    void processBlockInternal (juce::AudioBuffer<double>& a, MidiBuffers& m, ValueBuffers& v) override  { run (a, m, v); }
    void processBlockInternal (juce::AudioBuffer<float>& a, MidiBuffers& m) override                    { run (a, m, noValues); }
    void processBlockInternal (juce::AudioBuffer<double>& a, MidiBuffers& m) override                   { run (a, m, noValues); }

    /** Message thread: also gives the captured inputs room for a busy block. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

    /** Room of each captured MIDI input (about 900 three-byte events). */
    static constexpr size_t capturedBufferBytes = 8192;

protected:
    TimingBlock (const char* typeName, Pins pinsOfType);

    /** Audio thread: one block's work. The MIDI inputs have been captured (captured (i)); port
        buffer j is what output j sends. */
    virtual void process (int numSamples, MidiBuffers& ports) = 0;

    /** Audio thread: what MIDI input i brought in this block (positions 0..n-1). */
    const juce::MidiBuffer& captured (int input) const noexcept { return *internalMidiBuffers.getUnchecked (input); }

    /** The play head's position, or nothing without a play head or when the query fails. */
    std::optional<juce::AudioPlayHead::PositionInfo> readPlayHead() const;

    /** The sample rate the block was prepared with (44100 before). */
    double rate() const noexcept { const auto r = getSampleRate(); return r > 0.0 ? r : 44100.0; }

private:
    template <typename FloatType>
    void run (juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi, ValueBuffers& values)
    {
        if (midi.size() < juce::jmax (pins.midiIns, pins.midiOuts))
        {
            jassertfalse;   // the render sequence hands every block one buffer per port
            return;
        }
        takeInputs (audio, midi, values);
        process (audio.getNumSamples(), midi);
    }

    const Pins pins;
    ValueBuffers noValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimingBlock)
};

/** Finds a block parameter by its identifier; null when there is none. */
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& block, const juce::String& identifier);

/** Sets a parameter to a plain value and tells its listeners, as an editor does; only when the
    value differs. Message thread. */
void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue);

} // namespace deduvave

#pragma once

#include "engine/BlockType.h"
#include "engine/InternalPlugin.h"
#include "engine/MidiBufferWriter.h"
#include "engine/ThreadChecks.h"

namespace deduvave
{

/** Base of the blocks that have only MIDI pins, a fixed number of each.

    Reports the pin counts as constants and runs one MIDI routine in both sample precisions
    (MIDI work does not depend on it). Input i and output i share port buffer i.
    Types derive from BlockType<Type, MidiOnlyBlock<Ins, Outs>> and implement processMidi only.

    Threads: the block's parameters are JUCE parameters holding atomic values; editors and
    restored state write them on the message thread and processMidi reads them on the audio
    thread, without a lock. */
template <int NumMidiIns, int NumMidiOuts>
class MidiOnlyBlock : public InternalPlugin
{
public:
    static constexpr int numMidiIns = NumMidiIns;
    static constexpr int numMidiOuts = NumMidiOuts;
    static constexpr int numPorts = NumMidiIns > NumMidiOuts ? NumMidiIns : NumMidiOuts;

    // The family is described by its MIDI pins; the category follows from them.
    static constexpr bool typeAcceptsMidi = NumMidiIns > 0;
    static constexpr bool typeProducesMidi = NumMidiOuts > 0;

    int getNumMidiIns() const override  { return NumMidiIns; }
    int getNumMidiOuts() const override { return NumMidiOuts; }
    bool acceptsMidi() const override   { return NumMidiIns > 0; }
    bool producesMidi() const override  { return NumMidiOuts > 0; }

    // The value forms of the hook forward here; both frames (with and without value pins) arrive.
    using InternalPlugin::processBlockInternal;

    void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& ports) override
    {
        processPorts (audio.getNumSamples(), ports);
    }

    void processBlockInternal (juce::AudioBuffer<double>& audio, MidiBuffers& ports) override
    {
        processPorts (audio.getNumSamples(), ports);
    }

    /** Message thread: also gives the captured input buffers room for a busy block, so that
        the audio thread does not grow them. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override
    {
        DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
        InternalPlugin::prepareToPlay (sampleRate, maximumBlockSize);
        for (auto* captured : this->internalMidiBuffers)
            captured->ensureSize (capturedBufferBytes);
    }

protected:
    static constexpr size_t capturedBufferBytes = 8192;   // about 900 three-byte events

    MidiOnlyBlock (const juce::String& typeName,
                   juce::StringArray inputNames, juce::StringArray outputNames,
                   juce::StringArray inputLabels, juce::StringArray outputLabels)
        : InternalPlugin (typeName, NumMidiIns, NumMidiOuts,
                          std::move (inputNames), std::move (outputNames),
                          std::move (inputLabels), std::move (outputLabels),
                          BusesProperties())
    {
    }

    /** Audio thread: one block's work. Port buffer i holds what arrived at input i; what it
        holds afterwards leaves from output i. */
    virtual void processMidi (int numSamples, MidiBuffers& ports) = 0;

    /** Audio thread: moves the events of MIDI input i inside [0, numSamples) out of the port
        buffer into the block's captured buffer, which it returns. Events outside the block
        stay in the port buffer and so leave through output i unchanged. */
    const juce::MidiBuffer& captureInput (int index, int numSamples, MidiBuffers& ports)
    {
        auto& captured = *this->internalMidiBuffers.getUnchecked (index);
        MidiBufferWriter::moveWindow (*ports.getUnchecked (index), captured, numSamples);
        return captured;
    }

private:
    void processPorts (int numSamples, MidiBuffers& ports)
    {
        jassert (ports.size() >= numPorts);
        if (ports.size() >= numPorts)
            processMidi (numSamples, ports);
    }
};

/** "prefix1" .. "prefixN". */
juce::StringArray numberedPinNames (const juce::String& prefix, int count);

} // namespace deduvave

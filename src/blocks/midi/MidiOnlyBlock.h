#pragma once

#include "engine/types/BlockType.h"
#include "engine/block/InternalPlugin.h"
#include "engine/events/MidiBufferWriter.h"
#include "engine/threads/ThreadChecks.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace deduvave
{

/** Base of the blocks that have only MIDI pins, a fixed number of each.

    Reports the pin counts as constants and runs one MIDI routine in both sample precisions
    (MIDI work does not depend on it). Input i and output i share port buffer i.
    Types derive from BlockType<Type, MidiOnlyBlock<Ins, Outs>> and implement processMidi only,
    in public: the type's pass calls it by name (passesFor()).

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

    /** The passes of type Final (BlockType::getPasses): its processMidi, called by name. */
    template <typename Final>
    static constexpr Passes passesFor() noexcept
    {
        // They skip the hook above: a type must not have one of its own.
        static_assert (std::is_same_v<decltype (hookClassOf (&Final::processBlockInternal)), MidiOnlyBlock*>);
        return { &passAs<Final, float>, &passAs<Final, double> };
    }

    /** Message thread: the captured input buffers get more than their room (which the graph
        keeps and trades by), here, where every block's input room is made (makeInputRoom()),
        away from where the blocks were made. Sized first, they are allocated once. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override
    {
        DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
        for (auto* captured : this->internalMidiBuffers)
            captured->ensureSize (capturedBufferBytes);
        InternalPlugin::prepareToPlay (sampleRate, maximumBlockSize);
    }

protected:
    static constexpr size_t capturedBufferBytes = 8192;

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
        stay in the port buffer and so leave through output i unchanged. The frame's intake of
        one input: a whole window is handed over where the render allowed it, else copied up to
        the block's input room (which the graph gives what can arrive). */
    const juce::MidiBuffer& captureInput (int index, int numSamples, MidiBuffers& ports)
    {
        return this->takeMidiInput (index, numSamples, ports);
    }

    /** For blocks that fan each event out to many outputs, most of them often unwired: a wired
        output takes every event, an unwired one only the block's first (nothing reads it, but
        its pin still shows activity). One per block pass, on the audio thread. */
    class OutputGate
    {
    public:
        explicit OutputGate (const MidiOnlyBlock& block) noexcept
            : wired (block.getWiredMidiOutputs()) {}

        bool take (int output) noexcept
        {
            const auto bit = 1u << output;
            if ((wired & bit) != 0)
                return true;
            if ((unwiredTaken & bit) != 0)
                return false;
            unwiredTaken |= bit;
            return true;
        }

    private:
        const std::uint32_t wired;
        std::uint32_t unwiredTaken = 0;
    };

    /** Audio thread: the one-in, one-out form of captureInput() and writing back. Calls
        `keep (bytes, numBytes)` for each event of port buffer i inside [0, numSamples), in
        order; it may rewrite the message's bytes (not its length) and returns false to drop
        it. Events outside the block stay as they are. Same result as capturing the input and
        adding what is kept, without copying each event out and back. */
    template <typename Keep>
    static void filterInPlace (int index, int numSamples, MidiBuffers& ports, Keep&& keep)
    {
        auto& raw = ports.getUnchecked (index)->data;
        const int size = raw.size();
        if (size == 0)
            return;

        auto* const storage = raw.getRawDataPointer();
        constexpr int headerBytes = EventCapacity::midiHeaderBytes;
        int read = 0, write = 0;

        while (read < size)
        {
            const auto position = EventCapacity::midiEventTime (storage + read);
            const int itemBytes = EventCapacity::midiEventSize (storage + read);
            const int numBytes = itemBytes - headerBytes;

            if (position >= numSamples)
                break;

            if (position < 0 || keep (storage + read + headerBytes, numBytes))
            {
                if (write != read)
                    std::memmove (storage + write, storage + read, (size_t) itemBytes);
                write += itemBytes;
            }

            read += itemBytes;
        }

        MidiBufferWriter::removeBytes (*ports.getUnchecked (index), write, read);
    }

private:
    static_assert (NumMidiOuts <= 32, "one bit per output");

    template <typename Class>
    static Class* hookClassOf (void (Class::*) (juce::AudioBuffer<float>&, MidiBuffers&));

    static bool hasPorts (const MidiBuffers& ports) noexcept
    {
        jassert (ports.size() >= numPorts);
        return ports.size() >= numPorts;
    }

    void processPorts (int numSamples, MidiBuffers& ports)
    {
        if (hasPorts (ports))
            processMidi (numSamples, ports);
    }

    template <typename Final, typename FloatType>
    static void passAs (InternalPlugin& block, juce::AudioBuffer<FloatType>& audio, MidiBuffers& ports, ValueBuffers&)
    {
        if (hasPorts (ports))
            static_cast<Final&> (block).Final::processMidi (audio.getNumSamples(), ports);
    }
};

/** "prefix1" .. "prefixN". */
juce::StringArray numberedPinNames (const juce::String& prefix, int count);

} // namespace deduvave

/*
 * A block with simple, predictable behaviour, and a holder for the buffers it is run on. A test
 * fills the holder's buffers, passes them to processBlockInternal, then checks those buffers
 * together with the block's public counters and records. The block first takes its inputs into
 * internal buffers, computes from those and writes its results to the buffers it was passed. Run
 * count and recorded events build up over successive runs, and nothing here resets them.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

#include "engine/block/InternalPlugin.h"

namespace deduvave::test
{

/** A small block with one audio channel in and out, two MIDI ports and two value pins each way.
    It halves the audio, passes MIDI port 0 through, emits each value of input 0 doubled on
    output 0, records what reached value input 1, and counts its runs. Allocation-free while
    fewer than `recordCapacity` events are recorded. */
class TestBlock : public InternalPlugin
{
public:
    static constexpr size_t recordCapacity = 4096;

    explicit TestBlock (const juce::String& blockName = "Test Block")
        : InternalPlugin (blockName, 2, 2, 2, 2,
                          { "Audio", "Midi A", "Midi B", "Value A", "Value B" }, { "Audio", "Midi A", "Midi B", "Value A", "Value B" },
                          { "A", "MA", "MB", "VA", "VB" }, { "A", "MA", "MB", "VA", "VB" },
                          BusesProperties().withInput ("In", juce::AudioChannelSet::mono())
                                           .withOutput ("Out", juce::AudioChannelSet::mono()))
    {
        gain = addBlockParameter (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 1.0f, 0.5f));
        mode = addBlockParameter (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mode", 1 }, "Mode", 0.0f, 1.0f, 0.25f));
        // Reserved up front so that recording in processBlockInternal does not reallocate; the
        // loop there stops at the same capacity.
        receivedOnB.reserve (recordCapacity);
    }

    using InternalPlugin::processBlockInternal;

    int getNumAudioIns() const override  { return 1; }
    int getNumAudioOuts() const override { return 1; }
    int getNumMidiIns() const override   { return 2; }
    int getNumMidiOuts() const override  { return 2; }
    int getNumValueIns() const override  { return 2; }
    int getNumValueOuts() const override { return 2; }

    void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values) override
    {
        ++runs;
        // Has to come first: the MIDI and value steps below read the internal buffers, not the
        // ones passed in.
        takeInputs (audio, midi, values);
        const int n = audio.getNumSamples();

        // The factor is fixed, so changing the gain parameter does not alter the audio.
        audio.applyGain (0.5f);

        // A null entry means the port has no buffer, and its output is skipped. Events at samples
        // 0 to n - 1 keep their positions.
        if (auto* out = midi[0])
            out->addEvents (*internalMidiBuffers[0], 0, n, 0);

        auto& inA = *internalValueBuffers[0];
        // A value of 0.25 at time 10 leaves as 0.5 at time 10.
        for (int k = 0; k < inA.getNumEvents(); ++k)
            if (auto* out = values[0])
                out->addEvent (inA.getValue (k) * 2.0, inA.getTime (k));

        auto& inB = *internalValueBuffers[1];
        // Once 4096 events are held, later ones are dropped without notice, so a long test has to
        // empty the record itself.
        for (int k = 0; k < inB.getNumEvents() && receivedOnB.size() < recordCapacity; ++k)
            receivedOnB.push_back ({ inB.getTime (k), inB.getValue (k) });

        // Cleared only after both loops have read them, so that events of this block are not
        // handled again in the next.
        inA.clear (0, n);
        inB.clear (0, n);
    }

    struct Event { double time, value; };

    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterFloat* mode = nullptr;
    int runs = 0;
    std::vector<Event> receivedOnB;
};

/** The buffers the graph would hand a TestBlock for one block of `numSamples`. */
struct TestBlockIO
{
    explicit TestBlockIO (int numSamples = 512)
        : audio (1, numSamples)
    {
        for (int i = 0; i < 2; ++i)
        {
            // Room is made beforehand so that adding a modest number of events does not allocate
            // during a run.
            midiStorage[(size_t) i].ensureSize (8192);
            // The lists hold addresses of this object's own storage, so a copied or moved
            // TestBlockIO would still point into the one it came from.
            midi.add (&midiStorage[(size_t) i]);
            values.add (&valueStorage[(size_t) i]);
        }
        audio.clear();
    }

    // Sets every sample to one level: after filling with 0.8, one run of TestBlock should leave
    // 0.4.
    void fillAudio (float v)
    {
        for (int s = 0; s < audio.getNumSamples(); ++s)
            audio.setSample (0, s, v);
    }

    // Empties the buffers for another block but keeps the pointer lists, and leaves a TestBlock's
    // own records as they are.
    void clearAll()
    {
        audio.clear();
        for (auto& m : midiStorage) m.clear();
        for (auto& v : valueStorage) v.clearQuick();
    }

    juce::AudioBuffer<float> audio;
    std::array<juce::MidiBuffer, 2> midiStorage;
    std::array<ValueBuffer, 2> valueStorage { ValueBuffer (1544), ValueBuffer (1544) };
    MidiBuffers midi;
    ValueBuffers values;
};

} // namespace deduvave::test

#pragma once

#include "blocks/timing/TimingBlock.h"
#include "catalogue/InternalPluginFormat.h"
#include "support/Event.h"
#include "support/GraphHarness.h"

#include <gtest/gtest.h>

namespace deduvave::test
{

/** A timing block made by the factory by its type name, wired into a real graph that the
    player drives (so the play head and its transport work): a source feeds each MIDI and value
    input, a sink records each MIDI output with absolute sample times. */
struct TimingSetup
{
    double sampleRate = 48000.0;
    int blockSize = 512;   // prepared size; callbacks may be larger and are then cut into pieces
};

class TimingRig
{
public:
    using Setup = TimingSetup;

    explicit TimingRig (const juce::String& typeName, Setup s = TimingSetup())
        : setup (s), harness ({ s.sampleRate, s.blockSize, 2, 2, false })
    {
        auto instance = format.createInstance (typeName, {}, s.sampleRate, s.blockSize);
        block = dynamic_cast<InternalPlugin*> (instance.get());
        if (block == nullptr)
        {
            ADD_FAILURE() << "the factory cannot make " << typeName;
            return;
        }
        harness.graph.addNode (std::move (instance));

        source = &harness.add<SourceBlock> (0, block->getNumMidiIns(), block->getNumValueIns());
        sink = &harness.add<SinkBlock> (0, block->getNumMidiOuts(), 0);

        for (int i = 0; i < block->getNumMidiIns(); ++i)
            EXPECT_TRUE (harness.connect (*source, GraphHarness::midi (i), *block, GraphHarness::midi (i)));
        for (int i = 0; i < block->getNumValueIns(); ++i)
            EXPECT_TRUE (harness.connect (*source, GraphHarness::value (i), *block, GraphHarness::value (i)));
        for (int j = 0; j < block->getNumMidiOuts(); ++j)
            EXPECT_TRUE (harness.connect (*block, GraphHarness::midi (j), *sink, GraphHarness::midi (j)));

        harness.prepare();
    }

    template <typename Block>
    Block& as() { return *dynamic_cast<Block*> (block); }

    void send (int input, std::vector<juce::uint8> bytes, juce::int64 time)
    {
        source->scheduleMidi (input, juce::MidiMessage (bytes.data(), (int) bytes.size()), time);
    }

    void sendValue (int pin, double value, juce::int64 time)  { source->scheduleValue (pin, value, (double) time); }

    /** Device callbacks through the player, of the prepared size or the given one. */
    void run (int numCallbacks = 1, int callbackSize = 0)   { harness.runThroughPlayer (numCallbacks, callbackSize); }

    /** Callbacks of one size until `totalSamples` have run (the last may be shorter). */
    void runSamples (juce::int64 totalSamples, int callbackSize)
    {
        for (juce::int64 done = 0; done < totalSamples; done += callbackSize)
            run (1, (int) std::min<juce::int64> (callbackSize, totalSamples - done));
    }

    juce::int64 now() const { return sink->samplesDone; }

    std::vector<Event> out (int output) const
    {
        std::vector<Event> events;
        for (auto& e : sink->midi[(size_t) output])
            events.push_back (event (e.time, { e.message.getRawData(), e.message.getRawData() + e.message.getRawDataSize() }));
        return events;
    }

    void clearRecorded()
    {
        for (auto& port : sink->midi)
            port.clear();
    }

    void set (const juce::String& parameterId, float plainValue)
    {
        if (auto* p = findParameter (*block, parameterId))
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        else
            ADD_FAILURE() << "no parameter " << parameterId;
    }

    static juce::RangedAudioParameter* findParameter (juce::AudioProcessor& b, const juce::String& id)
    {
        for (auto* p : b.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p); r != nullptr && r->getParameterID() == id)
                return r;
        return nullptr;
    }

    FullAudioProcessorPlayer& player() { return harness.player; }

    Setup setup;
    InternalPluginFormat format { nullptr };
    GraphHarness harness;
    InternalPlugin* block = nullptr;
    SourceBlock* source = nullptr;
    SinkBlock* sink = nullptr;
};

/** A block made by its type name between a source and a block that only passes MIDI on, run
    callback by callback: for counting allocations, where a recording sink would allocate. */
class PassThroughRig
{
public:
    PassThroughRig (const juce::String& typeName, int blockSize)
        : harness ({ 48000.0, blockSize, 2, 2, false }), in (2, blockSize), out (2, blockSize)
    {
        auto instance = format.createInstance (typeName, {}, 48000.0, blockSize);
        block = dynamic_cast<InternalPlugin*> (instance.get());
        harness.graph.addNode (std::move (instance));
        source = &harness.add<SourceBlock> (0, block->getNumMidiIns(), 0);
        auto& sink = harness.add<PassBlock> (0, block->getNumMidiOuts(), 0);
        for (int i = 0; i < block->getNumMidiIns(); ++i)
            harness.connect (*source, GraphHarness::midi (i), *block, GraphHarness::midi (i));
        for (int j = 0; j < block->getNumMidiOuts(); ++j)
            harness.connect (*block, GraphHarness::midi (j), sink, GraphHarness::midi (j));
        harness.prepare();
    }

    template <typename Block>
    Block& as() { return *dynamic_cast<Block*> (block); }

    /** One device callback of the prepared size. */
    void callback()
    {
        harness.player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, in.getNumSamples(), {});
    }

    InternalPluginFormat format { nullptr };
    GraphHarness harness;
    InternalPlugin* block = nullptr;
    SourceBlock* source = nullptr;
    juce::AudioBuffer<float> in, out;
};

using Bytes = std::vector<juce::uint8>;

/** Only the bytes of a list of events. */
inline std::vector<Bytes> bytesOf (const std::vector<Event>& events)
{
    std::vector<Bytes> b;
    for (auto& e : events)
        b.push_back (e.bytes);
    return b;
}

/** Only the times of a list of events. */
inline std::vector<juce::int64> timesOf (const std::vector<Event>& events)
{
    std::vector<juce::int64> times;
    for (auto& e : events)
        times.push_back ((juce::int64) e.time);
    return times;
}

} // namespace deduvave::test

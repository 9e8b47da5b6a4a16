#pragma once

#include "catalogue/InternalPluginFormat.h"
#include "support/GraphHarness.h"

#include <gtest/gtest.h>
#include <vector>

namespace deduvave::test
{

/** One event as a block's output carried it: absolute sample time and raw bytes. */
struct Event
{
    juce::int64 time;
    std::vector<juce::uint8> bytes;

    bool operator== (const Event& other) const { return time == other.time && bytes == other.bytes; }
};

inline std::ostream& operator<< (std::ostream& os, const Event& e)
{
    os << "@" << e.time << " [";
    for (size_t i = 0; i < e.bytes.size(); ++i)
        os << (i ? " " : "") << juce::String::toHexString ((int) e.bytes[i]).paddedLeft ('0', 2);
    return os << "]";
}

inline Event event (juce::int64 time, std::vector<juce::uint8> bytes)  { return { time, std::move (bytes) }; }

/** A block of one type made by the factory and wired into a real graph: a source feeds each MIDI
    input, a sink records each MIDI output. Send events, run, read what each output gave. */
class MidiBlockRig
{
public:
    explicit MidiBlockRig (const juce::String& typeName, GraphHarness::Options options = { 48000.0, 256, 2, 2, false })
        : harness (options)
    {
        auto instance = format.createInstance (typeName, {}, options.sampleRate, options.blockSize);
        block = dynamic_cast<InternalPlugin*> (instance.get());
        if (block == nullptr)
        {
            ADD_FAILURE() << "the factory cannot make " << typeName;
            return;
        }
        harness.graph.addNode (std::move (instance));

        source = &harness.add<SourceBlock> (0, block->getNumMidiIns(), 0);
        sink = &harness.add<SinkBlock> (0, block->getNumMidiOuts(), 0);

        for (int i = 0; i < block->getNumMidiIns(); ++i)
            EXPECT_TRUE (harness.connect (*source, GraphHarness::midi (i), *block, GraphHarness::midi (i)));
        for (int j = 0; j < block->getNumMidiOuts(); ++j)
            EXPECT_TRUE (harness.connect (*block, GraphHarness::midi (j), *sink, GraphHarness::midi (j)));

        harness.prepare();
    }

    void send (int input, std::vector<juce::uint8> bytes, juce::int64 time)
    {
        source->scheduleMidi (input, juce::MidiMessage (bytes.data(), (int) bytes.size()), time);
    }

    void run (int numBlocks = 1)  { harness.run (numBlocks); }

    std::vector<Event> out (int output) const
    {
        std::vector<Event> events;
        for (auto& e : sink->midi[(size_t) output])
            events.push_back ({ e.time, { e.message.getRawData(), e.message.getRawData() + e.message.getRawDataSize() } });
        return events;
    }

    /** The outputs that received anything, in order. */
    std::vector<int> outputsUsed() const
    {
        std::vector<int> used;
        for (int j = 0; j < (int) sink->midi.size(); ++j)
            if (! sink->midi[(size_t) j].empty())
                used.push_back (j);
        return used;
    }

    void clearRecorded()
    {
        for (auto& port : sink->midi)
            port.clear();
    }

    /** Sets a parameter by its ID to a plain value, as an editor or host would. */
    void set (const juce::String& parameterId, float plainValue)
    {
        for (auto* p : block->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == parameterId)
            {
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (plainValue));
                return;
            }
        ADD_FAILURE() << "no parameter " << parameterId;
    }

    InternalPluginFormat format { nullptr };
    GraphHarness harness;
    InternalPlugin* block = nullptr;
    SourceBlock* source = nullptr;
    SinkBlock* sink = nullptr;
};

} // namespace deduvave::test

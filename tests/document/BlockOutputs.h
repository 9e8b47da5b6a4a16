#pragma once
// A block run with every pin wired, for the tests of what blocks send after reading a state.

#include "engine/graph/AudioProcessorGraph.h"
#include "support/GraphHarness.h"
#include "support/GraphTestProcessors.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <cmath>

namespace deduvave::test
{

/** What a block sent while it ran in a prepared graph with a source on every value and MIDI
    input (1.0 on each value input every 300 samples, a note on each MIDI input) and a sink on
    every value and audio output: how many values came, and how many values and samples were
    NaN or infinite. The source and sink stay in the graph. */
struct SentByBlock { int values = 0, nonFinite = 0; };

inline SentByBlock runWithEveryPinWired (AudioProcessorGraph& graph, GraphNode& node, int passes)
{
    auto* block = node.getInternalPlugin();
    if (block == nullptr)
        return {};

    auto source = std::make_unique<SourceBlock> (0, block->getNumMidiIns(), block->getNumValueIns());
    auto sink = std::make_unique<SinkBlock> (block->getNumAudioOuts(), 0, block->getNumValueOuts());
    auto& from = *source;
    auto& to = *sink;
    const auto sourceId = graph.addNode (std::move (source))->nodeID;
    const auto sinkId = graph.addNode (std::move (sink))->nodeID;
    const auto wire = [&graph] (NodeID a, int pinA, NodeID b, int pinB)
    {
        EXPECT_TRUE (graph.addConnection (GraphConnection ({ a, pinA }, { b, pinB })));
    };

    for (int k = 0; k < block->getNumValueIns(); ++k)
    {
        wire (sourceId, GraphHarness::value (k), node.nodeID, GraphHarness::value (k));
        for (int t = 0; t < passes; ++t)
            from.scheduleValue (k, 1.0, 100.0 + 300.0 * t);
    }
    for (int k = 0; k < block->getNumMidiIns(); ++k)
    {
        wire (sourceId, GraphHarness::midi (k), node.nodeID, GraphHarness::midi (k));
        from.scheduleMidi (k, juce::MidiMessage::noteOn (1, 60, 0.8f), 50);
    }
    for (int k = 0; k < block->getNumValueOuts(); ++k)
        wire (node.nodeID, GraphHarness::value (k), sinkId, GraphHarness::value (k));
    for (int k = 0; k < block->getNumAudioOuts(); ++k)
        wire (node.nodeID, k, sinkId, k);

    deliverPendingMessages();
    graph.rebuildNow();
    juce::AudioBuffer<float> audio (juce::jmax (2, graph.getTotalNumOutputChannels()), graph.getBlockSize());
    juce::MidiBuffer midi;

    for (int pass = 0; pass < passes; ++pass)
    {
        audio.clear();
        midi.clear();
        GraphHarness::render (graph, audio, midi);
    }

    SentByBlock sent;
    for (const auto& pin : to.values)
        for (const auto& e : pin)
        {
            ++sent.values;
            sent.nonFinite += std::isfinite (e.value) ? 0 : 1;
        }
    for (const auto& channel : to.audio)
        for (const auto sample : channel)
            sent.nonFinite += std::isfinite (sample) ? 0 : 1;

    return sent;
}

} // namespace deduvave::test

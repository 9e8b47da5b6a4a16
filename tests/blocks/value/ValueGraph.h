/*
 * Lets a test assemble a graph of value blocks in a few calls. make() creates a block by type name
 * and hands it to the graph, then wire() and unwire() change connections between blocks and bring
 * the graph up to date. The free functions at the end split recorded events into plain lists that
 * can be compared with expected ones.
 */
#pragma once

#include <gtest/gtest.h>

#include "blocks/value/ValueBlocks.h"
#include "engine/BlockTypeRegistry.h"
#include "engine/InternalPlugin.h"
#include "support/GraphHarness.h"
#include "support/MessagePump.h"

namespace deduvave::test
{

/** A graph harness that builds value blocks by type name through the family's registration. */
class ValueGraph : public GraphHarness
{
public:
    explicit ValueGraph (double sampleRate = 48000.0, int blockSize = 64)
        : GraphHarness (Options { sampleRate, blockSize, 2, 2, false })
    {
        ValueBlocks::registerTypes (registry);
    }

    template <typename Block = InternalPlugin>
    Block& make (const juce::String& typeName)
    {
        auto block = registry.create (typeName);
        // Casting a null pointer gives null, so an unknown name and a wrong Block type both end in
        // the exception, before the graph is touched. Afterwards the graph owns the block, and the
        // returned reference lasts as long as its node.
        auto* typed = dynamic_cast<Block*> (block.get());
        if (typed == nullptr)
            throw std::logic_error ("no such block type: " + typeName.toStdString());
        graph.addNode (std::move (block));
        return *typed;
    }

    /** Wires, then delivers the connection notifications and rebuilds. */
    void wire (const juce::AudioProcessor& source, int sourceChannel, const juce::AudioProcessor& dest, int destChannel)
    {
        EXPECT_TRUE (connect (source, sourceChannel, dest, destChannel));
        settle (5);
        // An unprepared graph is left alone, so blocks can be wired before rendering is set up.
        if (graph.isPreparedToRender())
            graph.rebuildNow();
    }

    void unwire (const juce::AudioProcessor& source, int sourceChannel, const juce::AudioProcessor& dest, int destChannel)
    {
        EXPECT_TRUE (disconnect (source, sourceChannel, dest, destChannel));
        settle (5);
        if (graph.isPreparedToRender())
            graph.rebuildNow();
    }

    BlockTypeRegistry registry;
};

using Events = std::vector<SinkBlock::ValueEvent>;

// Order is kept, so entry k here and entry k of timesOf() belong to the same event.
inline std::vector<double> valuesOf (const Events& events)
{
    std::vector<double> v;
    for (auto& e : events)
        v.push_back (e.value);
    return v;
}

inline std::vector<double> timesOf (const Events& events)
{
    std::vector<double> t;
    for (auto& e : events)
        t.push_back (e.time);
    return t;
}

} // namespace deduvave::test

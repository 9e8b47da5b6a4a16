#pragma once

#include <gtest/gtest.h>

#include "blocks/audio/AudioBlocks.h"
#include "engine/BlockTypeRegistry.h"
#include "engine/InternalPlugin.h"
#include "scripting/expression/GVariables.h"
#include "support/GraphHarness.h"
#include "support/MessagePump.h"

#include <cmath>

namespace deduvave::test
{

/** A graph harness that builds audio blocks by type name through the family's registration. */
class AudioGraph : public GraphHarness
{
public:
    explicit AudioGraph (double sampleRate = 48000.0, int blockSize = 64, bool doublePrecision = false)
        : GraphHarness (Options { sampleRate, blockSize, 2, 2, doublePrecision })
    {
        AudioBlocks::registerTypes (registry);
    }

    template <typename Block = InternalPlugin>
    Block& make (const juce::String& typeName)
    {
        auto block = registry.create (typeName, globals);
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
    GVariables globals;
};

/** The setups every audio block runs under: rates, callback sizes (0: random splits up to 700). */
struct Setup
{
    double rate;
    int callback;
    bool doublePrecision;

    std::string name() const
    {
        return std::to_string ((int) rate) + " Hz, " + (callback == 0 ? std::string ("random") : std::to_string (callback))
             + (doublePrecision ? ", double" : ", float");
    }
};

inline std::vector<Setup> allSetups()
{
    std::vector<Setup> setups;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int callback : { 1, 64, 256, 1000, 0 })
            for (bool dp : { false, true })
                setups.push_back ({ rate, callback, dp });
    return setups;
}

/** Runs a prepared graph for about `samples` samples in the setup's callbacks. */
inline void runFor (GraphHarness& g, const Setup& s, juce::int64 samples)
{
    if (s.callback == 0)
        g.runRandomSizes (samples, 700, 7);
    else
        g.run ((int) ((samples + s.callback - 1) / s.callback), s.callback);
}

inline float peakOf (const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, v.size()); ++i)
        p = std::max (p, std::abs (v[i]));
    return p;
}

} // namespace deduvave::test

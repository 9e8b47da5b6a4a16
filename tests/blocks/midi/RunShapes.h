#pragma once

#include "MidiBlockRig.h"

#include <string>
#include <vector>

namespace deduvave::test
{

/** The ways a graph is run in the field: three sample rates, callbacks of 1, 64, 256 and 1000
    samples and of random sizes (cut into pieces of the prepared size), in both precisions. */
struct RunShape
{
    double sampleRate;
    int preparedSize;
    int callbackSize;   // 0: random sizes up to 1000
    bool doublePrecision;

    GraphHarness::Options options() const { return { sampleRate, preparedSize, 2, 2, doublePrecision }; }

    std::string describe() const
    {
        return std::to_string ((int) sampleRate) + " Hz, "
             + (callbackSize > 0 ? std::to_string (callbackSize) + "-sample callbacks" : std::string ("random callbacks"))
             + (doublePrecision ? ", double" : ", float");
    }

    /** Runs at least totalSamples through the harness in this shape. */
    void run (GraphHarness& harness, juce::int64 totalSamples) const
    {
        if (callbackSize > 0)
            harness.run ((int) ((totalSamples + callbackSize - 1) / callbackSize), callbackSize);
        else
            harness.runRandomSizes (totalSamples, 1000);
    }
};

inline std::vector<RunShape> allRunShapes()
{
    std::vector<RunShape> shapes;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int callback : { 1, 64, 256, 1000, 0 })
            for (bool dbl : { false, true })
                shapes.push_back ({ rate, callback > 0 ? callback : 256, callback, dbl });
    return shapes;
}

} // namespace deduvave::test

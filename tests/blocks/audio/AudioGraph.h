#pragma once

#include <gtest/gtest.h>

#include "support/FamilyRig.h"
#include "support/MessagePump.h"

#include <cmath>

namespace deduvave::test
{

/** The family rig for the audio blocks' own graphs: blocks made by type name through the
    factory, prepared at a rate and block size (or a RunSetup's), run in callbacks of any size. */
class AudioGraph : public FamilyRig
{
public:
    explicit AudioGraph (double sampleRate = 48000.0, int blockSize = 64, bool doublePrecision = false)
        : FamilyRig (RunSetup { sampleRate, blockSize, doublePrecision })
    {
    }

    explicit AudioGraph (const RunSetup& runSetup) : FamilyRig (runSetup) {}
};

inline float peakOf (const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, v.size()); ++i)
        p = std::max (p, std::abs (v[i]));
    return p;
}

} // namespace deduvave::test

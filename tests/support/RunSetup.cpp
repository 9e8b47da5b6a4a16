/*
 * Builds the lists of setups that tests loop over, converts seconds into sample counts and words a
 * setup for failure messages. The lists share one table of sample rates, except where the caller
 * names a single rate.
 */
#include "support/RunSetup.h"

#include <cmath>

namespace deduvave::test
{

namespace
{
    constexpr double rates[] { 44100.0, 48000.0, 96000.0 };
}

juce::int64 RunSetup::samples (double seconds) const
{
    // Rounds to the nearest sample instead of cutting off: 0.006 s at 44100 Hz is 264.6, which
    // gives 265.
    return (juce::int64) std::llround (seconds * sampleRate);
}

juce::String RunSetup::describe() const
{
    juce::String s;
    s << juce::String (sampleRate, 0) << " Hz, ";
    if (callback == randomSplit)
        s << "random callbacks of 1.." << maxRandomCallback << " samples (seed " << (int) seed << ")";
    else
        s << callback << "-sample callbacks";
    return s << ", " << (doublePrecision ? "double" : "float");
}

std::vector<RunSetup> RunSetup::matrix()
{
    std::vector<RunSetup> all;
    unsigned int seed = 1;
    // 3 rates x 5 callback sizes x 2 precisions make 30 setups with seeds 1 to 30, so no two
    // random splits share a seed.
    for (auto rate : rates)
        for (int callback : { 1, 64, 256, 1000, randomSplit })
            for (bool precision : { false, true })
                all.push_back ({ rate, callback, precision, seed++ });
    return all;
}

std::vector<RunSetup> RunSetup::atCallbackSize (int samples)
{
    std::vector<RunSetup> all;
    for (auto rate : rates)
        for (bool precision : { false, true })
            all.push_back ({ rate, samples, precision, 1 });
    return all;
}

std::vector<RunSetup> RunSetup::only (double sampleRate, int samples)
{
    return { { sampleRate, samples, false, 1 }, { sampleRate, samples, true, 1 } };
}

std::ostream& operator<< (std::ostream& os, const RunSetup& setup)
{
    return os << setup.describe();
}

} // namespace deduvave::test

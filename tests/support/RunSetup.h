#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <vector>

namespace deduvave::test
{

/** One way a graph is run: the device's sample rate, how the host cuts the stream into
    callbacks, and the sample precision. A test states its expectation once and runs it over a
    list of these (RunSetup::matrix(), or a subset where a behaviour is tied to a rate or to the
    callback size, saying why). */
struct RunSetup
{
    static constexpr int randomSplit = 0;            // callbacks of seeded random sizes
    static constexpr int maxRandomCallback = 1000;

    double sampleRate = 48000.0;
    int callback = 256;                              // samples per callback, or randomSplit
    bool doublePrecision = false;
    unsigned int seed = 1;                           // of the random split

    /** The size the graph is prepared with; random callbacks larger than it get cut by the graph. */
    int preparedBlockSize() const noexcept         { return callback == randomSplit ? 512 : callback; }

    /** A time in seconds as the nearest sample at this rate. */
    juce::int64 samples (double seconds) const;
    juce::int64 ms (double milliseconds) const     { return samples (milliseconds * 0.001); }

    /** "48000 Hz, 64-sample callbacks, double", or "... random callbacks (seed 3) ..." */
    juce::String describe() const;

    /** Rates 44.1k, 48k, 96k x callbacks of 1, 64, 256, 1000 samples and random splits x float, double. */
    static std::vector<RunSetup> matrix();

    /** Every rate and precision at one callback size: for behaviour stamped at the step times of
        a callback, or tied to where one callback ends. */
    static std::vector<RunSetup> atCallbackSize (int samples);

    /** Both precisions at one rate and callback size: for behaviour tied to both. */
    static std::vector<RunSetup> only (double sampleRate, int samples);
};

std::ostream& operator<< (std::ostream& os, const RunSetup& setup);

/** Runs the body once per setup, naming the setup in any failure; stops at the first setup that
    fails, so that one fault does not repeat itself thirty times. */
template <typename Body>
void forEachSetup (const std::vector<RunSetup>& setups, Body&& body)
{
    for (const auto& setup : setups)
    {
        SCOPED_TRACE (setup.describe().toStdString());
        const auto failedBefore = ::testing::Test::HasFailure();
        body (setup);
        if (::testing::Test::HasFailure() && ! failedBefore)
            return;
    }
}

} // namespace deduvave::test

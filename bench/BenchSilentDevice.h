#pragma once
// The silent device opened for a benchmark's audio callback, and the figures of the callback
// durations a round recorded.

#include "devices/NullAudioDevice.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <vector>

namespace deduvave::bench
{

/** Opens the silent device on all its channels at the rate and block size and starts it with
    the callback; stops and closes it when it goes. An error leaves it unopened. */
struct SilentDevice
{
    SilentDevice (double sampleRate, int blockSize, juce::AudioIODeviceCallback& callback)
    {
        juce::BigInteger channels;
        channels.setRange (0, NullAudioDevice::numChannels, true);
        error = device.open (channels, channels, sampleRate, blockSize);
        if (error.isEmpty())
            device.start (&callback);
    }

    ~SilentDevice()   { stop(); }

    void stop()
    {
        if (device.isOpen())
        {
            device.stop();
            device.close();
        }
    }

    NullAudioDevice device { NullAudioDevice::deviceName, NullAudioDevice::deviceName };
    juce::String error;
};

/** Sorts the durations (microseconds) and reports the worst, the 99.9th percentile and the
    median as counters; false, with the round skipped, when far fewer callbacks came than the
    round's length asks for (a stalled device measures nothing). */
inline bool reportCallbackDurations (benchmark::State& state, std::vector<double>& d, double seconds,
                                     double sampleRate, int blockSize)
{
    if ((double) d.size() < 0.5 * seconds * sampleRate / blockSize)
    {
        state.SkipWithError ("the device made too few callbacks");
        return false;
    }

    std::sort (d.begin(), d.end());
    const auto percentile = [&d] (double p) { return d[std::min (d.size() - 1, (size_t) (p * (double) d.size()))]; };
    state.counters["callbacks"] = (double) d.size();
    state.counters["worst_us"] = d.back();
    state.counters["p999_us"] = percentile (0.999);
    state.counters["median_us"] = percentile (0.5);
    state.counters["deadline_us"] = 1.0e6 * blockSize / sampleRate;
    return true;
}

} // namespace deduvave::bench

#pragma once
// The silent device opened for a benchmark's audio callback, the callback that times the
// player on it, and the figures of the callback durations a round recorded.

#include "devices/NullAudioDevice.h"
#include "engine/graph/FullAudioProcessorPlayer.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <chrono>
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

/** Stands between the device and the player: feeds every input a constant, times each
    callback while recording, and counts the callbacks whose first output did not carry the
    level a chain of the project makes of that constant. The storage is made before the device
    starts. */
struct TimedChainCallback : juce::AudioIODeviceCallback
{
    using Clock = std::chrono::steady_clock;

    TimedChainCallback (FullAudioProcessorPlayer& p, float inputLevel, float expectedOutput)
        : player (p), expected (expectedOutput)
    {
        durations.resize (1 << 20);
        input.setSize (NullAudioDevice::numChannels, 8192);
        for (int c = 0; c < input.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (input.getWritePointer (c), inputLevel, input.getNumSamples());
    }

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* out, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        const auto start = Clock::now();
        numSamples = std::min (numSamples, input.getNumSamples());
        player.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), input.getNumChannels(), out, numOuts, numSamples, context);

        if (! recording.load (std::memory_order_acquire))
            return;

        bool silent = numOuts > 0;
        for (int i = 0; i < numSamples && silent; ++i)
            silent = out[0][i] != expected;
        if (silent)
            silentCount.fetch_add (1, std::memory_order_relaxed);

        const auto n = count.load (std::memory_order_relaxed);
        if (n < (int) durations.size())
        {
            durations[(size_t) n] = std::chrono::duration<double, std::micro> (Clock::now() - start).count();
            count.store (n + 1, std::memory_order_release);
        }
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { player.audioDeviceAboutToStart (device); }
    void audioDeviceStopped() override                                  { player.audioDeviceStopped(); }

    /** The durations recorded so far (microseconds). */
    std::vector<double> recorded() const
    {
        return std::vector<double> (durations.begin(), durations.begin() + count.load (std::memory_order_acquire));
    }

    FullAudioProcessorPlayer& player;
    const float expected;
    juce::AudioBuffer<float> input;
    std::vector<double> durations;
    std::atomic<int> count { 0 }, silentCount { 0 };
    std::atomic<bool> recording { false };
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

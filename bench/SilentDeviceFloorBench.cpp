// The floor under the application's idle cost: what the silent device's thread costs with a
// callback that only clears its outputs, at 48 kHz and the default 256 samples (187.5 callbacks
// a second) and at 64. The device must call back at its rate whatever the graph holds, so each
// callback is one wake-up of its thread; scripts/measure-idle reads against this figure.
// The thread's own CPU time (scheduler's nanoseconds) and wake-ups come from /proc, read by the
// main thread before and after each round, so the callback itself is not disturbed.

#include "BenchSilentDevice.h"

#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace deduvave;

struct ClearingCallback final : public juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        if (tid.load (std::memory_order_relaxed) == 0)
            tid.store ((long) ::syscall (SYS_gettid), std::memory_order_relaxed);

        for (int c = 0; c < numOutputs; ++c)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

        callbacks.fetch_add (1, std::memory_order_relaxed);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::atomic<long> tid { 0 };
    std::atomic<long> callbacks { 0 };
};

struct ThreadSample
{
    double cpuNs = -1.0;
    double wakeups = -1.0;
};

ThreadSample sampleThread (long tid)
{
    const juce::File task ("/proc/self/task/" + juce::String (tid));
    ThreadSample s;
    // schedstat: time on the CPU (ns), time waiting to run, number of runs.
    s.cpuNs = juce::StringArray::fromTokens (task.getChildFile ("schedstat").loadFileAsString(), false)[0].getDoubleValue();

    for (auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
        if (line.startsWith ("voluntary_ctxt_switches:"))
            s.wakeups = line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();

    return s;
}

void silentDeviceFloor (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    constexpr double seconds = 5.0;
    const auto blockSize = (int) state.range (0);

    for (auto _ : state)
    {
        ClearingCallback callback;
        bench::SilentDevice device (sampleRate, blockSize, callback);

        if (device.error.isNotEmpty())
        {
            state.SkipWithError (device.error.toRawUTF8());
            return;
        }

        for (int i = 0; i < 2000 && callback.tid.load() == 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        const auto tid = callback.tid.load();
        if (tid == 0)
        {
            state.SkipWithError ("the device never called back");
            return;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (300));   // past the start
        const auto before = sampleThread (tid);
        const auto callbacksBefore = callback.callbacks.load();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
        const auto after = sampleThread (tid);
        const auto made = (double) (callback.callbacks.load() - callbacksBefore);
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        device.stop();

        if (before.cpuNs < 0.0 || before.wakeups < 0.0 || after.wakeups < before.wakeups)
        {
            state.SkipWithError ("could not read the device thread's figures from /proc");
            return;
        }

        if (made < 0.9 * elapsed * sampleRate / blockSize)
        {
            state.SkipWithError ("the device made too few callbacks");
            return;
        }

        const auto cpuNs = after.cpuNs - before.cpuNs;
        state.counters["callbacks_per_s"] = made / elapsed;
        state.counters["wakeups_per_s"] = (after.wakeups - before.wakeups) / elapsed;
        state.counters["cpu_pct_of_core"] = 100.0 * cpuNs / (elapsed * 1.0e9);
        state.counters["cpu_us_per_callback"] = cpuNs / 1000.0 / made;
    }
}

} // namespace

BENCHMARK (silentDeviceFloor)->Arg (256)->Arg (64)->Iterations (1)->Repetitions (3)
    ->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("SilentDeviceFloor/block");

BENCHMARK_MAIN();

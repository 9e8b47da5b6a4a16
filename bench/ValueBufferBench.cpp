// Cost of filling a value pin's buffer for one audio block: k events appended in time order
// (the common case for block outputs), with and without the window clear that follows.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "engine/events/ValueBuffer.h"

namespace
{
    constexpr int blockSize = 512;

    double timeOf (int i, int k) { return (double) ((long long) i * blockSize / k); }   // repeats when k > blockSize

    void appendInOrder (benchmark::State& state)
    {
        const int k = (int) state.range (0);
        deduvave::ValueBuffer buffer (2 * k);

        for (auto _ : state)
        {
            buffer.clearQuick();
            for (int i = 0; i < k; ++i)
                buffer.addEvent ((double) i, timeOf (i, k));
            benchmark::DoNotOptimize (buffer.getData());
        }

        state.SetItemsProcessed (state.iterations() * k);
    }

    void appendAndClearWindow (benchmark::State& state)
    {
        const int k = (int) state.range (0);
        deduvave::ValueBuffer buffer (2 * k);

        for (auto _ : state)
        {
            for (int i = 0; i < k; ++i)
                buffer.addEvent ((double) i, timeOf (i, k) * 0.999);
            buffer.clear (0, blockSize);
            benchmark::DoNotOptimize (buffer.getData());
        }

        state.SetItemsProcessed (state.iterations() * k);
    }

    void insertOutOfOrder (benchmark::State& state)
    {
        // Worst case for reference: every event earlier than the last one.
        const int k = (int) state.range (0);
        deduvave::ValueBuffer buffer (2 * k);

        for (auto _ : state)
        {
            buffer.clearQuick();
            for (int i = 0; i < k; ++i)
                buffer.addEvent ((double) i, (double) (k - i));
            benchmark::DoNotOptimize (buffer.getData());
        }

        state.SetItemsProcessed (state.iterations() * k);
    }
}

BENCHMARK (appendInOrder)->Arg (1)->Arg (16)->Arg (256)->Arg (4096);
BENCHMARK (appendAndClearWindow)->Arg (1)->Arg (16)->Arg (256)->Arg (4096);
BENCHMARK (insertOutOfOrder)->Arg (16)->Arg (256)->Arg (4096);

BENCHMARK_MAIN();

// What one load costs on this core when the data it reads is spread over N kilobytes: a chase
// through one line of every 64 bytes in a random single cycle, each load waiting for the one
// before, so the time per load is the latency of wherever that much data lives.
//
// No figure of ours: it tells which of the machine's speeds a graph figure was measured at. A
// large graph's cost turns on how much of its callback's memory stays near the core, and the
// development machine keeps that much less at its slower speed (bench/README.md). Run it beside
// a figure, pinned to the same core (the rounds scripts do).
//
// Its output is checked: the chase comes back to its first line after exactly as many loads as
// there are lines, and again after every timed turn; otherwise the cycle misses lines and the
// figure means nothing.

#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
constexpr std::size_t lineBytes = 64;

struct alignas (lineBytes) Line
{
    const Line* next = nullptr;
};

/** numLines lines in a random order, each pointing at the next in that order and the last at
    the first: one cycle through all of them, in which no two neighbours are likely to be near. */
std::unique_ptr<Line[]> makeCycle (std::size_t numLines)
{
    auto lines = std::make_unique<Line[]> (numLines);

    std::vector<std::size_t> order (numLines);
    for (std::size_t i = 0; i < numLines; ++i)
        order[i] = i;

    std::shuffle (order.begin(), order.end(), std::mt19937_64 (1));

    for (std::size_t i = 0; i < numLines; ++i)
        lines[order[i]].next = &lines[order[(i + 1) % numLines]];

    return lines;
}

void cacheLatency (benchmark::State& state)
{
    const auto numLines = (std::size_t) state.range (0) * 1024 / lineBytes;
    const auto lines = makeCycle (numLines);

    // Whole turns of the cycle, about a million loads an iteration.
    const auto turns = std::max<std::size_t> (1, ((std::size_t) 1 << 20) / numLines);
    const auto loads = turns * numLines;

    const Line* const start = &lines[0];
    const Line* at = start;

    // One turn brings the data in as far as it fits, and shows the cycle passes every line:
    // back at the start after numLines loads, and not before.
    std::size_t firstReturn = 0;
    do
    {
        at = at->next;
        ++firstReturn;
    }
    while (at != start && firstReturn <= numLines);

    if (firstReturn != numLines)
    {
        state.SkipWithError ("the chase is not one cycle through every line");
        return;
    }

    for (auto _ : state)
    {
        for (std::size_t i = 0; i < loads; ++i)
            at = at->next;

        benchmark::DoNotOptimize (at);
    }

    if (at != start)
    {
        state.SkipWithError ("the chase lost its cycle");
        return;
    }

    // Seconds per load (printed with its prefix: 4.2n is 4.2 ns).
    state.counters["per_load"] = benchmark::Counter ((double) loads, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (cacheLatency)->Name ("CacheLatency/kb")->Arg (32)->Arg (256)->Arg (384)->Arg (512)->Arg (768)->Arg (1024)->Arg (2048)
    ->Arg (4096)->Arg (16384)->MinTime (0.05);

BENCHMARK_MAIN();

/*
 * Supplies a main that keeps JUCE initialised from before the benchmarks are set up until after
 * they shut down, so they can run the message loop.
 */
#pragma once
// The main of a benchmark program whose benchmarks need JUCE's message manager.

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Initialize removes the flags it knows from argv; anything left over ends the program with 1
// before a benchmark runs.
#define DEDUVAVE_BENCHMARK_MAIN()                                        \
    int main (int argc, char** argv)                                     \
    {                                                                    \
        juce::ScopedJuceInitialiser_GUI juceInit;                        \
        benchmark::Initialize (&argc, argv);                             \
        if (benchmark::ReportUnrecognizedArguments (argc, argv))         \
            return 1;                                                    \
        benchmark::RunSpecifiedBenchmarks();                             \
        benchmark::Shutdown();                                           \
        return 0;                                                        \
    }

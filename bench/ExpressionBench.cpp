// The expression blocks against the native blocks that do the same work, block by block, through
// each block's processing frame:
// - a "MIDI Script" transposing 400 note-ons per block up an octave and scaling their velocity by
//   1.5 (clamped to 127), beside "MIDI Transposer Up" (its octave output) into a "MIDI Velocity
//   Amplifier" at 1.5; both outputs are checked note by note;
// - the same block with an empty script and with the transform's arithmetic without send: the
//   floor the language and the pass over the messages set;
// - an "Expression" evaluating in1 * 2 + in2 for every one of 256 value events per block;
// - compiling a 50-line script on the message thread;
// - the callback durations of a MIDI Script rendering on its own thread while the message thread
//   recompiles its script 100 times.
// Rounds of the MIDI benchmarks alternate (random interleaving of repetitions).
#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <utility>
#include <thread>

#include "blocks/expression/Expression.h"
#include "blocks/expression/MIDIScript.h"
#include "catalogue/InternalPluginFormat.h"
#include "engine/block/InternalPlugin.h"
#include "engine/threads/ThreadChecks.h"

namespace
{
    using namespace deduvave;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 1024;
    constexpr int messagesPerBlock = 400;   // what one block input's room (4096 bytes) takes: 455 note-ons
    constexpr int room = 64 * 1024;

    const char* const transformScript = "send(status, (data1 + 12) % 128, min(127, data2 * 1.5))";

    InternalPluginFormat& format()
    {
        static InternalPluginFormat f (nullptr);
        return f;
    }

    std::unique_ptr<InternalPlugin> makeBlock (const char* type)
    {
        auto instance = format().createInstance (type, {}, sampleRate, blockSize);
        std::unique_ptr<InternalPlugin> block (dynamic_cast<InternalPlugin*> (instance.release()));
        block->reserveInputRoom (room, room);
        block->prepareToPlay (sampleRate, blockSize);
        return block;
    }

    /** 1000 note-ons, one a sample, notes and even velocities spread over their ranges. */
    const juce::MidiBuffer& input()
    {
        static const juce::MidiBuffer notes = []
        {
            juce::MidiBuffer b;
            for (int k = 0; k < messagesPerBlock; ++k)
                b.addEvent (juce::MidiMessage::noteOn (1 + k % 16, k % 128, (juce::uint8) (2 + 2 * (k % 63))), k);
            return b;
        }();
        return notes;
    }

    /** Whether a block's output is every input note an octave up with its velocity times 1.5. */
    bool transformedRight (const juce::MidiBuffer& out)
    {
        int n = 0;
        auto expected = input().begin();
        for (const auto event : out)
        {
            const auto source = *expected++;
            const int velocity = juce::jmin (127, source.data[2] * 3 / 2);
            if (event.numBytes != 3 || event.samplePosition != source.samplePosition || event.data[0] != source.data[0]
                 || event.data[1] != (source.data[1] + 12) % 128 || event.data[2] != velocity)
            {
                static bool told = false;
                if (! std::exchange (told, true))
                    std::fprintf (stderr, "message %d at %d: %02X %02X %02X, expected %02X %02X %02X at %d\n", n, event.samplePosition,
                                  event.data[0], event.numBytes > 1 ? event.data[1] : 0, event.numBytes > 2 ? event.data[2] : 0,
                                  source.data[0], (source.data[1] + 12) % 128, velocity, source.samplePosition);
                return false;
            }
            ++n;
        }
        if (n != messagesPerBlock)
            std::fprintf (stderr, "%d messages, expected %d\n", n, messagesPerBlock);
        return n == messagesPerBlock;
    }

    void refill (juce::MidiBuffer& b)
    {
        b.clear();
        b.ensureSize (room);   // the intake may have handed this buffer other storage
        b.addEvents (input(), 0, -1, 0);
    }

    bool nothingSent (const juce::MidiBuffer& out)   { return out.isEmpty(); }

    /** A "MIDI Script" with that text over the 400 note-ons, block by block; `right` checks
        every block's output. */
    void runMidiScript (benchmark::State& state, const char* text, bool (*right) (const juce::MidiBuffer&))
    {
        auto block = makeBlock ("MIDI Script");
        if (! dynamic_cast<MIDIScript&> (*block).setScriptText (text).ok)
            return state.SkipWithError ("the script does not compile");

        juce::AudioBuffer<float> audio (0, blockSize);
        juce::MidiBuffer port;
        port.ensureSize (room);
        MidiBuffers ports;
        ports.add (&port);
        bool allRight = true;

        for (auto _ : state)
        {
            state.PauseTiming();
            refill (port);
            state.ResumeTiming();
            const ScopedAudioThread audioThread;
            block->processBlock (audio, ports);
            benchmark::DoNotOptimize (port.data.getRawDataPointer());
            state.PauseTiming();
            allRight = allRight && right (port);
            state.ResumeTiming();
        }
        if (! allRight)
            state.SkipWithError ("the script's output is wrong");
        state.counters["ns_per_message"] = benchmark::Counter ((double) messagesPerBlock * (double) state.iterations(),
                                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_MidiScriptTransform (benchmark::State& state)
    {
        runMidiScript (state, transformScript, transformedRight);
    }

    /** The floor under any script: the block's pass over its messages with a script that does
        nothing, and with the transform's arithmetic alone (no send). */
    void BM_MidiScriptEmptyScript (benchmark::State& state)
    {
        runMidiScript (state, "0", nothingSent);
    }

    void BM_MidiScriptBareExpression (benchmark::State& state)
    {
        runMidiScript (state, "(data1 + 12) % 128 + min(127, data2 * 1.5)", nothingSent);
    }

    void BM_NativeTransposerAndVelocityAmplifier (benchmark::State& state)
    {
        auto transposer = makeBlock ("MIDI Transposer Up");
        auto amplifier = makeBlock ("MIDI Velocity Amplifier");
        transposer->setWiredMidiOutputs (0xFFF);   // as the graph marks wired outputs: all twelve computed
        amplifier->setWiredMidiOutputs (1);
        auto* factor = dynamic_cast<juce::AudioParameterFloat*> (amplifier->getParameters()[2]);
        *factor = 1.5f;

        juce::AudioBuffer<float> audio (0, blockSize);
        juce::OwnedArray<juce::MidiBuffer> buffers;
        MidiBuffers transposerPorts, amplifierPorts;
        for (int k = 0; k < 12; ++k)
        {
            buffers.add (new juce::MidiBuffer())->ensureSize (room);
            transposerPorts.add (buffers.getLast());
        }
        amplifierPorts.add (buffers[11]);   // the octave output
        bool right = true;

        for (auto _ : state)
        {
            state.PauseTiming();
            for (auto* b : buffers)
            {
                b->clear();
                b->ensureSize (room);
            }
            refill (*buffers[0]);
            state.ResumeTiming();
            {
                const ScopedAudioThread audioThread;
                transposer->processBlock (audio, transposerPorts);
                amplifier->processBlock (audio, amplifierPorts);
            }
            benchmark::DoNotOptimize (buffers[11]->data.getRawDataPointer());
            state.PauseTiming();
            right = right && transformedRight (*buffers[11]);
            state.ResumeTiming();
        }
        if (! right)
            state.SkipWithError ("the native blocks' output is wrong");
        state.counters["ns_per_message"] = benchmark::Counter ((double) messagesPerBlock * (double) state.iterations(),
                                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_ExpressionPerValueEvent (benchmark::State& state)
    {
        constexpr int eventsPerBlock = 256;
        auto block = makeBlock ("Expression");
        auto& expression = dynamic_cast<Expression&> (*block);
        expression.setText ("in1 * 2 + in2");
        juce::AudioBuffer<float> audio (0, blockSize);
        MidiBuffers midi;
        juce::OwnedArray<ValueBuffer> buffers;
        ValueBuffers values;
        for (int k = 0; k < 9; ++k)
        {
            buffers.add (new ValueBuffer (room));
            values.add (buffers.getLast());
        }
        bool right = true;

        for (auto _ : state)
        {
            state.PauseTiming();
            for (auto* b : buffers)
                b->clearQuick();
            for (int e = 0; e < eventsPerBlock; ++e)
                buffers[1]->addEvent ((double) e, (double) (e * 4));
            state.ResumeTiming();
            {
                const ScopedAudioThread audioThread;
                block->processBlock (audio, midi, values);
            }
            state.PauseTiming();
            const auto& out = *buffers[0];
            right = right && out.getNumEvents() == eventsPerBlock && out.getValue (eventsPerBlock - 1) == (eventsPerBlock - 1) * 2.0;
            state.ResumeTiming();
        }
        if (! right)
            state.SkipWithError ("the expression's output is wrong");
        state.counters["ns_per_event"] = benchmark::Counter ((double) eventsPerBlock * (double) state.iterations(),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    juce::String fiftyLineScript (int variant)
    {
        juce::String text;
        for (int line = 0; line < 49; ++line)
            text << "vec" << (line % 10 + 1) << "[" << line << "] := bitwise_and(data1 + " << line + variant
                 << ", 127) * sin(data2 / 127 * pi) + hex('" << juce::String::toHexString (line) << "');\n";
        text << "send(status, data1, data2)";
        return text;
    }

    void BM_Compile50LineScript (benchmark::State& state)
    {
        auto block = makeBlock ("MIDI Script");
        auto& script = dynamic_cast<MIDIScript&> (*block);
        int variant = 0;
        for (auto _ : state)
            if (! script.setScriptText (fiftyLineScript (variant++ % 7)).ok)
                return state.SkipWithError ("the 50-line script does not compile");
    }

    /** The median, 99th percentile and largest of a list of durations, as counters. */
    void reportSpread (benchmark::State& state, const char* prefix, std::vector<double> d)
    {
        const juce::String p (prefix);
        state.counters[(p + "callbacks").toStdString()] = (double) d.size();
        if (d.empty())
            return;
        std::sort (d.begin(), d.end());
        state.counters[(p + "median_us").toStdString()] = d[d.size() / 2];
        state.counters[(p + "p99_us").toStdString()] = d[d.size() * 99 / 100];
        state.counters[(p + "max_us").toStdString()] = d.back();
    }

    /** A MIDI Script renders 400 messages a block, back to back, on its own thread; once it
        runs, the message thread recompiles its script 100 times. Reports the durations of the
        callbacks that overlapped the compiles and of the others (calm_). */
    void BM_CallbacksDuring100Recompiles (benchmark::State& state)
    {
        for (auto _ : state)
        {
            auto block = makeBlock ("MIDI Script");
            auto& script = dynamic_cast<MIDIScript&> (*block);
            script.setScriptText (transformScript);
            std::atomic<bool> playing { true };
            std::atomic<int> rendered { 0 };
            std::atomic<juce::int64> compilesFrom { std::numeric_limits<juce::int64>::max() };
            std::atomic<juce::int64> compilesTo { std::numeric_limits<juce::int64>::max() };
            std::vector<double> calm, duringCompiles;
            calm.reserve (1 << 20);
            duringCompiles.reserve (1 << 20);
            bool right = true;

            std::thread audio ([&]
            {
                const ScopedAudioThread audioThread;
                juce::AudioBuffer<float> buffer (0, blockSize);
                juce::MidiBuffer port;
                port.ensureSize (room);
                MidiBuffers ports;
                ports.add (&port);
                while (playing)
                {
                    refill (port);
                    const auto start = juce::Time::getHighResolutionTicks();
                    block->processBlock (buffer, ports);
                    const auto end = juce::Time::getHighResolutionTicks();
                    const auto us = juce::Time::highResolutionTicksToSeconds (end - start) * 1e6;
                    const bool overlapped = end >= compilesFrom.load() && start <= compilesTo.load();
                    (overlapped ? duringCompiles : calm).push_back (us);
                    right = right && transformedRight (port);
                    rendered.fetch_add (1);
                }
            });

            while (rendered.load() < 20)   // playing before the first compile
                std::this_thread::yield();
            compilesFrom = juce::Time::getHighResolutionTicks();
            const auto started = juce::Time::getMillisecondCounterHiRes();
            for (int k = 0; k < 100; ++k)
                script.setScriptText (k % 2 == 0 ? juce::String (transformScript) + " + 0" : juce::String (transformScript));
            const auto compileMs = (juce::Time::getMillisecondCounterHiRes() - started) / 100.0;
            compilesTo = juce::Time::getHighResolutionTicks();
            const auto before = rendered.load();
            while (rendered.load() < before + 2)   // at least one callback wholly after the last compile
                std::this_thread::yield();
            playing = false;
            audio.join();

            if (! right)
                return state.SkipWithError ("the script's output went wrong while it was recompiled");
            reportSpread (state, "calm_", calm);
            reportSpread (state, "", duringCompiles);
            state.counters["compile_ms"] = compileMs;
        }
    }
}

BENCHMARK (BM_MidiScriptTransform)->Unit (benchmark::kMicrosecond)->Repetitions (5);
BENCHMARK (BM_MidiScriptEmptyScript)->Unit (benchmark::kMicrosecond)->Repetitions (5);
BENCHMARK (BM_MidiScriptBareExpression)->Unit (benchmark::kMicrosecond)->Repetitions (5);
BENCHMARK (BM_NativeTransposerAndVelocityAmplifier)->Unit (benchmark::kMicrosecond)->Repetitions (5);
BENCHMARK (BM_ExpressionPerValueEvent)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Compile50LineScript)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CallbacksDuring100Recompiles)->Unit (benchmark::kMillisecond)->Iterations (1);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    // The benchmarks' rounds alternate unless the caller says otherwise.
    std::vector<char*> args (argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert (args.begin() + 1, interleave);
    int count = (int) args.size();
    benchmark::Initialize (&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

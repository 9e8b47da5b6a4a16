// The Lua block's cost on the audio thread, beside native blocks doing the same work in the same
// run (alternating rounds). At 64 samples and 48 kHz:
//  - luaTransposes1000: stereo audio through and 1000 MIDI notes a block, each moved one semitone
//    up, through the real graph: a "LUA Script" block, and the native "MIDI Transposer Up" (its
//    first output) beside a plain audio wire. Time per block call and per message; the notes
//    that come out are checked.
//  - luaBudgetCost: the same script with and without the watch over the calls' time (the
//    stop of endless loops; target: it costs less than 5 %), medians of alternating calls.
//  - luaEmptyCall: a block call with no events and the default script (target: below 2 us).
//  - luaCompileWhilePlaying: a 500-line script compiled on the message thread again and again
//    while another thread plays the block every 1.33 ms: the longest callback and how many
//    passes found the interpreter busy (they pass the block through; none waits).
//  - luaTablesHeapVersusOwnAllocator: a function that makes 40 tables with a string each, sorts
//    them and joins their strings, called in two interpreters in alternation: one on LuaJIT's own
//    allocator (which maps pages with mmap when it grows), one on the scripts' heap as the audio
//    thread uses it (taking nothing from the system; the message thread's top-up between calls,
//    untimed). Medians per call; both results checked.
//  - luaWorstBlockWithAndWithoutJit: a filter over the block's samples and some table work, in a
//    fresh interpreter per round, with LuaJIT's trace compiler on and off (the scripts run with it
//    off): the longest block, the median block and the first ten blocks together, medians over
//    alternating rounds; the results of both sides checked equal.
//  - luaWorstBlockCollectingEveryBlock: a script keeping about 5 MB of tables that calls
//    collectgarbage () every block, with LuaJIT's own (a whole cycle each time) and in the Lua
//    block (a bounded share of the cycle there): the longest, 99th-percentile and median block in
//    the thread's processor time, fresh sides each round, blocks alternating; the results of both
//    sides checked equal.
// The calls run unmarked as the audio thread: a buffer of the graph holds about 450 messages on
// the audio thread (EventCapacity), so 1000 a block would be refused and counted there.
#include <benchmark/benchmark.h>
#include "BenchMain.h"

#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "catalogue/InternalPluginFormat.h"
#include "engine/graph/AudioProcessorGraph.h"
#include "engine/events/MidiBufferWriter.h"
#include "engine/threads/ThreadChecks.h"
#include "engine/events/ValueBuffer.h"
#include "scripting/lua/ScriptHeap.h"

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <luajit.h>
#include <lualib.h>
}

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <string>
#include <vector>
#include <chrono>
#include <thread>

#include <time.h>

namespace
{
    using namespace deduvave;
    using IO = AudioGraphIOProcessor;
    using Clock = std::chrono::steady_clock;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 64;
    constexpr int messagesPerBlock = 1000;

    const char* const transposeScript =
        "local get, add = midi_get, midi_add\n"
        "function plugin_processBlock (n)\n"
        "  local count = midi_count ()\n"
        "  if count == 0 then return end\n"
        "  local t, s, d1, d2 = {}, {}, {}, {}\n"
        "  for k = 1, count do t[k], s[k], d1[k], d2[k] = get (k) end\n"
        "  midi_clear ()\n"
        "  for k = 1, count do add (t[k], s[k], d1[k] + 1, d2[k]) end\n"
        "end\n";

    /** Checks what reached the MIDI output: every note one semitone up. */
    struct TransposedSink : MidiOutputSink
    {
        juce::String getName() const override { return "Bench"; }
        void sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) override
        {
            received = correct = 0;
            for (const auto event : buffer)
            {
                ++received;
                correct += event.numBytes == 3 && event.data[1] == (event.data[2] + 1) % 128 ? 1 : 0;
            }
        }
        int received = 0, correct = 0;
    };

    /** One graph: host audio in -> block (or a wire) -> audio out, host MIDI in -> block -> sink. */
    struct BenchGraph
    {
        BenchGraph (InternalPluginFormat& format, const char* typeName, bool audioThroughBlock)
        {
            graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
            const auto audioIn = graph.addNode (std::make_unique<IO> (IO::audioInputNode))->nodeID;
            const auto audioOut = graph.addNode (std::make_unique<IO> (IO::audioOutputNode))->nodeID;
            const auto midiIn = graph.addNode (std::make_unique<IO> (IO::midiInputHostNode))->nodeID;
            auto output = std::make_unique<IO> (IO::midiOutputNode, "Bench");
            output->setMidiOutput (sink);
            const auto midiOut = graph.addNode (std::move (output))->nodeID;
            auto node = graph.addNode (format.createInstance (typeName, {}, sampleRate, blockSize));
            block = node->getProcessor();
            graph.addConnection ({ { midiIn, midiSignal + 0 }, { node->nodeID, midiSignal + 0 } });
            graph.addConnection ({ { node->nodeID, midiSignal + 0 }, { midiOut, midiSignal + 0 } });
            for (int ch = 0; ch < 2; ++ch)
            {
                if (audioThroughBlock)
                {
                    graph.addConnection ({ { audioIn, ch }, { node->nodeID, ch } });
                    graph.addConnection ({ { node->nodeID, ch }, { audioOut, ch } });
                }
                else
                {
                    graph.addConnection ({ { audioIn, ch }, { audioOut, ch } });
                }
            }
            graph.prepareToPlay (sampleRate, blockSize);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            graph.rebuildNow();
            midi.ensureSize (64 * 1024);
        }

        ~BenchGraph()
        {
            graph.releaseResources();
            graph.clear();
        }

        /** Renders one block of the input; returns its duration. */
        std::chrono::nanoseconds render (const juce::MidiBuffer& input)
        {
            midi.clear();
            MidiBufferWriter writer (midi);
            for (const auto event : input)
                writer.add (event);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    audio.setSample (ch, i, 0.25f * (float) (ch + 1));
            const auto start = Clock::now();
            graph.processBlock (audio, midi);
            return Clock::now() - start;
        }

        bool passedAudio() const { return audio.getSample (0, blockSize - 1) == 0.25f && audio.getSample (1, 0) == 0.5f; }

        AudioProcessorGraph graph;
        juce::ReferenceCountedObjectPtr<TransposedSink> sink { new TransposedSink() };
        juce::AudioProcessor* block = nullptr;
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi;
    };

    juce::MidiBuffer notes (int count)
    {
        juce::MidiBuffer input;
        for (int i = 0; i < count; ++i)
            input.addEvent (juce::MidiMessage::noteOn (1, i % 120, (juce::uint8) (i % 120)), i % blockSize);
        return input;
    }

    void luaTransposes1000 (benchmark::State& state)
    {
        InternalPluginFormat format (nullptr);
        BenchGraph lua (format, "LUA Script", true), native (format, "MIDI Transposer Up", false);
        if (! dynamic_cast<LuaRizeviderJuceAudioProcessor&> (*lua.block).setScript (transposeScript))
            return state.SkipWithError ("the script did not compile");

        const auto input = notes (messagesPerBlock);
        std::chrono::nanoseconds luaTime {}, nativeTime {};
        for (auto _ : state)
        {
            // Alternating rounds: the same input, one after the other.
            luaTime += lua.render (input);
            nativeTime += native.render (input);
        }
        for (auto* side : { &lua, &native })
            if (side->sink->correct != messagesPerBlock || side->sink->received != messagesPerBlock || ! side->passedAudio())
                return state.SkipWithError ("a side did not pass every note transposed and the audio through");

        const auto calls = (double) state.iterations();
        state.counters["lua_us_per_block"] = (double) luaTime.count() / calls / 1000.0;
        state.counters["native_us_per_block"] = (double) nativeTime.count() / calls / 1000.0;
        state.counters["lua_ns_per_message"] = (double) luaTime.count() / calls / messagesPerBlock;
        state.counters["native_ns_per_message"] = (double) nativeTime.count() / calls / messagesPerBlock;
    }

    /** A Lua block driven directly, its MIDI and audio refilled before each call. */
    struct DirectLua
    {
        explicit DirectLua (bool markedAudioThread = false) : marked (markedAudioThread)
        {
            block.setPlayConfigDetails (2, 2, sampleRate, blockSize);
            block.prepareToPlay (sampleRate, blockSize);
            midi.ensureSize (64 * 1024);
        }

        std::chrono::nanoseconds call (const juce::MidiBuffer& input)
        {
            midi.clear();
            MidiBufferWriter writer (midi);
            for (const auto event : input)
                writer.add (event);
            out0.clearQuick();
            out1.clearQuick();
            const auto start = Clock::now();
            if (marked)
            {
                const ScopedAudioThread audioThread;
                block.processBlock (audio, midiBuffers, values);
            }
            else
            {
                block.processBlock (audio, midiBuffers, values);
            }
            return Clock::now() - start;
        }

        bool transposed (int count) const
        {
            int correct = 0;
            for (const auto event : midi)
                correct += event.data[1] == (event.data[2] + 1) % 128 ? 1 : 0;
            return correct == count && midi.getNumEvents() == count;
        }

        const bool marked;
        LuaRizeviderJuceAudioProcessor block;
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi;
        ValueBuffer in0 { 64 }, in1 { 64 }, out0 { 1024 }, out1 { 1024 };
        MidiBuffers midiBuffers { &midi, &midi };
        ValueBuffers values { &in0, &in1, &out0, &out1 };
    };

    double median (std::vector<double>& values)
    {
        std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) (values.size() / 2), values.end());
        return values[values.size() / 2];
    }

    // The medians of the calls, taken in alternation: a call the machine preempted (this runs
    // beside other work) lands in the tail and moves neither side's median.
    void luaBudgetCost (benchmark::State& state)
    {
        DirectLua with, without;
        if (! with.block.setScript (transposeScript) || ! without.block.setScript (transposeScript))
            return state.SkipWithError ("the script did not compile");
        without.block.getLink().setCallWatch (false);

        const auto input = notes (messagesPerBlock);
        std::vector<double> withTimes, withoutTimes;
        withTimes.reserve ((size_t) state.max_iterations);
        withoutTimes.reserve ((size_t) state.max_iterations);
        for (auto _ : state)
        {
            withTimes.push_back ((double) with.call (input).count());
            withoutTimes.push_back ((double) without.call (input).count());
        }
        if (! with.transposed (messagesPerBlock) || ! without.transposed (messagesPerBlock))
            return state.SkipWithError ("a side did not transpose every note");

        const auto withMedian = median (withTimes), withoutMedian = median (withoutTimes);
        state.counters["with_watch_us"] = withMedian / 1000.0;
        state.counters["without_watch_us"] = withoutMedian / 1000.0;
        state.counters["watch_cost_percent"] = 100.0 * (withMedian / withoutMedian - 1.0);
    }

    void luaEmptyCall (benchmark::State& state)
    {
        DirectLua lua (true);   // the default script, on a marked audio thread
        const juce::MidiBuffer none;
        std::chrono::nanoseconds time {};
        for (auto _ : state)
            time += lua.call (none);
        if (lua.midi.getNumEvents() != 0 || ! lua.block.getLink().isCompiled())
            return state.SkipWithError ("the empty call made events or stopped the script");
        state.counters["ns_per_call"] = (double) time.count() / (double) state.iterations();
    }

    void luaCompileWhilePlaying (benchmark::State& state)
    {
        juce::String script = "local t = {}\n";
        for (int i = 0; i < 497; ++i)
            script << "function f" << i << " (x) local y = x * " << i << " + 1; t[" << i << "] = y; return y end\n";
        script << "function plugin_processBlock (n) f1 (n) end\n";

        DirectLua lua (true);
        std::atomic<bool> playing { true };
        std::vector<double> durations;
        durations.reserve (1 << 20);
        std::thread audio ([&]
        {
            const juce::MidiBuffer none;
            auto next = Clock::now();
            while (playing.load())
            {
                durations.push_back ((double) lua.call (none).count() / 1000.0);
                next += std::chrono::microseconds (1333);
                std::this_thread::sleep_until (next);
            }
        });

        int compiles = 0;
        for (auto _ : state)
        {
            if (! lua.block.setScript (script))
                state.SkipWithError ("the long script did not compile");
            ++compiles;
        }
        playing = false;
        audio.join();

        std::sort (durations.begin(), durations.end());
        state.counters["compiles"] = compiles;
        state.counters["callbacks"] = (double) durations.size();
        state.counters["callback_max_us"] = durations.empty() ? 0.0 : durations.back();
        state.counters["callback_p99_us"] = durations.empty() ? 0.0 : durations[(size_t) ((double) durations.size() * 0.99)];
        state.counters["busy_passes"] = lua.block.getLink().getBusyPasses();
    }
}

namespace
{
    const char* const tableScript =
        "function make (n)\n"
        "  local notes = {}\n"
        "  for k = 1, 40 do notes[k] = { pitch = (k * 7) % 41, name = 'note ' .. k .. ' of ' .. n } end\n"
        "  table.sort (notes, function (a, b) return a.pitch < b.pitch end)\n"
        "  local names = {}\n"
        "  for k = 1, 40 do names[k] = notes[k].name end\n"
        "  return #table.concat (names, ';')\n"
        "end\n";

    /** An interpreter as the scripts get it (JIT off, unless asked), on the heap given or on
        LuaJIT's own allocator. */
    struct BenchState
    {
        explicit BenchState (ScriptHeap* heapToUse, const char* script = tableScript, bool jit = false)
            : heap (heapToUse), L (heap != nullptr ? lua_newstate (ScriptHeap::allocate, heap) : luaL_newstate())
        {
            luaL_openlibs (L);
            luaJIT_setmode (L, 0, LUAJIT_MODE_ENGINE | (jit ? LUAJIT_MODE_ON : LUAJIT_MODE_OFF));
            compiled = luaL_dostring (L, script) == 0;
        }
        ~BenchState() { lua_close (L); }

        /** One call, timed; its result in `length`. */
        std::chrono::nanoseconds call (lua_Integer& length, const char* function = "make")
        {
            if (heap != nullptr)
                heap->grow();   // the message thread's part, between blocks
            const auto start = Clock::now();
            {
                std::optional<ScriptHeap::ScopedRealtime> realtime;
                if (heap != nullptr)
                    realtime.emplace (*heap);
                lua_getglobal (L, function);
                lua_pushnumber (L, blockSize);
                length = lua_pcall (L, 1, 1, 0) == 0 ? lua_tointeger (L, -1) : -1;
                lua_settop (L, 0);
            }
            return Clock::now() - start;
        }

        ScriptHeap* heap;
        lua_State* L;
        bool compiled = false;
    };

    void luaTablesHeapVersusOwnAllocator (benchmark::State& state)
    {
        ScriptHeap heap;
        BenchState own (nullptr), onHeap (&heap);
        if (! own.compiled || ! onHeap.compiled)
            return state.SkipWithError ("the script did not compile");

        // 40 names "note k of 64" joined by 39 separators.
        lua_Integer expected = 39;
        for (int k = 1; k <= 40; ++k)
            expected += (lua_Integer) juce::String ("note " + juce::String (k) + " of " + juce::String (blockSize)).length();

        std::vector<double> ownTimes, heapTimes;
        ownTimes.reserve ((size_t) state.max_iterations);
        heapTimes.reserve ((size_t) state.max_iterations);
        lua_Integer ownLength = 0, heapLength = 0;
        for (auto _ : state)
        {
            ownTimes.push_back ((double) own.call (ownLength).count());
            heapTimes.push_back ((double) onHeap.call (heapLength).count());
            if (ownLength != expected || heapLength != expected)
                return state.SkipWithError ("a side returned a wrong length");
        }
        if (heap.getRefusedRequests() != 0)
            return state.SkipWithError ("the heap refused a request");

        const auto ownMedian = median (ownTimes), heapMedian = median (heapTimes);
        state.counters["own_allocator_us"] = ownMedian / 1000.0;
        state.counters["script_heap_us"] = heapMedian / 1000.0;
        state.counters["heap_vs_own_percent"] = 100.0 * (heapMedian / ownMedian - 1.0);
        state.counters["heap_mb"] = (double) heap.getCapacity() / (1 << 20);
    }
}

namespace
{
    /** The medians over the rounds of one figure of two sides, as the counters
        "<side>_<figure>". */
    void countMedians (benchmark::State& state, const std::array<const char*, 2>& sides, const char* figure,
                       std::vector<double> (&rounds)[2])
    {
        for (size_t side = 0; side < 2; ++side)
            state.counters[std::string (sides[side]) + "_" + figure] = median (rounds[side]);
    }

    // A script as users write them: a filter over the block's samples through the FFI and a
    // little table work, every block. With the JIT on, its loops become traces in the first
    // blocks: the compiling (and the machine code it maps) lands in those blocks.
    const char* const filterScript =
        "local ffi = require 'ffi'\n"
        "local samples = ffi.new ('float[?]', 4096)\n"
        "local z1, z2, phase = 0, 0, 0\n"
        "function block (n)\n"
        "  for i = 0, n - 1 do\n"
        "    phase = (phase + 0.01) % 1\n"
        "    local x = phase - 0.5\n"
        "    local y = 0.2 * x + z1\n"
        "    z1 = 0.3 * x - 0.1 * y + z2\n"
        "    z2 = 0.1 * x + 0.05 * y\n"
        "    samples[i] = y\n"
        "  end\n"
        "  local notes = {}\n"
        "  for k = 1, 16 do notes[k] = (k * 7 + n) % 12 end\n"
        "  table.sort (notes)\n"
        "  local sum = 0\n"
        "  for i = 0, n - 1 do sum = sum + samples[i] end\n"
        "  return math.floor (sum * 1e6) + notes[16]\n"
        "end\n";

    constexpr int blocksPerRound = 2000;

    /** One fresh interpreter through `blocksPerRound` blocks: the longest and the median block,
        and the sum of the results (the same with and without the JIT). */
    struct JitRound
    {
        JitRound (bool jit)
        {
            ScriptHeap heap;
            BenchState lua (&heap, filterScript, jit);
            if (! lua.compiled)
                return;
            std::vector<double> times;
            times.reserve (blocksPerRound);
            for (int b = 0; b < blocksPerRound; ++b)
            {
                lua_Integer result = 0;
                times.push_back ((double) lua.call (result, "block").count() / 1000.0);
                results += result;
            }
            worstUs = *std::max_element (times.begin(), times.end());
            firstTenUs = std::accumulate (times.begin(), times.begin() + 10, 0.0);
            medianUs = median (times);
            ok = heap.getRefusedRequests() == 0;
        }

        double worstUs = 0, medianUs = 0, firstTenUs = 0;
        lua_Integer results = 0;
        bool ok = false;
    };

    // Rounds with and without the JIT in alternation, each a fresh interpreter on the scripts'
    // heap as the audio thread calls it (64 samples a block): medians over the rounds.
    void luaWorstBlockWithAndWithoutJit (benchmark::State& state)
    {
        std::vector<double> worst[2], medians[2], firstTen[2];
        lua_Integer results[2] {};
        for (auto _ : state)
        {
            for (const bool jit : { true, false })
            {
                const JitRound round (jit);
                if (! round.ok)
                    return state.SkipWithError ("a round failed or its heap refused a request");
                worst[jit].push_back (round.worstUs);
                medians[jit].push_back (round.medianUs);
                firstTen[jit].push_back (round.firstTenUs);
                results[jit] = round.results;
            }
            if (results[0] != results[1])
                return state.SkipWithError ("the JIT changed the results");
        }
        const std::array<const char*, 2> sides { "interpreter", "jit" };
        countMedians (state, sides, "worst_block_us", worst);
        countMedians (state, sides, "median_block_us", medians);
        countMedians (state, sides, "first_10_blocks_us", firstTen);
    }
}

namespace
{
    // A script that keeps about 5 MB of tables and calls collectgarbage () every block, as some
    // scripts do to keep their memory down. LuaJIT's own collectgarbage () runs a whole cycle over
    // all of it there; the block's does a bounded share of the cycle (LuaLink::audioCollectSteps).
    const char* const collectingScript =
        "held = {}\n"
        "for k = 1, 40000 do held[k] = { k, 'n' .. k } end\n"
        "local z = 0\n"
        "function work (n)\n"
        "  local t = {}\n"
        "  for k = 1, 32 do t[k] = { k * n } end\n"
        "  z = (z + #t) % 1000\n"
        "  collectgarbage ()\n"
        "  return z + #held\n"
        "end\n";

    constexpr int collectingBlocksPerRound = 300;

    /** The calling thread's processor time, in microseconds: a block the machine preempted (this
        runs beside other work) does not read as a long one. */
    double threadCpuUs()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1e6 + (double) t.tv_nsec / 1e3;
    }

    double percentile (std::vector<double> values, double fraction)
    {
        std::sort (values.begin(), values.end());
        return values[std::min (values.size() - 1, (size_t) ((double) values.size() * fraction))];
    }

    /** One round: a fresh interpreter on the scripts' heap with LuaJIT's collectgarbage, and a
        fresh Lua block, called in alternation on a marked audio thread. */
    struct CollectRound
    {
        CollectRound()
        {
            ScriptHeap heap;
            BenchState own (&heap, collectingScript);
            DirectLua block (true);
            if (! own.compiled || ! block.block.setScript (juce::String (collectingScript)
                                                           + "function plugin_processBlock (n) audio_set (0, 0, work (n)) end\n"))
                return;

            std::vector<double> times[2];
            for (int b = 0; b < collectingBlocksPerRound; ++b)
            {
                lua_Integer result = 0;
                auto start = threadCpuUs();
                own.call (result, "work");
                times[0].push_back (threadCpuUs() - start);
                LuaLink::pickUpAll();   // the message thread's part between blocks: the heap's top-up
                const juce::MidiBuffer none;
                start = threadCpuUs();
                block.call (none);
                times[1].push_back (threadCpuUs() - start);
                if ((float) result != block.audio.getSample (0, 0) || result < 40000)
                    return;
            }
            for (int side = 0; side < 2; ++side)
            {
                worstUs[side] = *std::max_element (times[side].begin(), times[side].end());
                p99Us[side] = percentile (times[side], 0.99);
                medianUs[side] = median (times[side]);
            }
            ownKb = (int) (heap.getUsed() / 1024);
            blockKb = (int) (block.block.getLink().getHeap().getUsed() / 1024);
            ok = heap.getRefusedRequests() == 0 && block.block.getLink().isCompiled();
        }

        double worstUs[2] {}, p99Us[2] {}, medianUs[2] {};
        int ownKb = 0, blockKb = 0;
        bool ok = false;
    };

    // Rounds in alternation (each side's blocks alternate too); medians over the rounds of each
    // round's longest, 99th-percentile and median block in processor time, and the memory each
    // side holds at its end.
    void luaWorstBlockCollectingEveryBlock (benchmark::State& state)
    {
        std::vector<double> worst[2], p99[2], medians[2], kb[2];
        for (auto _ : state)
        {
            const CollectRound round;
            if (! round.ok)
                return state.SkipWithError ("a round failed, its sides disagreed or a heap refused a request");
            for (int side = 0; side < 2; ++side)
            {
                worst[side].push_back (round.worstUs[side]);
                p99[side].push_back (round.p99Us[side]);
                medians[side].push_back (round.medianUs[side]);
            }
            kb[0].push_back (round.ownKb);
            kb[1].push_back (round.blockKb);
        }
        const std::array<const char*, 2> sides { "full_collect", "bounded_collect" };
        countMedians (state, sides, "worst_block_us", worst);
        countMedians (state, sides, "p99_block_us", p99);
        countMedians (state, sides, "median_block_us", medians);
        countMedians (state, sides, "heap_kb_at_end", kb);
    }
}

BENCHMARK (luaTransposes1000)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (luaBudgetCost)->Unit (benchmark::kMicrosecond)->Iterations (5000);
BENCHMARK (luaEmptyCall)->Unit (benchmark::kMicrosecond)->MinTime (0.5);
BENCHMARK (luaCompileWhilePlaying)->Unit (benchmark::kMillisecond)->Iterations (40);
BENCHMARK (luaTablesHeapVersusOwnAllocator)->Unit (benchmark::kMicrosecond)->Iterations (20000);
BENCHMARK (luaWorstBlockWithAndWithoutJit)->Unit (benchmark::kMillisecond)->Iterations (15);
BENCHMARK (luaWorstBlockCollectingEveryBlock)->Unit (benchmark::kMillisecond)->Iterations (9);

DEDUVAVE_BENCHMARK_MAIN();

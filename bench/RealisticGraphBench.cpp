// A musician's large setup: 500 blocks and 702 wires (and twice its size: the same setup again beside
// the first on the same devices, so that every block has the same work), made by name through the block formats as
// the canvas makes them, rendered through the graph (float) at 64 samples / 48 kHz (deadline
// 1333.3 us) with pin activity on, as while the canvas shows it. Run it on one core:
// `taskset -c 6 build-release/bench_RealisticGraphBench`.
//
// The project (fixed seed; the builder reports the same counts as counters):
//   7 device nodes: 4 MIDI inputs ("Keys", "Pads", "Drums", "Control"), 3 MIDI outputs;
//   133 MIDI splitters and mergers: per input a "MIDI Splitter 1x4" into four branches joined
//       again by a "MIDI Merger 4x1" before an output, and the fans and joins along the branches;
//   61 MIDI filters (channel, notes, zones, and "MIDI Filter" type fans into a merger);
//   81 MIDI processors (transposers up and down, velocity amplifiers, channel remaps);
//   24 MIDI-to-value blocks (Unpack MIDI in value detours, MIDI Note Gate in note taps);
//   154 value blocks (Constant, Add, Multiply, Subtract, Divide, Abs, Conditional Gate,
//       Selector, Accumulator) and 16 value-to-MIDI blocks (Pack MIDI, merged back beside the
//       dry signal);
//   4 timing and generator blocks (two free-running Clocks, each into Random and an Accumulator);
//   20 value sinks (Readout).
// Per callback 0, 1 or 16 MIDI events (notes, controllers and bends on four channels, so the
// filters pass some and block some) arrive at the input devices, in turn. Reported per case: the
// median and 99th-percentile callback time and their share of the deadline (and the same in CPU
// time of the rendering thread, which the rest of a busy machine does not inflate). Checked: the MIDI
// that reaches the output devices and the values that reach the Readouts are the counts this
// project gives (a change in them is a change of behaviour), the timed callbacks give as much,
// and no callback allocates (operator new and malloc).

#include "BenchAllocations.h"
#include "BenchMain.h"
#include "BenchProject.h"
#include "BenchValueTally.h"
#include "blocks/value/Const.h"
#include "engine/graph/AudioGraphIOProcessor.h"
#include "engine/graph/AudioProcessorGraph.h"
#include "engine/events/EventCapacity.h"
#include "engine/block/InternalPlugin.h"
#include "engine/threads/ThreadChecks.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <vector>

// JUCE's containers grow through malloc and realloc, which the operator new count does not see.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

namespace
{
    std::atomic<long long> mallocs { 0 };
}

extern "C" void* malloc (size_t size)            { if (counting) mallocs.fetch_add (1, std::memory_order_relaxed); return __libc_malloc (size); }
extern "C" void* calloc (size_t n, size_t size)  { if (counting) mallocs.fetch_add (1, std::memory_order_relaxed); return __libc_calloc (n, size); }
extern "C" void* realloc (void* p, size_t size)  { if (counting) mallocs.fetch_add (1, std::memory_order_relaxed); return __libc_realloc (p, size); }

namespace
{
using namespace deduvave;
using deduvave::bench::BenchProject;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr double deadlineUs = 1.0e6 * blockSize / sampleRate;
constexpr int numRenders = 20000;          // timed callbacks per round
constexpr int numWarmUpRenders = 64;       // the Constants' first values, the first ticks
constexpr int numCheckRenders = 2048;      // callbacks whose outputs are compared with the known counts

const juce::StringArray inputNames { "Keys", "Pads", "Drums", "Control" };
const juce::StringArray outputNames { "Synth A", "Synth B", "Drum Machine" };

// The intake stamps arrivals with this clock, so events land where the benchmark puts them.
std::atomic<double> intakeSeconds { 0.0 };
double intakeClock() noexcept { return intakeSeconds.load (std::memory_order_relaxed); }

/** What reaches a MIDI output device, counted without allocating. */
struct CountingSink : MidiOutputSink
{
    juce::String getName() const override { return "Count"; }
    void sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) override { received += buffer.getNumEvents(); }
    long long received = 0;
};

using deduvave::bench::ValueTally;   // beside every Readout: counts the value events its source sends

//==============================================================================
/** Builds the project through the document, by block name, with a fixed seed. */
struct Builder
{
    Builder (BenchProject& p, int blocks) : project (p), graph (p.doc->getGraph()), numBlocks (blocks) {}

    NodeID block (const juce::String& name, const juce::String& family, const juce::String& category = {})
    {
        const auto id = project.addBlock (name, { (made % 25) * 140, (made / 25) * 90 }, category);
        ++made;
        ++madeInShape;
        if (id.uid == 0)
            failure = "could not make \"" + name + "\"";
        ++families[family];
        return id;
    }

    void wire (NodeID from, int out, NodeID to, int in, SignalType type)
    {
        if (graph.addConnection ({ { from, type + out }, { to, type + in } }))
            ++wires;
        else if (failure.isEmpty())
            failure = "a wire was refused";
    }

    void midi (NodeID from, int out, NodeID to, int in)   { wire (from, out, to, in, midiSignal); }
    void value (NodeID from, int out, NodeID to, int in)  { wire (from, out, to, in, valueSignal); }

    juce::AudioProcessor* processor (NodeID id)
    {
        auto* node = graph.getNodeForId (id);
        return node != nullptr ? node->getProcessor() : nullptr;
    }

    void set (NodeID id, const juce::String& parameterId, float plain)
    {
        if (processor (id) == nullptr)
            return;
        for (auto* p : processor (id)->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == parameterId)
                return p->setValueNotifyingHost (ranged->convertTo0to1 (plain));
        failure = "no parameter " + parameterId;
    }

    NodeID constant (double v)
    {
        const auto id = block ("Constant", "value");
        if (auto* c = dynamic_cast<Const*> (processor (id)))
            c->setValue (v, true);
        return id;
    }

    /** A Readout on a value output, and the tally beside it. */
    void readout (NodeID from, int out)
    {
        value (from, out, block ("Readout", "value sink"), 0);
        graph.addConnection ({ { from, valueSignal + out }, { tally, valueSignal } });
    }

    struct Tail { NodeID node; int pin; };

    /** One MIDI processor with one input, set to pass some of what comes and change or block the rest. */
    Tail processorAfter (Tail in)
    {
        const int pick = rng.nextInt (8);
        NodeID id;
        int out = 0;
        switch (pick)
        {
            case 0:
                id = block ("MIDI Ch Filter", "MIDI filter");
                set (id, "Channel" + juce::String (1 + rng.nextInt (4)), 0.0f);
                break;
            case 1:
                id = block ("MIDI Notes Filter", "MIDI filter");
                for (int c = 1; c <= 4; ++c)
                {
                    set (id, "Ch" + juce::String (c) + "Min", (float) (24 + rng.nextInt (24)));
                    set (id, "Ch" + juce::String (c) + "Max", (float) (72 + rng.nextInt (48)));
                }
                break;
            case 2:
                id = block ("MIDI Zones", "MIDI filter");
                set (id, "Ch1Min", 36.0f);
                set (id, "Ch1Max", 96.0f);
                set (id, "Ch2Active", 1.0f);
                break;
            case 3:
                id = block ("MIDI Transposer Up", "MIDI processor");
                out = rng.nextInt (12);
                break;
            case 4:
                id = block ("MIDI Transposer Down", "MIDI processor");
                out = rng.nextInt (12);
                break;
            case 5:
            case 6:
                id = block ("MIDI Velocity Amplifier", "MIDI processor");
                set (id, "velocityAmp", 0.5f + rng.nextFloat());
                break;
            default:
                id = block ("MIDI Ch Remap", "MIDI processor");
                set (id, "Channel" + juce::String (1 + rng.nextInt (4)), (float) (1 + rng.nextInt (4)));
                break;
        }
        midi (in.node, in.pin, id, 0);
        return { id, out };
    }

    Tail channelFan (Tail in)
    {
        const auto split = block ("MIDI Ch Splitter", "MIDI splitter/merger");
        const auto merger = block ("MIDI Merger 4x1", "MIDI splitter/merger");
        midi (in.node, in.pin, split, 0);
        for (int c = 0; c < 4; ++c)
            midi (split, c, merger, c);
        return { merger, 0 };
    }

    Tail typeFan (Tail in)
    {
        const auto filter = block ("MIDI Filter", "MIDI filter");
        const auto merger = block ("MIDI Merger 4x1", "MIDI splitter/merger");
        midi (in.node, in.pin, filter, 0);
        midi (filter, 0, merger, 0);   // note ons
        midi (filter, 1, merger, 1);   // note offs
        midi (filter, 4, merger, 2);   // controllers
        return { merger, 0 };
    }

    NodeID splitInTwo (Tail in)
    {
        const auto split = block ("MIDI Splitter 1x2", "MIDI splitter/merger");
        midi (in.node, in.pin, split, 0);
        return split;
    }

    Tail join (Tail a, Tail b)
    {
        const auto merger = block ("MIDI Merger 2x1", "MIDI splitter/merger");
        midi (a.node, a.pin, merger, 0);
        midi (b.node, b.pin, merger, 1);
        return { merger, 0 };
    }

    Tail diamond (Tail in)
    {
        const auto split = splitInTwo (in);
        const auto a = processorAfter ({ split, 0 });
        const auto b = processorAfter ({ split, 1 });
        return join (a, b);
    }

    /** The notes unpacked into values, reshaped by arithmetic and packed again beside the dry signal. */
    Tail valueDetour (Tail in)
    {
        const auto split = splitInTwo (in);
        const auto unpack = block ("Unpack MIDI", "MIDI to value");
        midi (split, 1, unpack, 0);

        // Data 1: an offset, a scale, and sometimes a fold through Abs or a gate.
        const auto offset = constant (rng.nextInt (12) - 6);
        const auto add = block ("Add", "value");
        value (unpack, 2, add, 0);
        value (offset, 0, add, 1);
        auto note = Tail { add, 0 };

        const auto scale = block ("Multiply", "value");
        value (note.node, note.pin, scale, 0);
        value (constant (1.0), 0, scale, 1);
        note = { scale, 0 };

        if (rng.nextBool())
        {
            const auto abs = block ("Abs", "value");
            value (note.node, note.pin, abs, 0);
            note = { abs, 0 };
        }
        else
        {
            const auto gate = block ("Conditional Gate", "value");
            value (note.node, note.pin, gate, 0);
            value (unpack, 3, gate, 1);
            value (offset, 0, gate, 2);
            note = { gate, 0 };
        }

        // Data 2: velocity picked between the incoming one and a fixed one by the channel.
        const auto pick = block ("Selector", "value");
        value (unpack, 1, pick, 0);
        value (unpack, 3, pick, 1);
        value (constant (100.0), 0, pick, 2);

        const auto pack = block ("Pack MIDI", "value to MIDI");
        value (unpack, 4, pack, 0);
        value (unpack, 0, pack, 1);
        value (unpack, 1, pack, 2);
        value (note.node, note.pin, pack, 3);
        value (pick, 0, pack, 4);

        if (rng.nextInt (3) == 0)
        {
            const auto count = block ("Accumulator", "value");
            value (unpack, 4, count, 0);
            readout (count, 0);
        }

        return join ({ split, 0 }, { pack, 0 });
    }

    /** A tap: note pitches as values, compared against middle C, shown. */
    Tail noteTap (Tail in)
    {
        const auto split = splitInTwo (in);
        const auto gate = block ("MIDI Note Gate", "MIDI to value");
        midi (split, 1, gate, 0);
        const auto diff = block ("Subtract", "value");
        value (gate, 1, diff, 0);
        value (constant (60.0), 0, diff, 1);
        const auto ratio = block ("Divide", "value");
        value (diff, 0, ratio, 0);
        value (constant (12.0), 0, ratio, 1);
        readout (ratio, 0);
        return { split, 0 };
    }

    void generator()
    {
        const auto clock = block ("Clock", "timing/generator");
        set (clock, "masterClock", 0.0f);
        set (clock, "frequency", (float) (20 + rng.nextInt (100)));
        const auto random = block ("Random", "timing/generator");
        value (clock, 0, random, 0);
        readout (random, 1);
        const auto sum = block ("Accumulator", "value");
        value (clock, 0, sum, 0);
        readout (sum, 0);
    }

    void build()
    {
        tally = graph.addNode (std::make_unique<ValueTally>())->nodeID;

        std::vector<NodeID> ins, outs;
        for (auto& name : inputNames)
            ins.push_back (block (name, "device", "MIDI Input"));
        for (auto& name : outputNames)
            outs.push_back (block (name, "device", "MIDI Output"));

        // A larger setup is this one again beside the first, on the same devices, from the same
        // seed: each copy gets every event, so each block does what it does in the smaller one.
        const int devices = madeInShape;
        for (int copy = 0; copy < std::max (1, numBlocks / shapeBlocks) && failure.isEmpty(); ++copy)
        {
            rng = juce::Random (500);
            madeInShape = devices;
            buildShape (ins, outs);
        }
    }

    void buildShape (const std::vector<NodeID>& ins, const std::vector<NodeID>& outs)
    {
        generator();
        generator();

        constexpr int lanes = 4, branches = 4;
        std::vector<Tail> tails;
        for (int lane = 0; lane < lanes; ++lane)
        {
            const auto split = block ("MIDI Splitter 1x4", "MIDI splitter/merger");
            midi (ins[(size_t) lane], 0, split, 0);
            for (int b = 0; b < branches; ++b)
                tails.push_back ({ split, b });
        }

        const int joins = lanes;   // made last
        for (int turn = 0; failure.isEmpty(); ++turn)
        {
            auto& tail = tails[(size_t) (turn % (int) tails.size())];
            const int left = std::min (numBlocks, shapeBlocks) - joins - madeInShape;
            const int kind = rng.nextInt (100);

            if (left <= 0)
                break;
            if (kind < 12 && left >= 14)
                tail = valueDetour (tail);
            else if (kind < 20 && left >= 8)
                tail = noteTap (tail);
            else if (kind < 32 && left >= 4)
                tail = diamond (tail);
            else if (kind < 40 && left >= 2)
                tail = channelFan (tail);
            else if (kind < 48 && left >= 2)
                tail = typeFan (tail);
            else
                tail = processorAfter (tail);
        }

        for (int lane = 0; lane < lanes; ++lane)
        {
            const auto merger = block ("MIDI Merger 4x1", "MIDI splitter/merger");
            for (int b = 0; b < branches; ++b)
                midi (tails[(size_t) (lane * branches + b)].node, tails[(size_t) (lane * branches + b)].pin, merger, b);
            midi (merger, 0, outs[(size_t) (lane % (int) outs.size())], 0);
        }
    }

    BenchProject& project;
    AudioProcessorGraph& graph;
    const int numBlocks;
    juce::Random rng { 500 };
    NodeID tally;
    int made = 0, madeInShape = 0, wires = 0;
    static constexpr int shapeBlocks = 500;
    std::map<juce::String, int> families;
    juce::String failure;
};

//==============================================================================
/** The events of callback `index` for input `input`: notes, controllers and bends on four channels. */
void queueEvents (AudioGraphIOProcessor& node, int input, long long index, int perCallback, int numInputs)
{
    const double blockStart = (double) index * blockSize / sampleRate;
    for (int k = 0; k < perCallback; ++k)
    {
        // Events go to the inputs in turn, over the whole run.
        const long long serial = index * perCallback + k;
        if ((int) (serial % numInputs) != input)
            continue;

        const int channel = 1 + (int) ((serial / numInputs) % 4);
        const int note = 24 + (int) ((serial * 7) % 84);
        const int position = (k * blockSize) / std::max (1, perCallback);
        juce::MidiMessage message;
        switch ((serial / 3) % 6)
        {
            case 0: case 1: message = juce::MidiMessage::noteOn (channel, note, (juce::uint8) (40 + serial % 80)); break;
            case 2: case 3: message = juce::MidiMessage::noteOff (channel, note); break;
            case 4:         message = juce::MidiMessage::controllerEvent (channel, serial % 2 == 0 ? 1 : 74, (int) (serial % 128)); break;
            default:        message = juce::MidiMessage::pitchWheel (channel, (int) ((serial * 97) % 16384)); break;
        }
        intakeSeconds.store (blockStart + position / sampleRate, std::memory_order_relaxed);
        node.getMessageQueue().push (message);
    }
}

struct Rig
{
    Rig (int events, int blocks)
        : eventsPerCallback (events),
          project ([this, blocks] (BenchProject& p) { builder = std::make_unique<Builder> (p, blocks); builder->build(); },
                   inputNames, outputNames),
          graph (project.doc->getGraph())
    {
        for (auto* node : graph.getNodes())
            if (auto* io = dynamic_cast<AudioGraphIOProcessor*> (node->getProcessor()))
            {
                if (io->getType() == AudioGraphIOProcessor::midiInputNode)
                {
                    io->getMessageQueue().setClock (intakeClock);
                    inputs.push_back (io);
                }
                else if (io->getType() == AudioGraphIOProcessor::midiOutputNode)
                {
                    io->setMidiOutput (sink);
                }
            }

        tally = dynamic_cast<ValueTally*> (graph.getNodeForId (builder->tally)->getProcessor());
        // As the player does for a stereo device.
        graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        graph.prepareToPlay (sampleRate, blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        graph.rebuildNow();
        audio.setSize (std::max (2, std::max (graph.getTotalNumInputChannels(), graph.getTotalNumOutputChannels())), blockSize);
    }

    ~Rig()
    {
        graph.releaseResources();
    }

    struct Duration { double wallUs, cpuUs; };

    static double threadCpuUs()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
    }

    /** One callback: the events arrive at the input devices, then the graph renders. Its wall
        time, and the CPU time of the thread (what a shared machine's other work does not add). */
    Duration render()
    {
        for (int i = 0; i < (int) inputs.size(); ++i)
            queueEvents (*inputs[(size_t) i], i, index, eventsPerCallback, (int) inputs.size());
        intakeSeconds.store ((double) (index * blockSize + blockSize - 1) / sampleRate, std::memory_order_relaxed);
        ++index;

        midi.clear();
        const auto cpuStart = threadCpuUs();
        const auto start = std::chrono::steady_clock::now();
        counting = true;
        {
            const ScopedAudioThread audioThread;
            graph.processBlock (audio, midi);
        }
        counting = false;
        const auto wall = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
        return { wall, threadCpuUs() - cpuStart };
    }

    const int eventsPerCallback;
    std::unique_ptr<Builder> builder;
    BenchProject project;
    AudioProcessorGraph& graph;
    std::vector<AudioGraphIOProcessor*> inputs;
    juce::ReferenceCountedObjectPtr<CountingSink> sink { new CountingSink() };
    ValueTally* tally = nullptr;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    long long index = 0;
};

/** What one setup gives over the numCheckRenders callbacks after the warm-up, per case (0, 1, 16
    events); copies of it side by side on the same devices give exactly as many times as much. */
struct Expected { int events; long long midiOut, valuesShown; };
constexpr Expected expected[] { { 0, 0, 72 }, { 1, 22869, 8645 }, { 16, 391077, 135376 },
                                { 64, -1, -1 } };   // 64: every event delivered, none refused (counts not pinned yet)
constexpr int setupBlocks = 500;

std::optional<Expected> expectedFor (int events, int blocks)
{
    const auto known = std::find_if (std::begin (expected), std::end (expected), [events] (auto& e) { return e.events == events; });
    if (known == std::end (expected) || blocks < setupBlocks || blocks % setupBlocks != 0)
        return {};

    const auto copies = blocks / setupBlocks;
    if (known->midiOut < 0)
        return *known;
    return Expected { events, copies * known->midiOut, copies * known->valuesShown };
}

/** Warms a fresh project up and compares what it gives over numCheckRenders callbacks with the
    known counts; the failure, empty when they match. */
juce::String checkOutputs (Rig& rig, int events, int blocks)
{
    if (rig.builder->failure.isNotEmpty())
        return rig.builder->failure;

    for (int i = 0; i < numWarmUpRenders; ++i)
        rig.render();
    rig.sink->received = rig.tally->received = 0;
    for (int i = 0; i < numCheckRenders; ++i)
        rig.render();

    const auto known = expectedFor (events, blocks);
    if (! known || (known->midiOut >= 0 && (rig.sink->received != known->midiOut || rig.tally->received != known->valuesShown)))
        return "the outputs differ from what this project gives: " + juce::String (rig.sink->received)
               + " MIDI events, " + juce::String (rig.tally->received) + " values";
    return {};
}

double percentile (std::vector<double> d, double p)
{
    std::sort (d.begin(), d.end());
    return d[std::min (d.size() - 1, (size_t) (p * (double) d.size()))];
}

void realisticGraph (benchmark::State& state)
{
    const int events = (int) state.range (0);
    const int blocks = (int) state.range (1);
    Rig rig (events, blocks);

    const auto refusedBefore = EventCapacity::getTotalRefused();
    if (const auto failure = checkOutputs (rig, events, blocks); failure.isNotEmpty())
    {
        state.SkipWithError (failure.toRawUTF8());
        return;
    }

    const auto checkedMidi = rig.sink->received, checkedValues = rig.tally->received;
    const auto known = expectedFor (events, blocks);

    std::vector<double> durations, cpuDurations;
    durations.reserve ((size_t) numRenders);
    cpuDurations.reserve ((size_t) numRenders);
    allocations = 0;
    mallocs = 0;
    const auto midiBefore = rig.sink->received;
    const auto valuesBefore = rig.tally->received;

    for (auto _ : state)
    {
        durations.clear();
        cpuDurations.clear();
        for (int i = 0; i < numRenders; ++i)
        {
            const auto d = rig.render();
            durations.push_back (d.wallUs);
            cpuDurations.push_back (d.cpuUs);
        }
    }

    // The timed callbacks carry the same traffic as the checked ones: the same outputs per callback.
    const auto callbacks = (double) state.iterations() * numRenders;
    const auto midiPerCallback = (double) (rig.sink->received - midiBefore) / callbacks;
    const auto valuesPerCallback = (double) (rig.tally->received - valuesBefore) / callbacks;
    const auto near = [] (double timed, long long checked)
    {
        const auto perCallback = (double) checked / numCheckRenders;
        return checked < 0 || std::abs (timed - perCallback) <= 0.1 * perCallback;
    };

    // Every event the traffic makes arrives: none refused for want of room, in any buffer.
    const auto refused = EventCapacity::getTotalRefused() - refusedBefore;

    if (refused > 0)
    {
        for (auto* node : rig.graph.getNodes())
            if (node->getNumRefusedEvents() > 0)
                std::fprintf (stderr, "refused by %s: %u\n", node->getProcessor()->getName().toRawUTF8(), node->getNumRefusedEvents());
        std::fprintf (stderr, "refused between blocks: %u\n", rig.graph.getNumRefusedEvents());
    }

    if (allocations.load() != 0 || mallocs.load() != 0)
        state.SkipWithError ("a callback allocated");
    else if (refused > 0)
        state.SkipWithError ("events were refused");
    else if (! near (midiPerCallback, known->midiOut) || ! near (valuesPerCallback, known->valuesShown))
        state.SkipWithError ("the timed callbacks did not give the outputs the checked ones gave");

    const auto median = percentile (durations, 0.5);
    const auto p99 = percentile (durations, 0.99);
    state.counters["cpu_median_us"] = percentile (cpuDurations, 0.5);
    state.counters["cpu_p99_us"] = percentile (cpuDurations, 0.99);

    state.counters["median_us"] = median;
    state.counters["p99_us"] = p99;
    state.counters["median_pct_deadline"] = 100.0 * median / deadlineUs;
    state.counters["p99_pct_deadline"] = 100.0 * p99 / deadlineUs;
    state.counters["checked_midi_out"] = (double) checkedMidi;   // what the counts above pin
    state.counters["checked_values"] = (double) checkedValues;
    state.counters["midi_out_per_callback"] = midiPerCallback;
    state.counters["values_shown_per_callback"] = valuesPerCallback;
    state.counters["allocations"] = (double) (allocations.load() + mallocs.load());
    state.counters["refused"] = (double) refused;
    state.counters["blocks"] = rig.builder->made;
    state.counters["wires"] = rig.builder->wires;
    for (auto& [family, count] : rig.builder->families)
        state.counters["n_" + family.replaceCharacter (' ', '_').replaceCharacter ('/', '_').toStdString()] = count;
}

/** Fresh projects of one event rate, made one at a time as a musician has them: each is built,
    its outputs checked, then `timed` callbacks timed. What they all gave is checked at the end:
    no callback allocated, nothing was refused, every timed callback carried the checked traffic. */
class FreshProjects
{
public:
    FreshProjects (int eventsPerCallback, int timedCallbacks) : events (eventsPerCallback), timed (timedCallbacks)
    {
        times.reserve ((size_t) timed);
    }

    /** Makes, checks and times one project of this size; adds its callbacks' CPU times to `all`
        and returns their median (1 once anything failed). */
    double time (int blocks, std::vector<double>& all)
    {
        if (failure.isNotEmpty())
            return 1.0;

        Rig rig (events, blocks);
        if (failure = checkOutputs (rig, events, blocks); failure.isNotEmpty())
            return 1.0;

        const auto midiBefore = rig.sink->received;
        times.clear();
        allocations = 0;
        mallocs = 0;
        for (int i = 0; i < timed; ++i)
            times.push_back (rig.render().cpuUs);
        allocated += (std::uint64_t) (allocations.load() + mallocs.load());

        // Per setup: copies of it give as many times its traffic.
        const auto perSetup = (double) (rig.sink->received - midiBefore) / timed / (blocks / setupBlocks);
        midiLowest = std::min (midiLowest, perSetup);
        midiHighest = std::max (midiHighest, perSetup);
        all.insert (all.end(), times.begin(), times.end());
        return percentile (times, 0.5);
    }

    /** Empty when every project gave what it should. */
    juce::String verdict() const
    {
        if (failure.isNotEmpty())
            return failure;
        if (allocated != 0)
            return "a callback allocated";
        if (EventCapacity::getTotalRefused() != refusedBefore)
            return "events were refused";

        const auto expectedMidi = (double) expectedFor (events, setupBlocks)->midiOut / numCheckRenders;
        if (std::abs (midiLowest - expectedMidi) > 0.1 * expectedMidi || std::abs (midiHighest - expectedMidi) > 0.1 * expectedMidi)
            return "the timed callbacks did not give the outputs the checked ones gave";
        return {};
    }

private:
    const int events, timed;
    const std::uint64_t refusedBefore = EventCapacity::getTotalRefused();
    std::vector<double> times;
    juce::String failure;
    double midiLowest = std::numeric_limits<double>::max(), midiHighest = 0.0;
    std::uint64_t allocated = 0;
};

/** The setup and twice the setup in one process, one project at a time as a musician has it,
    in alternating pairs: the machine runs a process at one of two speeds about 1.5 times apart
    and changes between them over seconds, so two sizes timed in processes of their own compare
    two speeds as often as two sizes. (Both projects alive at once is no fair measure either:
    the larger then runs about a third slower than alone.) Each project is made afresh, its
    outputs checked, then its callbacks timed; which size goes first changes every pair.
    Reported: the median over the pairs of the ratio of their CPU medians (target: at most
    2.2), and each size's median over all its callbacks. */
void realisticGrowth (benchmark::State& state)
{
    constexpr int pairs = 10, timed = 2000;
    FreshProjects projects ((int) state.range (0), timed);
    std::vector<double> ratios, smallAll, largeAll;
    smallAll.reserve (pairs * timed);
    largeAll.reserve (pairs * timed);

    for (auto _ : state)
        for (int p = 0; p < pairs; ++p)
        {
            double smallMedian, largeMedian;
            if (p % 2 == 0) { smallMedian = projects.time (500, smallAll); largeMedian = projects.time (1000, largeAll); }
            else            { largeMedian = projects.time (1000, largeAll); smallMedian = projects.time (500, smallAll); }
            ratios.push_back (largeMedian / smallMedian);
        }

    if (const auto failure = projects.verdict(); failure.isNotEmpty())
    {
        state.SkipWithError (failure.toRawUTF8());
        return;
    }

    state.counters["ratio_median"] = percentile (ratios, 0.5);
    state.counters["ratio_lowest"] = percentile (ratios, 0.0);
    state.counters["ratio_highest"] = percentile (ratios, 1.0);
    state.counters["cpu_median_500_us"] = percentile (smallAll, 0.5);
    state.counters["cpu_median_1000_us"] = percentile (largeAll, 0.5);
    state.counters["median_500_pct_deadline"] = 100.0 * percentile (smallAll, 0.5) / deadlineUs;
    state.counters["p99_500_pct_deadline"] = 100.0 * percentile (smallAll, 0.99) / deadlineUs;
}

/** Where growth turns: one to four copies of the setup side by side, each project made afresh,
    checked and timed, in rounds that run up the sizes and back down (so both of the machine's
    speeds fall on every size). Reported per size: the median over the rounds of its CPU median,
    and its cost per copy against one copy's. A cost per copy that stays flat is linear growth;
    where it jumps, the lines a callback touches have outgrown a cache. */
void realisticScale (benchmark::State& state)
{
    constexpr int maxCopies = 4, rounds = 6, timed = 2000;
    FreshProjects projects ((int) state.range (0), timed);
    std::vector<std::vector<double>> medians ((size_t) maxCopies + 1);
    std::vector<double> all;

    for (auto _ : state)
        for (int round = 0; round < rounds; ++round)
            for (int i = 1; i <= maxCopies; ++i)
            {
                const int copies = round % 2 == 0 ? i : maxCopies + 1 - i;
                all.clear();
                medians[(size_t) copies].push_back (projects.time (copies * setupBlocks, all));
            }

    if (const auto failure = projects.verdict(); failure.isNotEmpty())
    {
        state.SkipWithError (failure.toRawUTF8());
        return;
    }

    const auto one = percentile (medians[1], 0.5);
    for (int copies = 1; copies <= maxCopies; ++copies)
    {
        const auto median = percentile (medians[(size_t) copies], 0.5);
        const auto blocks = std::to_string (copies * setupBlocks);
        state.counters["cpu_median_" + blocks + "_us"] = median;
        state.counters["per_copy_" + blocks] = median / (copies * one);
    }
}
} // namespace

// Alternating rounds: 0, 1, 16 and 64 (16 at each input) events per callback, twice; beside
// 0 and 16, the setup twice over (its cost should grow no faster than its size).
BENCHMARK (realisticGraph)->Args ({ 0, 500 })->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticGraph/events:0/round:1");
BENCHMARK (realisticGraph)->Args ({ 0, 1000 })->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticGraph/blocks:1000/events:0/round:1");
BENCHMARK (realisticGraph)->Args ({ 1, 500 })->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticGraph/events:1/round:1");
BENCHMARK (realisticGraph)->Args ({ 16, 500 })->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticGraph/events:16/round:1");
BENCHMARK (realisticGraph)->Args ({ 16, 1000 })->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticGraph/blocks:1000/events:16/round:1");
BENCHMARK (realisticGraph)->Args ({ 64, 500 })->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticGraph/events:64/round:1");
BENCHMARK (realisticGraph)->Args ({ 0, 500 })->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticGraph/events:0/round:2");
BENCHMARK (realisticGraph)->Args ({ 0, 1000 })->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticGraph/blocks:1000/events:0/round:2");
BENCHMARK (realisticGraph)->Args ({ 1, 500 })->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticGraph/events:1/round:2");
BENCHMARK (realisticGraph)->Args ({ 16, 500 })->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticGraph/events:16/round:2");
BENCHMARK (realisticGraph)->Args ({ 16, 1000 })->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticGraph/blocks:1000/events:16/round:2");
BENCHMARK (realisticGraph)->Args ({ 64, 500 })->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticGraph/events:64/round:2");

// Both sizes in one process, one project at a time, in alternating pairs (see realisticGrowth).
BENCHMARK (realisticGrowth)->Arg (0)->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticGrowth/events:0");
BENCHMARK (realisticGrowth)->Arg (16)->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticGrowth/events:16");

// One to four copies of the setup, for where the cost per copy turns (see realisticScale).
BENCHMARK (realisticScale)->Arg (0)->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticScale/events:0");
BENCHMARK (realisticScale)->Arg (16)->Iterations (1)->Unit (benchmark::kMillisecond)->Name ("RealisticScale/events:16");

DEDUVAVE_BENCHMARK_MAIN()

// A chain of 100 MIDI blocks (transposer, channel remap, type filter, in turn) between the graph's
// host MIDI input and output, rendering 256 note events per 256-sample block through the real
// graph. Reports the time per event per block of the chain and the heap allocations made while
// rendering (expected: none). A second run puts every type of the family side by side, all fed the
// same busy input, and counts the allocations of the whole render at the malloc level.
#include <benchmark/benchmark.h>
#include <chrono>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/events/MidiBufferWriter.h"
#include "blocks/midi/MidiBlocks.h"
#include "catalogue/InternalPluginFormat.h"
#include "engine/graph/AudioProcessorGraph.h"
#include "engine/block/InternalPlugin.h"
#include "engine/threads/ThreadChecks.h"

// JUCE's containers allocate through malloc and realloc, so allocations are counted there, and
// only on the thread that armed the count.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

namespace
{
    // Neither variable needs dynamic initialisation, so reading them inside malloc runs no
    // constructor that could itself allocate. The count is never set back to zero: a benchmark
    // takes a reading before its loop and subtracts it afterwards.
    thread_local bool countingArmed = false;
    thread_local size_t allocationCount = 0;
}

// The three replacements forward to glibc's own entry points, since calling malloc by name here
// would recurse without end. The memory is still glibc's, so the ordinary free accepts it.
extern "C" void* malloc (size_t size)              { if (countingArmed) ++allocationCount; return __libc_malloc (size); }
extern "C" void* calloc (size_t n, size_t size)    { if (countingArmed) ++allocationCount; return __libc_calloc (n, size); }
// Each call counts once, even when the block shrinks or grows in place, so a container resized
// during a render shows up.
extern "C" void* realloc (void* p, size_t size)    { if (countingArmed) ++allocationCount; return __libc_realloc (p, size); }

namespace
{
    using namespace deduvave;
    using IO = AudioGraphIOProcessor;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    // Event i sits at sample i, so this must not exceed blockSize.
    constexpr int eventsPerBlock = 256;
    // Links 0, 3, ..., 99 are transposers, which makes 34 of them; the 34 in CheckingSink has to
    // follow when this length or the order in typeOfLink changes.
    constexpr int chainLength = 100;

    /** The end of the chain: checks what one block sent, without allocating. */
    struct CheckingSink : MidiOutputSink
    {
        juce::String getName() const override { return "Bench"; }

        void sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) override
        {
            // Starting again at zero leaves the figures of the last buffer alone, so they compare
            // directly with eventsPerBlock.
            received = correct = 0;
            for (const auto event : buffer)
            {
                // Every note comes out 34 semitones up (34 transposers), at its own position.
                const auto expected = (event.samplePosition % 128 + 34) % 128;
                // The size is tested first, so the note byte is read only from three-byte
                // messages. The event at sample 120 went in as note 120 and must come out as (120
                // + 34) % 128 = 26: the check relies on notes wrapping round past 127.
                correct += event.numBytes == 3 && event.data[1] == expected ? 1 : 0;
                ++received;
            }
        }

        int received = 0, correct = 0;
    };

    const char* typeOfLink (int i)
    {
        switch (i % 3)
        {
            case 0:  return "MIDI Transposer Up";   // output 0: one semitone up
            case 1:  return "MIDI Ch Remap";         // defaults: every channel to itself
            default: return "MIDI Filter";           // output 0: the note ons
        }
    }

    // Two times come out of this run: the library's own, which includes refilling the input, and
    // ns_per_event_per_block, which is taken from a clock around the render alone.
    void midiFamilyChainOf100 (benchmark::State& state)
    {
        // Declared before the graph so that the message manager is there for the dispatch loops
        // below and outlives everything in the inner scope.
        const juce::ScopedJuceInitialiser_GUI juceInit;
        {
            InternalPluginFormat format (nullptr);
            AudioProcessorGraph graph;
            graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);

            // The result is not looked at by the callers: a link that failed to connect would
            // break the chain, and the check before the timing would find notes missing.
            auto connect = [&graph] (AudioProcessorGraph::NodeID from, AudioProcessorGraph::NodeID to)
            {
                return graph.addConnection ({ { from, midiSignal + 0 }, { to, midiSignal + 0 } });
            };

            auto previous = graph.addNode (std::make_unique<IO> (IO::midiInputHostNode))->nodeID;
            for (int i = 0; i < chainLength; ++i)
            {
                auto node = graph.addNode (format.createInstance (typeOfLink (i), {}, sampleRate, blockSize));
                connect (previous, node->nodeID);
                previous = node->nodeID;
            }
            auto output = std::make_unique<IO> (IO::midiOutputNode, "Bench");
            // The reference kept here lets the results be read after the output node has moved
            // into the graph.
            juce::ReferenceCountedObjectPtr<CheckingSink> sink (new CheckingSink());
            output->setMidiOutput (sink);
            connect (previous, graph.addNode (std::move (output))->nodeID);

            graph.prepareToPlay (sampleRate, blockSize);
            // Messages posted while building get 20 ms to be delivered. The rebuild is then asked
            // for directly, because the message loop does not run again until the rendering is
            // over.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            graph.rebuildNow();

            juce::MidiBuffer input;
            // Position and note are tied together, which is what lets the sink work out the
            // expected note from the position. Event 200 is note 72 on channel 9 at sample 200,
            // and the sink expects note 106 there.
            for (int i = 0; i < eventsPerBlock; ++i)
                input.addEvent (juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) 100), i);

            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            // Reserved ahead, so that the buffer need not grow within the counted render: 256
            // three-byte notes take only a few kilobytes of it.
            midi.ensureSize (64 * 1024);

            // The graph gets the buffer by reference and may change it, so each render starts from
            // a fresh copy of the input.
            auto refill = [&]
            {
                midi.clear();
                MidiBufferWriter writer (midi);
                for (const auto event : input)
                    writer.add (event);
            };

            // Check once that the chain does what it should.
            refill();
            { const deduvave::ScopedAudioThread audioThread; graph.processBlock (audio, midi); }
            // The first count catches lost or doubled events, the second wrong notes. Both must be
            // 256 before anything is timed.
            if (sink->received != eventsPerBlock || sink->correct != eventsPerBlock)
            {
                state.SkipWithError ("the chain did not pass every note transposed");
                return;
            }

            const auto allocationsBefore = allocationCount;
            std::chrono::nanoseconds rendering {};
            for (auto _ : state)
            {
                refill();
                const auto start = std::chrono::steady_clock::now();
                // Armed around the render only, so that allocations by the refill or the benchmark
                // library stay out of the count.
                countingArmed = true;
                { const deduvave::ScopedAudioThread audioThread; graph.processBlock (audio, midi); }
                countingArmed = false;
                rendering += std::chrono::steady_clock::now() - start;
                benchmark::DoNotOptimize (midi.data.getRawDataPointer());
            }

            // The sink remembers one buffer, so this looks at the last timed block.
            if (sink->correct != eventsPerBlock)
                state.SkipWithError ("the chain lost notes while timed");

            state.counters["allocations"] = (double) (allocationCount - allocationsBefore);
            // One iteration is 256 x 100 = 25600 event passes, so a render of 512 microseconds
            // gives 20 ns. The cost of the input and output nodes is spread over the 100 links.
            state.counters["ns_per_event_per_block"] = (double) rendering.count()
                                                         / ((double) state.iterations() * eventsPerBlock * chainLength);
            // Taken down while the message manager still exists, with 20 ms for messages the
            // clearing posts to be delivered before the graph itself goes.
            graph.releaseResources();
            graph.clear();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    }

    /** Counts what reaches a MIDI output port, without allocating. */
    struct CountingSink : MidiOutputSink
    {
        juce::String getName() const override { return "Count"; }
        // Adds up over every render, the warm-up included, so the benchmark works with the
        // difference of two readings.
        void sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) override { received += buffer.getNumEvents(); }
        juce::int64 received = 0;
    };

    // The types run in parallel rather than in a chain: the host input fans out to every MIDI
    // input of every block, and all their outputs meet at one output port. No type can therefore
    // starve another of events by filtering them.
    void midiFamilyEveryTypeSideBySide (benchmark::State& state)
    {
        // Used for its names alone; the instances come from the format, which is given each name.
        BlockTypeRegistry family;   // every type the family registers
        MidiBlocks::registerTypes (family);

        const juce::ScopedJuceInitialiser_GUI juceInit;
        {
            InternalPluginFormat format (nullptr);
            AudioProcessorGraph graph;
            graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);

            auto hostInput = graph.addNode (std::make_unique<IO> (IO::midiInputHostNode))->nodeID;
            auto outputNode = std::make_unique<IO> (IO::midiOutputNode, "Count");
            juce::ReferenceCountedObjectPtr<CountingSink> sink (new CountingSink());
            outputNode->setMidiOutput (sink);
            auto output = graph.addNode (std::move (outputNode))->nodeID;

            for (const auto& type : family.getTypeNames())
            {
                auto instance = format.createInstance (type, {}, sampleRate, blockSize);
                // Values are normalised, so 1.0 is the top of the range, which is on for a switch.
                // Parameters with other IDs keep their defaults.
                for (auto* p : instance->getParameters())   // every zone on, "All but" mode on
                    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr
                          && (ranged->getParameterID().endsWith ("Active") || ranged->getParameterID() == "AllButMode"))
                        p->setValueNotifyingHost (1.0f);

                // Both counts are read before the instance moves into the graph, after which the
                // pointer is empty. Casting to a reference throws if a type is not an
                // InternalPlugin.
                const auto ins = dynamic_cast<InternalPlugin&> (*instance).getNumMidiIns();
                const auto outs = dynamic_cast<InternalPlugin&> (*instance).getNumMidiOuts();
                auto node = graph.addNode (std::move (instance))->nodeID;

                // A type without MIDI inputs, or without outputs, simply gets no wires on that
                // side.
                for (int i = 0; i < ins; ++i)
                    graph.addConnection ({ { hostInput, midiSignal + 0 }, { node, midiSignal + i } });
                for (int j = 0; j < outs; ++j)
                    graph.addConnection ({ { node, midiSignal + j }, { output, midiSignal + 0 } });
            }

            graph.prepareToPlay (sampleRate, blockSize);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            graph.rebuildNow();

            // Every kind of message on every channel: notes, controllers, pressures, bend, SysEx, clock.
            juce::MidiBuffer input;
            const juce::uint8 sysEx[] { 0xF0, 0x7D, 0x01, 0x02, 0xF7 };
            for (int i = 0; i < eventsPerBlock; ++i)
            {
                const auto channel = 1 + i % 16;
                // 256 events over 8 cases give 32 of each kind per block. The bend values reach at
                // most 8192 + 251 = 8443, well within the 14-bit limit of 16383.
                switch (i % 8)
                {
                    case 0:  input.addEvent (juce::MidiMessage::noteOn (channel, i % 128, (juce::uint8) 100), i); break;
                    case 1:  input.addEvent (juce::MidiMessage::noteOff (channel, i % 128), i); break;
                    case 2:  input.addEvent (juce::MidiMessage::controllerEvent (channel, 7, i % 128), i); break;
                    case 3:  input.addEvent (juce::MidiMessage::pitchWheel (channel, 8192 + i), i); break;
                    case 4:  input.addEvent (juce::MidiMessage::channelPressureChange (channel, i % 128), i); break;
                    case 5:  input.addEvent (juce::MidiMessage::aftertouchChange (channel, i % 128, 9), i); break;
                    case 6:  input.addEvent (sysEx, (int) sizeof (sysEx), i); break;
                    default: input.addEvent (juce::MidiMessage::midiClock(), i); break;
                }
            }

            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (64 * 1024);

            // These renders run unarmed, so whatever the blocks allocate in their first rounds is
            // not counted; the figures below describe the steady state.
            for (int warm = 0; warm < 20; ++warm)
            {
                midi.clear();
                // A length of -1 takes all events from sample 0 on, and the last 0 leaves their
                // positions unshifted.
                midi.addEvents (input, 0, -1, 0);
                { const deduvave::ScopedAudioThread audioThread; graph.processBlock (audio, midi); }
            }

            const auto allocationsBefore = allocationCount;
            // Read after the warm-up, so that its events do not enter the average per block.
            const auto receivedBefore = sink->received;
            for (auto _ : state)
            {
                midi.clear();
                midi.addEvents (input, 0, -1, 0);
                countingArmed = true;
                { const deduvave::ScopedAudioThread audioThread; graph.processBlock (audio, midi); }
                countingArmed = false;
            }

            const auto allocations = allocationCount - allocationsBefore;
            state.counters["allocations"] = (double) allocations;
            state.counters["events_out_per_block"] = (double) (sink->received - receivedBefore) / (double) state.iterations();

            // Stricter than the chain's run, which only reports its count: here a single
            // allocation in any timed render marks the run as failed.
            if (allocations != 0)
                state.SkipWithError ("a block allocated while rendering");

            graph.releaseResources();
            graph.clear();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    }
}

// No iteration count is fixed, so the library may call each function several times while it looks
// for one. Each call therefore builds and clears a graph of its own.
BENCHMARK (midiFamilyChainOf100)->Unit (benchmark::kMicrosecond);
BENCHMARK (midiFamilyEveryTypeSideBySide)->Unit (benchmark::kMicrosecond);

// This main does not start JUCE, which is why both functions hold their own initialiser.
BENCHMARK_MAIN();
